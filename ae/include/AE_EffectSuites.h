/*
 * Declares suite tables that an effect obtains by name string and version. Each table is a struct
 * of function pointers. Slots typed A_UnnamedSuiteSlot hold a place without giving a signature,
 * and where they have names, the number in the name is the slot's position. Several suites come in
 * more than one version. The versions share their first members but differ in slot count or
 * position, so the struct used to read a table has to match the version that was asked for. The
 * path suites work as a pair: a query call checks out an outline, the path-data calls read it, and
 * a check-in call returns it.
 */
#ifndef PENDREL_AE_EFFECTSUITES_H
#define PENDREL_AE_EFFECTSUITES_H
/*
 * The "PF" suites an effect acquires through the basic suite: application
 * colours, the effect and custom user-interface suites, parameter
 * utilities and floating-point parameter values, paths, handles, worlds,
 * iteration, sampling, transforms and the ANSI block.
 *
 * Written for Pendrel. Suite names, versions, member order and the
 * signatures of the members this host serves follow the published
 * interface; members it declares as A_UnnamedSuiteSlot keep their place.
 * The text is our own. Usable from C and C++.
 */

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectUI.h"
#include "AE_SuiteSlot.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records the suites read and write ---- */
typedef struct PF_App_Color {
  /* Three 16-bit channels and no alpha, unlike the pixel types used for worlds. */
  A_u_short red, green, blue;
} PF_App_Color;

/* A colour of the application's interface, by role. */
typedef A_short PF_App_ColorType;

typedef struct PF_PixelFloat {
  /* The channel order, alpha first, is the same as in PF_Pixel16; PF_Pixel32 is only another name
     for this type. */
  PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

/* An opaque snapshot of a parameter's state. */
typedef struct PF_State {
  /* Holds nothing but reserved words. A state is filled by PF_GetCurrentState and compared with
     PF_AreStatesIdentical, not read field by field. */
  A_long reserved[4];
} PF_State;

/* A pointer to an incomplete struct, so an outline can only be passed around: PF_CheckoutPath
   gives one out, the path-data calls read it, and PF_CheckinPath takes it back. */
typedef struct PF_PathOutline* PF_PathOutlinePtr;

/* One vertex of a path in frame coordinates. */
typedef struct PF_PathVertex {
  PF_FpLong x, y;
  PF_FpLong tan_in_x, tan_in_y;
  PF_FpLong tan_out_x, tan_out_y;
} PF_PathVertex;

/* Drawing reference handed to the Drawbot suites. */
typedef struct _DRAWBOT_DrawRef* DRAWBOT_DrawRef;

/* ---- "PF AE App Suite" ---- */
#define kPFAppSuite "PF AE App Suite"

/* Fifteen slots: IsRenderEngine is seventh and InvalidateRect tenth, the reserved numbers counting
   the slots in between. */
typedef struct PFAppSuite1 {
  SPAPI PF_Err (*PF_AppGetBgColor)(PF_App_Color* bg_colorP);
  SPAPI PF_Err (*PF_AppGetColor)(PF_App_ColorType color_type, PF_App_Color* app_colorP);
  A_UnnamedSuiteSlot reserved3, reserved4, reserved5, reserved6;
  SPAPI PF_Err (*PF_IsRenderEngine)(PF_Boolean* render_enginePB);
  A_UnnamedSuiteSlot reserved8, reserved9;
  SPAPI PF_Err (*PF_InvalidateRect)(const PF_ContextH contextH, const PF_Rect* rectP0);
  A_UnnamedSuiteSlot reserved11, reserved12, reserved13, reserved14, reserved15;
} PFAppSuite1;

/* Matches version 1 for its first twelve slots and stops there, so reading slot 13 or later would
   run past the end of this table. */
typedef struct PFAppSuite7 {
  SPAPI PF_Err (*PF_AppGetBgColor)(PF_App_Color* bg_colorP);
  SPAPI PF_Err (*PF_AppGetColor)(PF_App_ColorType color_type, PF_App_Color* app_colorP);
  A_UnnamedSuiteSlot reserved3, reserved4, reserved5, reserved6;
  SPAPI PF_Err (*PF_IsRenderEngine)(PF_Boolean* render_enginePB);
  A_UnnamedSuiteSlot reserved8, reserved9;
  SPAPI PF_Err (*PF_InvalidateRect)(const PF_ContextH contextH, const PF_Rect* rectP0);
  A_UnnamedSuiteSlot reserved11, reserved12;
} PFAppSuite7;

/* One reserved slot fewer before IsRenderEngine, which makes it sixth rather than seventh and
   InvalidateRect ninth rather than tenth. A table asked for as version 6 and read through
   PFAppSuite1 or PFAppSuite7 would therefore call the wrong functions. */
typedef struct PFAppSuite6 {
  SPAPI PF_Err (*PF_AppGetBgColor)(PF_App_Color* bg_colorP);
  SPAPI PF_Err (*PF_AppGetColor)(PF_App_ColorType color_type, PF_App_Color* app_colorP);
  A_UnnamedSuiteSlot reserved3, reserved4, reserved5;
  SPAPI PF_Err (*PF_IsRenderEngine)(PF_Boolean* render_enginePB);
  A_UnnamedSuiteSlot reserved7, reserved8;
  SPAPI PF_Err (*PF_InvalidateRect)(const PF_ContextH contextH, const PF_Rect* rectP0);
  A_UnnamedSuiteSlot reserved10, reserved11;
} PFAppSuite6;

/* ---- "PF Effect UI Suite" ---- */
#define kPFEffectUISuite "PF Effect UI Suite"
#define kPFEffectUISuiteVersion1 1

typedef struct PF_EffectUISuite1 {
  SPAPI PF_Err (*PF_SetOptionsButtonName)(PF_ProgPtr effect_ref, const A_char* nameZ);
} PF_EffectUISuite1;

/* ---- "PF Effect Custom UI Suite" ---- */
#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"

typedef struct PF_EffectCustomUISuite1 {
  /* The drawing reference is returned through referenceP0. */
  SPAPI PF_Err (*PF_GetDrawingReference)(const PF_ContextH contextH, DRAWBOT_DrawRef* referenceP0);
} PF_EffectCustomUISuite1;

/* PF_GetDrawingReference sits at the same offset as in version 1; the one added slot comes after
   it. */
typedef struct PF_EffectCustomUISuite2 {
  SPAPI PF_Err (*PF_GetDrawingReference)(const PF_ContextH contextH, DRAWBOT_DrawRef* referenceP0);
  A_UnnamedSuiteSlot reserved2;
} PF_EffectCustomUISuite2;

/* ---- "PF Param Utils Suite" ---- */
#define kPFParamUtilsSuite "PF Param Utils Suite"

/* Nine slots. A state from PF_GetCurrentState is what PF_AreStatesIdentical compares, so taking
   two states and comparing them needs both calls from this version. */
typedef struct PF_ParamUtilsSuite3 {
  SPAPI PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
  SPAPI PF_Err (*PF_GetCurrentState)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const A_Time* startPT0,
                                     const A_Time* durationPT0, PF_State* stateP);
  SPAPI PF_Err (*PF_AreStatesIdentical)(PF_ProgPtr effect_ref, const PF_State* state1P, const PF_State* state2P,
                                        A_Boolean* samePB);
  A_UnnamedSuiteSlot reserved4, reserved5, reserved6, reserved7, reserved8, reserved9;
} PF_ParamUtilsSuite3;

