#pragma once
// The AEGP Comp and Item suites: compositions and project items, and the
// solid, camera and null layers a plug-in makes. Every function answers an
// A_Err and throws nothing.
#include <cstdint>

#include "AE_GeneralPlug.h"
#include "foundation/zytl/ZyID.h"

namespace kavo::pendrel {

struct AEGPDownsampleFactor {
  A_short xS, yS;
};
struct AEGPFloatPoint {
  A_FpLong x, y;
};
struct AEGPRatio {
  A_long num;
  A_u_long den;
};

// The downsample factor of a render at `scale` (1 is full size): how many
// pixels one rendered pixel stands for, at least 1.
A_short AEGPDownsampleFactorFor(double scale);

// The item ID of a project object: a 32-bit hash of its ZyID.
uint32_t AEGPItemIDHash(const zytl::ZyID& id);

// --- "AEGP Comp Suite" ---
A_Err AEGP_GetCompFromItem(AEGP_ItemH item, AEGP_CompH* comp);
A_Err AEGP_GetCompDownsampleFactor(AEGP_CompH comp, AEGPDownsampleFactor* factor);
A_Err AEGP_GetCompBGColor(AEGP_CompH comp, AEGP_ColorVal* colour);
A_Err AEGP_GetCompFlags(AEGP_CompH comp, A_long* flags);
A_Err AEGP_GetCompFramerate(AEGP_CompH comp, A_FpLong* rate);
A_Err AEGP_GetCompShutterAnglePhase(AEGP_CompH comp, AEGPRatio* angle, AEGPRatio* phase);
A_Err AEGP_GetCompWorkAreaStart(AEGP_CompH comp, A_Time* start);
A_Err AEGP_GetCompWorkAreaDuration(AEGP_CompH comp, A_Time* duration);
A_Err AEGP_CreateSolidInCompUTF16(const A_UTF16Char* name, A_long width, A_long height, const AEGP_ColorVal* colour,
                                  AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer);
A_Err AEGP_CreateSolidInCompNarrow(const A_char* name, A_long width, A_long height, const AEGP_ColorVal* colour,
                                   AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer);
A_Err AEGP_CreateCameraInCompUTF16(const A_UTF16Char* name, AEGPFloatPoint centre, AEGP_CompH comp,
                                   AEGP_LayerH* layer);
A_Err AEGP_CreateCameraInCompNarrow(const A_char* name, AEGPFloatPoint centre, AEGP_CompH comp, AEGP_LayerH* layer);
A_Err AEGP_CreateNullInComp(const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration, AEGP_LayerH* layer);
A_Err AEGP_GetCompDisplayDropFrame(AEGP_CompH comp, A_Boolean* dropFrame);
// Version 6 slot 21: nulls its fourth argument.
A_Err AEGPCompSuite6Slot21(void*, void*, void*, void** out);

// --- "AEGP Item Suite" ---
A_Err AEGP_GetFirstProjItem(void* project, AEGP_ItemH* item);
A_Err AEGP_GetNextProjItem(void* project, AEGP_ItemH item, AEGP_ItemH* next);
A_Err AEGP_GetItemType(AEGP_ItemH item, A_long* type);
A_Err AEGP_GetItemID(AEGP_ItemH item, A_long* id);
A_Err AEGP_GetItemDuration(AEGP_ItemH item, A_Time* duration);
A_Err AEGP_GetItemDimensions(AEGP_ItemH item, A_long* width, A_long* height);
A_Err AEGP_GetItemPixelAspectRatio(AEGP_ItemH item, AEGPRatio* ratio);
A_Err AEGP_SetItemCurrentTime(AEGP_ItemH item, const A_Time* time);

}  // namespace kavo::pendrel
