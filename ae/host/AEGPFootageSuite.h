#pragma once
// "AEGP Footage Suite": the asset behind an item or layer, its path and the
// solid colour. Every function answers an A_Err and throws nothing.
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

A_Err AEGP_GetMainFootageFromItem(AEGP_ItemH item, void** footage);
A_Err AEGP_GetFootageNumFiles(void* footage, A_long* mainFiles, A_long* filesPerFrame);
A_Err AEGP_GetFootagePath(void* footage, A_long frame, A_long index, void** path);
A_Err AEGP_GetFootageSignature(void* footage, A_long* signature);
// Brings a model file (".obj", any case) into the calling effect's project
// through the application; the same path again gives the same footage.
// Other files and calls without a project answer 0 with no footage.
A_Err AEGP_NewFootage(AEGP_PluginID plugin, const A_UTF16Char* path, void* layerKey, void* sequenceOptions,
                      A_long interpretation, void* reserved, void** footage);
A_Err AEGP_SetSolidFootageColor(AEGP_ItemH item, A_Boolean proxy, AEGP_ColorVal* colour);

}  // namespace kavo::pendrel
