/*
 * Declares the types an effect uses for a custom user interface: the record that says which
 * windows it draws in, at what size and alignment, and the record handed to it on each event call.
 * PF_EventExtra gathers the context handle, the event type, a union of per-event payloads selected
 * by e_type, the effect-window geometry, a table of host callbacks, and the in and out flag words.
 * A plug-in reads the union member that matches e_type, calls back through cbs with cbs.refcon as
 * the first argument, and answers by setting bits in evt_out_flags.
 */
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
#include "AE_EffectCB.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PF_CustomEventFlags holds an OR of PF_CustomEFlag_ bits, and PF_CustomFlags is the type of the
   width and height fields of PF_CustomUIInfo. */
typedef A_long PF_CustomEventFlags;
typedef A_long PF_CustomFlags;
typedef A_long PF_UIAlignment;

/* NONE is -1, so zero already names the composition window. */
enum { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2, PF_Window_PREVIEW = 3 };
typedef A_long PF_WindowType;

/* The context of an event call. A plug-in reads its window type; the host
   keeps further fields of its own behind it. */
typedef struct _PF_Context {
  A_u_long magic;
  /* Holds one of the PF_Window_ values. */
  PF_WindowType w_type;
} PF_Context, *PF_ContextPtr, **PF_ContextH;

/* Each coordinate callback has no other point argument, so it reads and rewrites the one
   PF_FixedPoint it is given. */
typedef struct PF_FixedPoint {
  PF_Fixed x, y;
} PF_FixedPoint;

/* Each PF_Window_ value n has the bit 1 << n, so COMP | LAYER = 3 asks for both windows. */
enum {
  PF_CustomEFlag_NONE = 0,
  PF_CustomEFlag_COMP = 1L << 0,
  PF_CustomEFlag_LAYER = 1L << 1,
  PF_CustomEFlag_EFFECT = 1L << 2,
  PF_CustomEFlag_PREVIEW = 1L << 3
};

/* The values are distinct bits, so a corner placement combines two of them, e.g. TOP | LEFT = 3. */
enum {
  PF_UIAlignment_NONE = 0,
  PF_UIAlignment_TOP = 1,
  PF_UIAlignment_LEFT = 2,
  PF_UIAlignment_BOTTOM = 4,
  PF_UIAlignment_RIGHT = 8
};

/* There are width, height and alignment fields only for the composition, layer and preview
   windows; events takes the PF_CustomEFlag_ mask. */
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

/* ---- events (PF_Cmd_EVENT) ---- */
typedef A_long PF_EventInFlags;
typedef A_long PF_EventOutFlags;
typedef A_long PF_Modifiers;
typedef A_long PF_KeyCode;
typedef A_long PF_CursorType;
typedef A_long PF_EffectArea;

/* The host sets PF_EI_ bits in evt_in_flags, and the plug-in ORs PF_EO_ bits into evt_out_flags. */
enum { PF_EI_NONE = 0, PF_EI_DONT_DRAW = 1L << 0 };
enum {
  PF_EO_NONE = 0,
  PF_EO_HANDLED_EVENT = 1L << 0,
  PF_EO_ALWAYS_UPDATE = 1L << 1,
  PF_EO_NEVER_UPDATE = 1L << 2,
  PF_EO_UPDATE_NOW = 1L << 3
};
enum { PF_EA_NONE = 0, PF_EA_PARAM_TITLE = 1, PF_EA_CONTROL = 2 };
/* The codes have gaps, so they must be written by name rather than computed. */
enum {
  PF_Cursor_NONE = 0,
  PF_Cursor_CUSTOM = 1,
  PF_Cursor_ARROW = 2,
  PF_Cursor_HOLLOW_ARROW = 3,
  PF_Cursor_HAND = 14,
  PF_Cursor_FINGER_POINTER = 23
};
/* A character key's code: its character with the top bit set. */
#define PF_KEYCODE_CHAR_FLAG 0x80000000u

/* All six names are one type, a payload with no fields to read. */
typedef struct {
  A_long reserved[4];
} PF_NewContextEvent, PF_ActivateEvent, PF_DeactivateEvent, PF_CloseContextEvent, PF_IdleEvent,
    PF_MouseExitedEvent;

typedef struct {
  A_u_long when;
  PF_Point screen_point;
  A_long num_clicks;
  PF_Modifiers modifiers;
  A_intptr_t continue_refcon[4];
  PF_Boolean send_drag;
  PF_Boolean last_time;
} PF_DoClickEvent;

typedef struct {
  PF_Rect update_rect;
  A_long depth;
} PF_DrawEvent;

typedef struct {
  A_u_long when;
  PF_Point screen_point;
  PF_Modifiers modifiers;
  PF_CursorType set_cursor;
} PF_AdjustCursorEvent;

typedef struct {
  A_u_long when;
  PF_Point screen_point;
  PF_KeyCode key_code;
  PF_Modifiers modifiers;
} PF_KeyDownEvent;

/* Only the member that e_type selects holds data, and the union is as large as its largest member. */
typedef union {
  PF_NewContextEvent new_context;
  PF_ActivateEvent activate;
  PF_DoClickEvent do_click;
  PF_DrawEvent draw;
  PF_DeactivateEvent deactivate;
  PF_CloseContextEvent close_context;
  PF_IdleEvent idle;
  PF_AdjustCursorEvent adjust_cursor;
  PF_KeyDownEvent key_down;
  PF_MouseExitedEvent mouse_exited;
} PF_EventUnion;

typedef struct {
  PF_ParamIndex index;
  PF_EffectArea area;
  PF_Rect current_frame;
  PF_Rect param_title_frame;
  A_long horiz_offset;
} PF_EffectWindowInfo;

/* Every member takes refcon first, so pass the refcon from this same table. */
typedef struct {
  void* refcon;
  PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                          PF_FixedPoint* pt);
  PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                          PF_FixedPoint* pt);
  PF_Err (*get_comp2layer_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                 A_long* exists, PF_FloatMatrix* comp2layer);
  PF_Err (*get_layer2comp_xform)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                                 PF_FloatMatrix* layer2comp);
  PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
  PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
  PF_Err (*info_draw_color)(void* refcon, PF_Pixel color);
  PF_Err (*info_draw_text)(void* refcon, const A_char* text1, const A_char* text2);
} PF_EventCallbacks;

typedef struct {
  PF_ContextH contextH;
  PF_EventType e_type;
  PF_EventUnion u;
  PF_EffectWindowInfo effect_win;
  PF_EventCallbacks cbs;
  PF_EventInFlags evt_in_flags;
  PF_EventOutFlags evt_out_flags;
} PF_EventExtra;

#ifdef __cplusplus
}
#endif

#endif
