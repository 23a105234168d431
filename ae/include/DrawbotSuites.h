/*
 * Declares the Drawbot types and suite tables an effect's custom user interface draws with.
 * DRAWBOT_DrawbotSuite1 turns a draw reference into a supplier and a surface. The supplier makes
 * pens, paths and images. The path suite builds outlines in a path. The surface suite paints
 * rectangles, strokes paths and draws images, under transforms that PushStateStack and
 * PopStateStack save and restore. Objects made by the supplier are handed back through
 * ReleaseObject.
 */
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
typedef struct _DRAWBOT_ObjectRef* DRAWBOT_ObjectRef;
/* Pen, brush, image, path and font are all the same ObjectRef type, so the compiler cannot catch a
   path passed where a pen is expected. */
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_ImageRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef A_Boolean DRAWBOT_Boolean;

typedef struct {
  float red, green, blue, alpha;
} DRAWBOT_ColorRGBA;
typedef struct {
  float x, y;
} DRAWBOT_PointF32;
/* The rectangle is given by an origin plus a size, not by two corners: the span from (10, 10) to
   (30, 20) is {10, 10, 20, 10}. */
typedef struct {
  float left, top, width, height;
} DRAWBOT_RectF32;
typedef struct {
  int left, top, width, height;
} DRAWBOT_Rect32;
/* Rows of a 3 x 3 matrix applied to row vectors (x, y, 1). */
typedef struct {
  float mat[3][3];
} DRAWBOT_MatrixF32;

/* Pixel layouts of NewImageFromBuffer: byte order in memory. */
typedef enum {
  kDRAWBOT_PixelLayout_24RGB = 0,
  kDRAWBOT_PixelLayout_24BGR,
  kDRAWBOT_PixelLayout_32RGB,
  kDRAWBOT_PixelLayout_32BGR,
  kDRAWBOT_PixelLayout_32ARGB_Straight,
  kDRAWBOT_PixelLayout_32ARGB_Premul,
  kDRAWBOT_PixelLayout_32BGRA_Straight,
  kDRAWBOT_PixelLayout_32BGRA_Premul
} DRAWBOT_PixelLayout;

#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"

typedef struct DRAWBOT_DrawbotSuite1 {
  SPAPI SPErr (*GetSupplier)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SupplierRef* out_supplierP);
  SPAPI SPErr (*GetSurface)(DRAWBOT_DrawRef in_drawbot_ref, DRAWBOT_SurfaceRef* out_surfaceP);
} DRAWBOT_DrawbotSuite1;

/* in_row_bytes allows padded rows: a 10-pixel-wide 32-bit image needs at least 40 bytes per row.
   Check the Supports and Prefers calls before choosing a BGRA or ARGB layout. */
typedef struct DRAWBOT_SupplierSuite1 {
  SPAPI SPErr (*NewPen)(DRAWBOT_SupplierRef in_supplier_ref, const DRAWBOT_ColorRGBA* in_colorP, float in_size,
                        DRAWBOT_PenRef* out_penP);
  A_UnnamedSuiteSlot NewBrush, SupportsText, GetDefaultFontSize, NewDefaultFont;
  SPAPI SPErr (*NewImageFromBuffer)(DRAWBOT_SupplierRef in_supplier_ref, int in_width, int in_height,
                                    int in_row_bytes, DRAWBOT_PixelLayout in_pl, const void* in_dataP,
                                    DRAWBOT_ImageRef* out_imageP);
  SPAPI SPErr (*NewPath)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_PathRef* out_pathP);
  SPAPI SPErr (*SupportsPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean* out_supports);
  SPAPI SPErr (*PrefersPixelLayoutBGRA)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean* out_prefers);
  SPAPI SPErr (*SupportsPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean* out_supports);
  SPAPI SPErr (*PrefersPixelLayoutARGB)(DRAWBOT_SupplierRef in_supplier_ref, DRAWBOT_Boolean* out_prefers);
  SPAPI SPErr (*RetainObject)(DRAWBOT_ObjectRef in_obj_ref);
  SPAPI SPErr (*ReleaseObject)(DRAWBOT_ObjectRef in_obj_ref);
} DRAWBOT_SupplierSuite1;

/* Transform changes the surface state, so a PushStateStack before it and a matching PopStateStack
   after it keep the transform from affecting later drawing. */
typedef struct DRAWBOT_SurfaceSuite1 {
  SPAPI SPErr (*PushStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
  SPAPI SPErr (*PopStateStack)(DRAWBOT_SurfaceRef in_surface_ref);
  SPAPI SPErr (*PaintRect)(DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_ColorRGBA* in_colorP,
                           const DRAWBOT_RectF32* in_rectPR);
  A_UnnamedSuiteSlot FillPath;
  SPAPI SPErr (*StrokePath)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_PenRef in_pen_ref,
                            DRAWBOT_PathRef in_path_ref);
  A_UnnamedSuiteSlot Clip, GetClipBounds, IsWithinClipBounds;
  SPAPI SPErr (*Transform)(DRAWBOT_SurfaceRef in_surface_ref, const DRAWBOT_MatrixF32* in_matrixP);
  A_UnnamedSuiteSlot DrawString;
  SPAPI SPErr (*DrawImage)(DRAWBOT_SurfaceRef in_surface_ref, DRAWBOT_ImageRef in_image_ref,
                           const DRAWBOT_PointF32* in_originP, float in_alpha);
  A_UnnamedSuiteSlot SetInterpolationPolicy, GetInterpolationPolicy, SetAntiAliasPolicy, GetAntiAliasPolicy, Flush,
      GetTransformToDeviceMatrix;
} DRAWBOT_SurfaceSuite1;
/* Version 2 is the very same struct, so both versions share one table layout. */
typedef DRAWBOT_SurfaceSuite1 DRAWBOT_SurfaceSuite2;

/* MoveTo starts a subpath and LineTo extends it. The finished path is drawn by passing it, with a
   pen, to StrokePath. */
typedef struct DRAWBOT_PathSuite1 {
  SPAPI SPErr (*MoveTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
  SPAPI SPErr (*LineTo)(DRAWBOT_PathRef in_path_ref, float in_x, float in_y);
  A_UnnamedSuiteSlot BezierTo;
  SPAPI SPErr (*AddRect)(DRAWBOT_PathRef in_path_ref, const DRAWBOT_RectF32* in_rectPR);
  A_UnnamedSuiteSlot AddArc, Close;
} DRAWBOT_PathSuite1;

#ifdef __cplusplus
}
#endif

#endif
