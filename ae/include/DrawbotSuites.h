#ifndef PENDREL_AE_DRAWBOTSUITES_H
#define PENDREL_AE_DRAWBOTSUITES_H
/*
 * The Drawbot suites an effect's custom user interface draws with: the
 * draw reference's supplier and surface, and the supplier, surface and
 * path suites.
 *
 * Written for Pendrel. Suite names, versions, member order and the
 * signatures of the members this host serves follow the published
 * interface; members declared as A_UnnamedSuiteSlot keep their place. The
 * text is our own. Usable from C and C++.
 */

#include "AE_EffectSuites.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _DRAWBOT_SupplierRef* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_SurfaceRef* DRAWBOT_SurfaceRef;

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"

typedef struct DRAWBOT_DrawbotSuite1 {
  SPAPI SPErr (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
  SPAPI SPErr (*GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
} DRAWBOT_DrawbotSuite1;

typedef struct DRAWBOT_SupplierSuite1 {
  A_UnnamedSuiteSlot NewPen, NewBrush, SupportsText, GetDefaultFontSize, NewDefaultFont, NewImageFromBuffer,
      NewPath, SupportsPixelLayoutBGRA, PrefersPixelLayoutBGRA, SupportsPixelLayoutARGB, PrefersPixelLayoutARGB,
      RetainObject, ReleaseObject;
} DRAWBOT_SupplierSuite1;

typedef struct DRAWBOT_SurfaceSuite1 {
  A_UnnamedSuiteSlot PushStateStack, PopStateStack, PaintRect, FillPath, StrokePath, Clip, GetClipBounds,
      IsWithinClipBounds, Transform, DrawString, DrawImage, SetInterpolationPolicy, GetInterpolationPolicy,
      SetAntiAliasPolicy, GetAntiAliasPolicy, Flush, GetTransformToDeviceMatrix;
} DRAWBOT_SurfaceSuite1;
typedef DRAWBOT_SurfaceSuite1 DRAWBOT_SurfaceSuite2;

typedef struct DRAWBOT_PathSuite1 {
  A_UnnamedSuiteSlot MoveTo, LineTo, BezierTo, AddRect, AddArc, Close;
} DRAWBOT_PathSuite1;

#ifdef __cplusplus
}
#endif

#endif
