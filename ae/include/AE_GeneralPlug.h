/*
 * Declares what an effect exchanges with the AEGP suites: error codes, opaque handles, stream
 * value records, layer flags and stream numbers, suite name strings, and one struct per suite
 * version. Each suite struct is a table of function pointers. A caller acquires it through the
 * basic suite by name string and version, then calls members by their position, so the member
 * order and count fix the table layout. Typed members can be called directly. An
 * A_UnnamedSuiteSlot member has to be cast to its real signature before the call. Handles point to
 * structs that are never defined here, so callers hold and pass them but cannot read them.
 */
#ifndef PENDREL_AE_GENERALPLUG_H
#define PENDREL_AE_GENERALPLUG_H
/*
 * The "AEGP" suites an effect acquires through the basic suite: the
 * project, compositions, items, layers, streams, keyframes, masks, text,
 * cameras, lights, footage, persistent data, memory, commands and
 * iteration; and this host's own "AEGP KV Suite".
 *
 * Written for Pendrel. Suite names, versions, member order and the
 * signatures of the members this host serves follow the published
 * interface; members declared as A_UnnamedSuiteSlot keep their place, and
 * suites served only by placeholder slots are declared as arrays of them.
 * The text is our own. Usable from C and C++.
 */

#include "AE_SuiteSlot.h"
#include "SPBasic.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- errors ---- */
enum {
  /* Zero means success, so callers test err != A_Err_NONE. The values are fixed and have a gap
     after 6, so they must not be renumbered. */
  A_Err_NONE = 0,
  A_Err_GENERIC = 1,
  A_Err_STRUCT = 2,
  A_Err_PARAMETER = 3,
  A_Err_ALLOC = 4,
  A_Err_WRONG_THREAD = 5,
  A_Err_CONST_PROJECT_MODIFICATION = 6,
  A_Err_MISSING_SUITE = 13
};

/* ---- opaque handles ---- */
typedef struct _AEGP_LayerH* AEGP_LayerH;
/* Each handle is a pointer to its own incomplete struct, so C rejects passing a comp handle where
   a layer handle is expected. */
typedef struct _AEGP_CompH* AEGP_CompH;
typedef struct _PR_RenderContextH* PR_RenderContextH;
typedef struct _AEGP_StreamRefH* AEGP_StreamRefH;
typedef struct _AEGP_MaskOutlineValH* AEGP_MaskOutlineValH;
typedef struct _AEGP_TextOutlinesH* AEGP_TextOutlinesH;
typedef A_long AEGP_VertexIndex;

/* A vertex of a mask outline, tangents relative to the vertex. */
typedef struct AEGP_MaskVertex {
  /* Absolute tangent points are found by adding: a vertex at (10, 20) with tan_out (5, 0) has its
     out-handle at (15, 20). */
  A_FpLong x, y, tan_in_x, tan_in_y, tan_out_x, tan_out_y;
} AEGP_MaskVertex;

enum {
  AEGP_LightType_NONE = -1,
  AEGP_LightType_PARALLEL = 0,
  AEGP_LightType_SPOT = 1,
  AEGP_LightType_POINT = 2,
  AEGP_LightType_AMBIENT = 3
};
typedef A_long AEGP_LightType;
typedef struct _AEGP_TextDocumentH* AEGP_TextDocumentH;
typedef struct _AEGP_MarkerVal* AEGP_MarkerValP;
/* This is a handle (pointer to pointer), so the block's data is reached through two dereferences. */
typedef void** AEGP_ArbBlockVal;
typedef A_u_long AEGP_LayerIDVal;
typedef A_u_long AEGP_MaskIDVal;

/* ---- stream values ---- */
typedef A_FpLong AEGP_OneDVal;
typedef struct AEGP_TwoDVal {
  A_FpLong x, y;
} AEGP_TwoDVal;
typedef struct AEGP_ThreeDVal {
  A_FpLong x, y, z;
} AEGP_ThreeDVal;
/* FourDVal is an array type, so it decays to a pointer when passed and cannot be assigned as a
   whole. */
typedef A_FpLong AEGP_FourDVal[4];
/* The field order is alpha first, so a brace initializer reads {alpha, red, green, blue}. */
typedef struct AEGP_ColorVal {
  A_FpLong alphaF, redF, greenF, blueF;
} AEGP_ColorVal;

