#ifndef PENDREL_AE_EFFECTUI_H
#define PENDREL_AE_EFFECTUI_H
/*
 * Custom user interface of an effect: the record a plug-in registers with
 * register_ui, saying where it draws and how large.
 *
 * Written for Pendrel; names, values and layout follow the published
 * interface, the text is our own. Usable from C and C++.
 */

#include "AE_Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long PF_CustomEventFlags;
typedef A_long PF_CustomFlags;
typedef A_long PF_UIAlignment;

/* The context of an event call: opaque to the plug-in. */
typedef struct _PF_Context* PF_ContextH;

typedef struct PF_FixedPoint {
  PF_Fixed x, y;
} PF_FixedPoint;

enum {
  PF_CustomEFlag_NONE = 0,
  PF_CustomEFlag_COMP = 1L << 0,
  PF_CustomEFlag_LAYER = 1L << 1,
  PF_CustomEFlag_EFFECT = 1L << 2,
  PF_CustomEFlag_PREVIEW = 1L << 3
};

enum {
  PF_UIAlignment_NONE = 0,
  PF_UIAlignment_TOP = 1,
  PF_UIAlignment_LEFT = 2,
  PF_UIAlignment_BOTTOM = 4,
  PF_UIAlignment_RIGHT = 8
};

typedef struct _PF_CustomUIInfo {
  A_long reserved;
  PF_CustomEventFlags events;
  PF_CustomFlags comp_ui_width;
  PF_CustomFlags comp_ui_height;
  PF_UIAlignment comp_ui_alignment;
  PF_CustomFlags layer_ui_width;
  PF_CustomFlags layer_ui_height;
  PF_UIAlignment layer_ui_alignment;
  PF_CustomFlags preview_ui_width;
  PF_CustomFlags preview_ui_height;
  PF_UIAlignment preview_ui_alignment;
} PF_CustomUIInfo;

#ifdef __cplusplus
}
#endif

#endif