/* Ten slots. Only PF_UpdateParamUI is named; the second slot, which is PF_GetCurrentState in
   version 3, is reserved2 here. */
typedef struct PF_ParamUtilsSuite2 {
  SPAPI PF_Err (*PF_UpdateParamUI)(PF_ProgPtr effect_ref, PF_ParamIndex param_index, const PF_ParamDef* defP);
  A_UnnamedSuiteSlot reserved2, reserved3, reserved4, reserved5, reserved6, reserved7, reserved8, reserved9,
      reserved10;
} PF_ParamUtilsSuite2;

/* ---- floating-point values of point, angle and colour parameters ---- */
#define kPFPointParamSuite "PF PointParamSuite"
#define kPFAngleParamSuite "PF AngleParamSuite"
#define kPFColorParamSuite "PF ColorParamSuite"

typedef struct PF_PointParamSuite1 {
  /* Each of these three single-member suites reads one parameter definition and writes its value
     as a floating-point point, angle or colour. */
  SPAPI PF_Err (*PF_GetFloatingPointValueFromPointDef)(PF_ProgPtr effect_ref, const PF_ParamDef* point_defP,
                                                       A_FloatPoint* fp_pointP);
} PF_PointParamSuite1;

typedef struct PF_AngleParamSuite1 {
  SPAPI PF_Err (*PF_GetFloatingPointValueFromAngleDef)(PF_ProgPtr effect_ref, const PF_ParamDef* angle_defP,
                                                       A_FpLong* fp_valueP);
} PF_AngleParamSuite1;