/* Which member holds the value depends on the stream's type. The largest members, four_d and
   color, are each four doubles, and they set the union's size. */
typedef union AEGP_StreamVal2 {
  AEGP_FourDVal four_d;
  AEGP_ThreeDVal three_d;
  AEGP_TwoDVal two_d;
  AEGP_OneDVal one_d;
  AEGP_ColorVal color;
  AEGP_ArbBlockVal arbH;
  AEGP_MarkerValP markerP;
  AEGP_LayerIDVal layer_id;
  AEGP_MaskIDVal mask_id;
  AEGP_MaskOutlineValH mask;
  AEGP_TextDocumentH text_documentH;
} AEGP_StreamVal2;

/* A stream's value: the stream it belongs to, then the value. */
typedef struct AEGP_StreamValue2 {
  /* Names the stream whose value val holds. */
  AEGP_StreamRefH streamH;
  AEGP_StreamVal2 val;
} AEGP_StreamValue2;

/* The older value record: the same layout, a marker given as a handle. */
typedef union AEGP_StreamVal {
  AEGP_FourDVal four_d;
  AEGP_ThreeDVal three_d;
  AEGP_TwoDVal two_d;
  AEGP_OneDVal one_d;
  AEGP_ColorVal color;
  AEGP_ArbBlockVal arbH;
  void** markerH;
  AEGP_LayerIDVal layer_id;
  AEGP_MaskIDVal mask_id;
  AEGP_MaskOutlineValH mask;
  AEGP_TextDocumentH text_documentH;
} AEGP_StreamVal;

typedef struct AEGP_StreamValue {
  AEGP_StreamRefH streamH;
  AEGP_StreamVal val;
} AEGP_StreamValue;

typedef struct _AEGP_ItemH* AEGP_ItemH;
typedef struct _AEGP_MaskRefH* AEGP_MaskRefH;
typedef struct _AEGP_EffectRefH* AEGP_EffectRefH;
typedef A_long AEGP_PluginID;

/* A 4x4 matrix of doubles, row by row; a point is a row vector on the left. */
typedef struct A_Matrix4 {
  A_FpLong mat[4][4];
} A_Matrix4;

typedef A_long AEGP_LTimeMode;
/* Tells whether a time argument is counted in layer time or composition time. */
enum { AEGP_LTimeMode_LayerTime = 0, AEGP_LTimeMode_CompTime = 1 };

typedef A_long AEGP_LayerFlags;
/* Each flag is one bit, so flags combine and are tested with &. For example, VIDEO_ACTIVE |
   LAYER_IS_3D = 0x801. */
enum {
  AEGP_LayerFlag_NONE = 0x00000000,
  AEGP_LayerFlag_VIDEO_ACTIVE = 0x00000001,
  AEGP_LayerFlag_AUDIO_ACTIVE = 0x00000002,
  AEGP_LayerFlag_EFFECTS_ACTIVE = 0x00000004,
  AEGP_LayerFlag_MOTION_BLUR = 0x00000008,
  AEGP_LayerFlag_FRAME_BLENDING = 0x00000010,
  AEGP_LayerFlag_LOCKED = 0x00000020,
  AEGP_LayerFlag_SHY = 0x00000040,
  AEGP_LayerFlag_COLLAPSE = 0x00000080,
  AEGP_LayerFlag_AUTO_ORIENT_ROTATION = 0x00000100,
  AEGP_LayerFlag_ADJUSTMENT_LAYER = 0x00000200,
  AEGP_LayerFlag_TIME_REMAPPING = 0x00000400,
  AEGP_LayerFlag_LAYER_IS_3D = 0x00000800,
  AEGP_LayerFlag_LOOK_AT_CAMERA = 0x00001000,
  AEGP_LayerFlag_LOOK_AT_POI = 0x00002000,
  AEGP_LayerFlag_SOLO = 0x00004000,
  AEGP_LayerFlag_MARKERS_LOCKED = 0x00008000,
  AEGP_LayerFlag_NULL_LAYER = 0x00010000
};

