#pragma once
// The Light, Layer Mask, Mask Outline and Text Layer suites over the
// project's light layers, masks and text outlines. Gone layers, masks and
// indexes outside the lists answer 3 (A_Err_PARAMETER).
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

A_Err AEGP_GetLightType(AEGP_LayerH layer, AEGP_LightType* type);

A_Err AEGP_GetLayerNumMasks(AEGP_LayerH layer, A_long* count);
A_Err AEGP_GetLayerMaskByIndex(AEGP_LayerH layer, A_long index, AEGP_MaskRefH* mask);

A_Err AEGP_IsMaskOutlineOpen(AEGP_MaskOutlineValH outline, A_Boolean* open);
A_Err AEGP_GetMaskOutlineNumSegments(AEGP_MaskOutlineValH outline, A_long* count);
A_Err AEGP_GetMaskOutlineVertexInfo(AEGP_MaskOutlineValH outline, AEGP_VertexIndex index, AEGP_MaskVertex* vertex);

A_Err AEGP_GetNewTextOutlines(AEGP_LayerH layer, const A_Time* layerTime, AEGP_TextOutlinesH* outlines);
A_Err AEGP_GetNumTextOutlines(AEGP_TextOutlinesH outlines, A_long* count);
A_Err AEGP_GetIndexedTextOutline(AEGP_TextOutlinesH outlines, A_long index, PF_PathOutlinePtr* path);

}  // namespace kavo::pendrel
