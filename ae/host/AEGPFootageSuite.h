#pragma once
// "AEGP Footage Suite": the asset behind an item or layer, its path and the
// solid colour. Every function answers an A_Err and throws nothing.
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

A_Err AEGP_GetMainFootageFromItem(AEGP_ItemH item, void** footage);
A_Err AEGP_GetFootageNumFiles(void* footage, A_long* mainFiles, A_long* filesPerFrame);
A_Err AEGP_GetFootagePath(void* footage, A_long frame, A_long index, void** path);
A_Err AEGP_GetFootageSignature(void* footage, A_long* signature);
A_Err AEGP_SetSolidFootageColor(AEGP_ItemH item, A_Boolean proxy, AEGP_ColorVal* colour);

}  // namespace kavo::pendrel