typedef A_long AEGP_ObjectType;
enum {
  AEGP_ObjectType_NONE = -1,
  AEGP_ObjectType_AV = 0,
  AEGP_ObjectType_LIGHT = 1,
  AEGP_ObjectType_CAMERA = 2,
  AEGP_ObjectType_TEXT = 3,
  AEGP_ObjectType_VECTOR = 4
};

typedef A_long AEGP_LayerStream;
/* ROTATE_Z and ROTATION share the value 3, so a switch over this type can list only one of them as
   a case. */
enum {
  AEGP_LayerStream_NONE = -1,
  AEGP_LayerStream_ANCHORPOINT = 0,
  AEGP_LayerStream_POSITION = 1,
  AEGP_LayerStream_SCALE = 2,
  AEGP_LayerStream_ROTATION = 3,
  AEGP_LayerStream_ROTATE_Z = AEGP_LayerStream_ROTATION,
  AEGP_LayerStream_OPACITY = 4,
  AEGP_LayerStream_AUDIO = 5,
  AEGP_LayerStream_MARKER = 6,
  AEGP_LayerStream_TIME_REMAP = 7,
  AEGP_LayerStream_ROTATE_X = 8,
  AEGP_LayerStream_ROTATE_Y = 9,
  AEGP_LayerStream_ORIENTATION = 10,
  AEGP_LayerStream_ZOOM = 11,
  AEGP_LayerStream_DEPTH_OF_FIELD = 12,
  AEGP_LayerStream_FOCUS_DISTANCE = 13,
  AEGP_LayerStream_APERTURE = 14,
  AEGP_LayerStream_BLUR_LEVEL = 15,
  AEGP_LayerStream_INTENSITY = 16,
  AEGP_LayerStream_COLOR = 17,
  AEGP_LayerStream_CONE_ANGLE = 18,
  AEGP_LayerStream_CONE_FEATHER = 19,
  AEGP_LayerStream_SHADOW_DARKNESS = 20,
  AEGP_LayerStream_SHADOW_DIFFUSION = 21,
  AEGP_LayerStream_ACCEPTS_SHADOWS = 22,
  AEGP_LayerStream_ACCEPTS_LIGHTS = 23,
  AEGP_LayerStream_AMBIENT_COEFF = 24,
  AEGP_LayerStream_DIFFUSE_COEFF = 25,
  AEGP_LayerStream_SPECULAR_INTENSITY = 26,
  AEGP_LayerStream_SHININESS_COEFF = 27,
  AEGP_LayerStream_CASTS_SHADOWS = 28
};

typedef A_long AEGP_MaskStream;
/* Mask stream numbers start at 400, which keeps them apart from the layer stream numbers 0 to 28. */
enum { AEGP_MaskStream_OUTLINE = 400, AEGP_MaskStream_OPACITY = 401, AEGP_MaskStream_FEATHER = 402,
       AEGP_MaskStream_EXPANSION = 403 };

typedef A_long AEGP_StreamType;
/* Two- and three-dimensional values each come in a spatial and a plain variant, and both variants
   share the same value member of the stream union. */
enum {
  AEGP_StreamType_NO_DATA = 0,
  AEGP_StreamType_ThreeD_SPATIAL = 1,
  AEGP_StreamType_ThreeD = 2,
  AEGP_StreamType_TwoD_SPATIAL = 3,
  AEGP_StreamType_TwoD = 4,
  AEGP_StreamType_OneD = 5,
  AEGP_StreamType_COLOR = 6,
  AEGP_StreamType_ARB = 7,
  AEGP_StreamType_MARKER = 8,
  AEGP_StreamType_LAYER_ID = 9,
  AEGP_StreamType_MASK_ID = 10,
  AEGP_StreamType_MASK = 11,
  AEGP_StreamType_TEXT_DOCUMENT = 12
};

typedef A_long AEGP_CameraType;
typedef A_long AEGP_FilmSizeUnits;
typedef A_long AEGP_Command;

enum { AEGP_CameraType_NONE = -1, AEGP_CameraType_PERSPECTIVE = 0, AEGP_CameraType_ORTHOGRAPHIC = 1 };
enum {
  AEGP_FilmSizeUnits_NONE = 0,
  AEGP_FilmSizeUnits_HORIZONTAL = 1,
  AEGP_FilmSizeUnits_VERTICAL = 2,
  AEGP_FilmSizeUnits_DIAGONAL = 3
};