typedef struct PF_ColorParamSuite1 {
  SPAPI PF_Err (*PF_GetFloatingPointColorFromColorDef)(PF_ProgPtr effect_ref, const PF_ParamDef* color_defP,
                                                       PF_PixelFloat* fp_colorP);
} PF_ColorParamSuite1;

/* ---- paths ---- */
#define kPFPathQuerySuite "PF Path Query Suite"
#define kPFPathDataSuite "PF Path Data Suite"

typedef struct PF_PathQuerySuite1 {
  SPAPI PF_Err (*PF_NumPaths)(PF_ProgPtr effect_ref, A_long* num_pathsPL);
  /* Maps an index to the PF_PathID that the checkout and check-in calls take. */
  SPAPI PF_Err (*PF_PathInfo)(PF_ProgPtr effect_ref, A_long indexL, PF_PathID* unique_idP);
  SPAPI PF_Err (*PF_CheckoutPath)(PF_ProgPtr effect_ref, PF_PathID unique_id, A_long what_time, A_long time_step,
                                  A_u_long time_scale, PF_PathOutlinePtr* pathPP);
  /* Takes back the id and outline from PF_CheckoutPath; changedB says whether the outline was
     altered while checked out. */
  SPAPI PF_Err (*PF_CheckinPath)(PF_ProgPtr effect_ref, PF_PathID unique_id, PF_Boolean changedB,
                                 PF_PathOutlinePtr pathP);
} PF_PathQuerySuite1;

typedef struct PF_PathDataSuite1 {
  SPAPI PF_Err (*PF_PathIsOpen)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, PF_Boolean* openPB);
  SPAPI PF_Err (*PF_PathNumSegments)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, A_long* num_segmentsPL);
  /* Reads one vertex, with its in and out tangents, into a PF_PathVertex. */
  SPAPI PF_Err (*PF_PathVertexInfo)(PF_ProgPtr effect_ref, PF_PathOutlinePtr pathP, A_long which_pointL,
                                    PF_PathVertex* vertexP);
  A_UnnamedSuiteSlot reserved4, reserved5, reserved6, reserved7, reserved8, reserved9, reserved10, reserved11;
} PF_PathDataSuite1;

/* ---- handles, worlds, iteration, sampling, transforms ---- */
#define kPFHandleSuite "PF Handle Suite"
#define kPFWorldSuite "PF World Suite"
#define kPFIterate8Suite "PF Iterate8 Suite"
#define kPFIterate16Suite "PF Iterate16 Suite"
/* The spelling effects ask for, like "PF iterateFloat Suite". */
#define kPFIterate16SuiteLower "PF iterate16 Suite"
#define kPFIterateFloatSuite "PF iterateFloat Suite"
#define kPFSamplingFloatSuite "PF SamplingFloat Suite"
#define kPFWorldTransformSuite "PF World Transform Suite"
#define kPFANSISuite "PF ANSI Suite"

/* Version 1 holds the same six functions as version 2. */
typedef struct PF_HandleSuite1 {
  SPAPI PF_Handle (*host_new_handle)(A_u_longlong size);
  SPAPI void* (*host_lock_handle)(PF_Handle pf_handle);
  SPAPI void (*host_unlock_handle)(PF_Handle pf_handle);
  SPAPI void (*host_dispose_handle)(PF_Handle pf_handle);
  SPAPI A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
  SPAPI PF_Err (*host_resize_handle)(A_u_longlong new_sizeL, PF_Handle* handlePH);
} PF_HandleSuite1;

/* The same six handle functions as in PF_UtilCallbacks, but there the size and resize members sit
   far from the other four. Here all six are adjacent, so neither table can be read through the
   other's struct. */
typedef struct PF_HandleSuite2 {
  SPAPI PF_Handle (*host_new_handle)(A_u_longlong size);
  SPAPI void* (*host_lock_handle)(PF_Handle pf_handle);
  SPAPI void (*host_unlock_handle)(PF_Handle pf_handle);
  SPAPI void (*host_dispose_handle)(PF_Handle pf_handle);
  SPAPI A_u_longlong (*host_get_handle_size)(PF_Handle pf_handle);
  SPAPI PF_Err (*host_resize_handle)(A_u_longlong new_sizeL, PF_Handle* handlePH);
} PF_HandleSuite2;

/* Pixel formats of worlds: four characters, the first in the lowest byte. */
typedef A_long PF_PixelFormat;
enum {
  PF_PixelFormat_ARGB32 = 0x62677261,  /* "argb" */
  PF_PixelFormat_ARGB64 = 0x36316561,  /* "ae16" */
  PF_PixelFormat_ARGB128 = 0x32336561  /* "ae32" */
};