/* These strings are the keys for acquiring a suite, so they must match exactly, spaces and case
   included. */
#define kAEGPUtilitySuite "AEGP Utility Suite"
#define kAEGPPFInterfaceSuite "AEGP PF Interface Suite"
#define kAEGPStreamSuite "AEGP Stream Suite"
#define kAEGPDynamicStreamSuite "AEGP Dynamic Stream Suite"
#define kAEGPEffectSuite "AEGP Effect Suite"
#define kAEGPLayerSuite "AEGP Layer Suite"
#define kAEGPCompSuite "AEGP Comp Suite"
#define kAEGPCameraSuite "AEGP Camera Suite"
#define kAEGPLightSuite "AEGP Light Suite"
#define kAEGPItemSuite "AEGP Item Suite"
#define kAEGPIterateSuite "AEGP Iterate Suite"
#define kAEGPProjSuite "AEGP Proj Suite"
#define kAEGPKeyframeSuite "AEGP Keyframe Suite"
#define kAEGPPersistentDataSuite "AEGP Persistent Data Suite"
#define kAEGPCommandSuite "AEGP Command Suite"
#define kAEGPFootageSuite "AEGP Footage Suite"
#define kAEGPLayerMaskSuite "AEGP Layer Mask Suite"
#define kAEGPMaskOutlineSuite "AEGP Mask Outline Suite"
#define kAEGPTextLayerSuite "AEGP Text Layer Suite"
#define kAEGPMemorySuite "AEGP Memory Suite"
/* This host's own suite. */
#define kAEGPKVSuite "AEGP KV Suite"

/* ---- suites whose slots this host declares by count ---- */
typedef struct AEGP_UtilitySuite13 { A_UnnamedSuiteSlot slot[33]; } AEGP_UtilitySuite13;
/* Only the slot count is declared, which fixes the table size: a version with 31 slots is a
   31-pointer table. */
typedef struct AEGP_UtilitySuite11 { A_UnnamedSuiteSlot slot[31]; } AEGP_UtilitySuite11;
typedef struct AEGP_UtilitySuite10 { A_UnnamedSuiteSlot slot[30]; } AEGP_UtilitySuite10;
typedef struct AEGP_UtilitySuite7 { A_UnnamedSuiteSlot slot[25]; } AEGP_UtilitySuite7;
typedef struct AEGP_UtilitySuite5 { A_UnnamedSuiteSlot slot[19]; } AEGP_UtilitySuite5;
typedef struct AEGP_UtilitySuite3 { A_UnnamedSuiteSlot slot[9]; } AEGP_UtilitySuite3;

/* Versions 7 to 10 all have 22 slots, so their tables have the same size. */
typedef struct AEGP_StreamSuite10 { A_UnnamedSuiteSlot slot[22]; } AEGP_StreamSuite10;
typedef struct AEGP_StreamSuite9 { A_UnnamedSuiteSlot slot[22]; } AEGP_StreamSuite9;
typedef struct AEGP_StreamSuite8 { A_UnnamedSuiteSlot slot[22]; } AEGP_StreamSuite8;
typedef struct AEGP_StreamSuite7 { A_UnnamedSuiteSlot slot[22]; } AEGP_StreamSuite7;
typedef struct AEGP_StreamSuite4 { A_UnnamedSuiteSlot slot[20]; } AEGP_StreamSuite4;

typedef struct AEGP_DynamicStreamSuite5 { A_UnnamedSuiteSlot slot[26]; } AEGP_DynamicStreamSuite5;
typedef struct AEGP_DynamicStreamSuite3 { A_UnnamedSuiteSlot slot[18]; } AEGP_DynamicStreamSuite3;
typedef struct AEGP_DynamicStreamSuite2 { A_UnnamedSuiteSlot slot[17]; } AEGP_DynamicStreamSuite2;
typedef struct AEGP_DynamicStreamSuite1 { A_UnnamedSuiteSlot slot[17]; } AEGP_DynamicStreamSuite1;

typedef struct AEGP_EffectSuite4 { A_UnnamedSuiteSlot slot[22]; } AEGP_EffectSuite4;
typedef struct AEGP_EffectSuite3 { A_UnnamedSuiteSlot slot[17]; } AEGP_EffectSuite3;
typedef struct AEGP_EffectSuite2 { A_UnnamedSuiteSlot slot[17]; } AEGP_EffectSuite2;
typedef struct AEGP_EffectSuite1 { A_UnnamedSuiteSlot slot[16]; } AEGP_EffectSuite1;

typedef struct AEGP_LayerSuite14 { A_UnnamedSuiteSlot slot[50]; } AEGP_LayerSuite14;
typedef struct AEGP_LayerSuite13 { A_UnnamedSuiteSlot slot[48]; } AEGP_LayerSuite13;
typedef struct AEGP_LayerSuite12 { A_UnnamedSuiteSlot slot[46]; } AEGP_LayerSuite12;
typedef struct AEGP_LayerSuite11 { A_UnnamedSuiteSlot slot[46]; } AEGP_LayerSuite11;
typedef struct AEGP_LayerSuite10 { A_UnnamedSuiteSlot slot[45]; } AEGP_LayerSuite10;
typedef struct AEGP_LayerSuite8 { A_UnnamedSuiteSlot slot[43]; } AEGP_LayerSuite8;
typedef struct AEGP_LayerSuite7 { A_UnnamedSuiteSlot slot[42]; } AEGP_LayerSuite7;
typedef struct AEGP_LayerSuite5 { A_UnnamedSuiteSlot slot[39]; } AEGP_LayerSuite5;

typedef struct AEGP_CompSuite25 { A_UnnamedSuiteSlot slot[44]; } AEGP_CompSuite25;
typedef struct AEGP_CompSuite21 { A_UnnamedSuiteSlot slot[43]; } AEGP_CompSuite21;
typedef struct AEGP_CompSuite19 { A_UnnamedSuiteSlot slot[37]; } AEGP_CompSuite19;
typedef struct AEGP_CompSuite18 { A_UnnamedSuiteSlot slot[37]; } AEGP_CompSuite18;
typedef struct AEGP_CompSuite15 { A_UnnamedSuiteSlot slot[34]; } AEGP_CompSuite15;
typedef struct AEGP_CompSuite14 { A_UnnamedSuiteSlot slot[34]; } AEGP_CompSuite14;
typedef struct AEGP_CompSuite11 { A_UnnamedSuiteSlot slot[30]; } AEGP_CompSuite11;
typedef struct AEGP_CompSuite9 { A_UnnamedSuiteSlot slot[28]; } AEGP_CompSuite9;
typedef struct AEGP_CompSuite7 { A_UnnamedSuiteSlot slot[25]; } AEGP_CompSuite7;
typedef struct AEGP_CompSuite6 { A_UnnamedSuiteSlot slot[21]; } AEGP_CompSuite6;
typedef struct AEGP_CompSuite4 { A_UnnamedSuiteSlot slot[17]; } AEGP_CompSuite4;

/* The counts do not rise with the version number: ItemSuite14 has 26 slots while 13 and 11 have
   27. Each struct therefore has to be matched to its own version. */
typedef struct AEGP_ItemSuite14 { A_UnnamedSuiteSlot slot[26]; } AEGP_ItemSuite14;
typedef struct AEGP_ItemSuite13 { A_UnnamedSuiteSlot slot[27]; } AEGP_ItemSuite13;
typedef struct AEGP_ItemSuite11 { A_UnnamedSuiteSlot slot[27]; } AEGP_ItemSuite11;
typedef struct AEGP_ItemSuite10 { A_UnnamedSuiteSlot slot[26]; } AEGP_ItemSuite10;
typedef struct AEGP_ItemSuite7 { A_UnnamedSuiteSlot slot[22]; } AEGP_ItemSuite7;
typedef struct AEGP_ItemSuite6 { A_UnnamedSuiteSlot slot[21]; } AEGP_ItemSuite6;
typedef struct AEGP_ItemSuite5 { A_UnnamedSuiteSlot slot[21]; } AEGP_ItemSuite5;
typedef struct AEGP_ItemSuite4 { A_UnnamedSuiteSlot slot[22]; } AEGP_ItemSuite4;
typedef struct AEGP_ItemSuite3 { A_UnnamedSuiteSlot slot[20]; } AEGP_ItemSuite3;