typedef struct PF_WorldSuite2 {
  /* Takes a clear flag and one of the PF_PixelFormat constants, where new_world in the utility
     callbacks takes a flags word. */
  SPAPI PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB,
                              PF_PixelFormat pixel_format, PF_EffectWorld* worldP);
  SPAPI PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
  /* Writes a world's format, which is compared against the PF_PixelFormat_ constants above. */
  SPAPI PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
} PF_WorldSuite2;

/* The three pixel-function types differ only in pixel type; the 8-bit one has the same signature
   as PF_IteratePixel8Func. */
typedef PF_Err (*PF_IteratePixel8SuiteFunc)(void* refcon, A_long xL, A_long yL, PF_Pixel* inP, PF_Pixel* outP);
typedef PF_Err (*PF_IteratePixel16SuiteFunc)(void* refcon, A_long xL, A_long yL, PF_Pixel16* inP,
                                              PF_Pixel16* outP);
typedef PF_Err (*PF_IteratePixelFloatFunc)(void* refcon, A_long xL, A_long yL, PF_PixelFloat* inP,
                                            PF_PixelFloat* outP);

/* Five slots with iterate first; the 16-bit and float tables have three each, with iterate also
   first. */
typedef struct PF_Iterate8Suite1 {
  SPAPI PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                          const PF_Rect* area, void* refcon, PF_IteratePixel8SuiteFunc pix_fn, PF_EffectWorld* dst);
  A_UnnamedSuiteSlot iterate_origin, iterate_lut, iterate_origin_non_clip_src, iterate_generic;
} PF_Iterate8Suite1;

typedef struct PF_Iterate16Suite1 {
  SPAPI PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                          const PF_Rect* area, void* refcon, PF_IteratePixel16SuiteFunc pix_fn,
                          PF_EffectWorld* dst);
  A_UnnamedSuiteSlot iterate_origin, iterate_origin_non_clip_src;
} PF_Iterate16Suite1;

typedef struct PF_IterateFloatSuite1 {
  SPAPI PF_Err (*iterate)(PF_InData* in_data, A_long progress_base, A_long progress_final, PF_EffectWorld* src,
                          const PF_Rect* area, void* refcon, PF_IteratePixelFloatFunc pix_fn, PF_EffectWorld* dst);
  A_UnnamedSuiteSlot iterate_origin, iterate_origin_non_clip_src;
} PF_IterateFloatSuite1;

typedef struct PF_SamplingFloatSuite1 {
  A_UnnamedSuiteSlot nn_sample_float;
  /* The second of three slots. It takes the same PF_SampPB as the 8- and 16-bit samplers and
     writes a PF_PixelFloat. */
  SPAPI PF_Err (*subpixel_sample_float)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                                        PF_PixelFloat* dst_pixel);
  A_UnnamedSuiteSlot area_sample_float;
} PF_SamplingFloatSuite1;

typedef struct PF_WorldTransformSuite1 {
  A_UnnamedSuiteSlot composite_rect, blend, convolve, copy;
  /* The fifth slot, after four unnamed ones, and followed by two more. */
  SPAPI PF_Err (*copy_hq)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                          PF_Rect* dst_r);
  A_UnnamedSuiteSlot transfer_rect, transform_world;
} PF_WorldTransformSuite1;

/* The same nineteen functions in the same order as PF_ANSICallbacks, with no trailing element.
   Unlike the members of the other suites here, these are declared without SPAPI. */
typedef struct PF_ANSISuite1 {
  A_FpLong (*atan)(A_FpLong);
  A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
  A_FpLong (*ceil)(A_FpLong);
  A_FpLong (*cos)(A_FpLong);
  A_FpLong (*exp)(A_FpLong);
  A_FpLong (*fabs)(A_FpLong);
  A_FpLong (*floor)(A_FpLong);
  A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
  A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
  A_FpLong (*log)(A_FpLong);
  A_FpLong (*log10)(A_FpLong);
  A_FpLong (*pow)(A_FpLong x, A_FpLong y);
  A_FpLong (*sin)(A_FpLong);
  A_FpLong (*sqrt)(A_FpLong);
  A_FpLong (*tan)(A_FpLong);
  int (*sprintf)(A_char*, const A_char*, ...);
  A_char* (*strcpy)(A_char*, const A_char*);
  A_FpLong (*asin)(A_FpLong);
  A_FpLong (*acos)(A_FpLong);
} PF_ANSISuite1;

#ifdef __cplusplus
}
#endif

#endif