/* ---- suites with named slots ---- */
typedef struct AEGP_PFInterfaceSuite1 {
  /* None of these five members carries a signature here, so each must be cast before it is called. */
  A_UnnamedSuiteSlot AEGP_GetEffectLayer, AEGP_GetNewEffectForEffect, AEGP_ConvertEffectToCompTime,
      AEGP_GetEffectCamera, AEGP_GetEffectCameraMatrix;
} AEGP_PFInterfaceSuite1;

/* Every member returns its results through pointer arguments. AEGP_GetCamera finds the camera
   layer for a render context at a composition time and writes it to camera_layerPH. */
typedef struct AEGP_CameraSuite2 {
  SPAPI A_Err (*AEGP_GetCamera)(PR_RenderContextH render_contextH, const A_Time* comp_timeP,
                                AEGP_LayerH* camera_layerPH);
  SPAPI A_Err (*AEGP_GetCameraType)(AEGP_LayerH aegp_layerH, AEGP_CameraType* camera_typeP);
  SPAPI A_Err (*AEGP_GetDefaultCameraDistanceToImagePlane)(AEGP_CompH compH, A_FpLong* dist_to_planePF);
  SPAPI A_Err (*AEGP_GetCameraFilmSize)(AEGP_LayerH camera_layerH, AEGP_FilmSizeUnits* film_size_unitsP,
                                        A_FpLong* film_sizePF0);
  SPAPI A_Err (*AEGP_SetCameraFilmSize)(AEGP_LayerH camera_layerH, AEGP_FilmSizeUnits film_size_units,
                                        A_FpLong* film_sizePF0);
} AEGP_CameraSuite2;

typedef struct AEGP_LightSuite2 {
  A_UnnamedSuiteSlot AEGP_GetLightType, AEGP_SetLightType;
} AEGP_LightSuite2;

typedef struct AEGP_IterateSuite1 {
  A_UnnamedSuiteSlot AEGP_GetNumThreads, AEGP_IterateGeneric;
} AEGP_IterateSuite1;

/* Versions 9 and 8 both have 14 members. The only difference is the seventh, which is named
   AEGP_GetProjectTimeDisplay in version 8. AEGP_GetNumProjects writes the count to num_projPL. */
typedef struct AEGP_ProjSuite9 {
  SPAPI A_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
  A_UnnamedSuiteSlot AEGP_GetProjectByIndex, AEGP_GetProjectName, reserved4, AEGP_GetProjectRootFolder, reserved6,
      reserved7, reserved8, reserved9, reserved10, reserved11, reserved12, reserved13, reserved14;
} AEGP_ProjSuite9;

typedef struct AEGP_ProjSuite8 {
  SPAPI A_Err (*AEGP_GetNumProjects)(A_long* num_projPL);
  A_UnnamedSuiteSlot AEGP_GetProjectByIndex, AEGP_GetProjectName, reserved4, AEGP_GetProjectRootFolder, reserved6,
      AEGP_GetProjectTimeDisplay, reserved8, reserved9, reserved10, reserved11, reserved12, reserved13, reserved14;
} AEGP_ProjSuite8;

/* Twenty slots, of which the named ones sit at positions 1, 3, 6, 17 and 20. */
typedef struct AEGP_KeyframeSuite4 {
  A_UnnamedSuiteSlot AEGP_GetStreamNumKFs, reserved2, AEGP_InsertKeyframe, reserved4, reserved5,
      AEGP_SetKeyframeValue, reserved7, reserved8, reserved9, reserved10, reserved11, reserved12, reserved13,
      reserved14, reserved15, reserved16, AEGP_StartAddKeyframes, reserved18, reserved19, AEGP_EndAddKeyframes;
} AEGP_KeyframeSuite4;

/* The same names sit at different positions in versions 4 and 3. For example, AEGP_SetData is the
   15th of 22 here and the 13th of 18 in version 3, so a table must be read with the struct of the
   version that was acquired. */
typedef struct AEGP_PersistentDataSuite4 {
  A_UnnamedSuiteSlot reserved1, reserved2, reserved3, reserved4, reserved5, reserved6, reserved7, AEGP_GetData,
      reserved9, AEGP_GetLong, AEGP_GetFpLong, reserved12, reserved13, reserved14, AEGP_SetData, AEGP_SetString,
      AEGP_SetLong, AEGP_SetFpLong, reserved19, reserved20, reserved21, reserved22;
} AEGP_PersistentDataSuite4;

typedef struct AEGP_PersistentDataSuite3 {
  A_UnnamedSuiteSlot AEGP_GetApplicationBlob, reserved2, reserved3, reserved4, reserved5, reserved6, reserved7,
      AEGP_GetData, reserved9, AEGP_GetLong, AEGP_GetFpLong, reserved12, AEGP_SetData, AEGP_SetString, AEGP_SetLong,
      AEGP_SetFpLong, reserved17, reserved18;
} AEGP_PersistentDataSuite3;

/* AEGP_DoCommand is the eighth entry, after seven reserved slots, and the only typed member. */
typedef struct AEGP_CommandSuite1 {
  A_UnnamedSuiteSlot reserved1, reserved2, reserved3, reserved4, reserved5, reserved6, reserved7;
  SPAPI A_Err (*AEGP_DoCommand)(AEGP_Command command);
} AEGP_CommandSuite1;

/* Twenty-one slots, with AEGP_SetSolidFootageColor in the 18th position. */
typedef struct AEGP_FootageSuite11 {
  A_UnnamedSuiteSlot AEGP_GetMainFootageFromItem, reserved2, AEGP_GetFootageNumFiles, AEGP_GetFootagePath,
      AEGP_GetFootageSignature, AEGP_NewFootage, AEGP_AddFootageToProject, reserved8, reserved9, reserved10,
      reserved11, reserved12, reserved13, reserved14, reserved15, reserved16, reserved17, AEGP_SetSolidFootageColor,
      reserved19, reserved20, reserved21;
} AEGP_FootageSuite11;

/* Version 7 has 21 slots and version 6 has 19. Their first three members share the same positions. */
typedef struct AEGP_LayerMaskSuite7 {
  A_UnnamedSuiteSlot AEGP_GetLayerNumMasks, AEGP_GetLayerMaskByIndex, AEGP_DisposeMask, slot[18];
} AEGP_LayerMaskSuite7;

typedef struct AEGP_LayerMaskSuite6 {
  A_UnnamedSuiteSlot AEGP_GetLayerNumMasks, AEGP_GetLayerMaskByIndex, AEGP_DisposeMask, slot[16];
} AEGP_LayerMaskSuite6;

/* Version 5 has 12 slots and version 3 has 7. The four named members keep the same positions in
   both. */
typedef struct AEGP_MaskOutlineSuite5 {
  A_UnnamedSuiteSlot AEGP_IsMaskOutlineOpen, reserved2, AEGP_GetMaskOutlineNumSegments,
      AEGP_GetMaskOutlineVertexInfo, slot[8];
} AEGP_MaskOutlineSuite5;

typedef struct AEGP_MaskOutlineSuite3 {
  A_UnnamedSuiteSlot AEGP_IsMaskOutlineOpen, reserved2, AEGP_GetMaskOutlineNumSegments,
      AEGP_GetMaskOutlineVertexInfo, slot[3];
} AEGP_MaskOutlineSuite3;

typedef struct AEGP_TextLayerSuite1 {
  A_UnnamedSuiteSlot AEGP_GetNewTextOutlines, AEGP_DisposeTextOutlines, AEGP_GetNumTextOutlines,
      AEGP_GetIndexedTextOutline;
} AEGP_TextLayerSuite1;

/* Eight slots, all declared without signatures. */
typedef struct AEGP_MemorySuite1 {
  A_UnnamedSuiteSlot AEGP_NewMemHandle, AEGP_FreeMemHandle, AEGP_LockMemHandle, AEGP_UnlockMemHandle,
      AEGP_GetMemHandleSize, reserved6, reserved7, reserved8;
} AEGP_MemorySuite1;

/* This host's own suite has a single slot, PluginMessageBox, whose signature is not declared here. */
typedef struct AEGP_KVSuite1 {
  A_UnnamedSuiteSlot PluginMessageBox;
} AEGP_KVSuite1;

#ifdef __cplusplus
}
#endif

#endif
