#pragma once
// The AEGP Keyframe suite: counting, inserting and setting keyframes of
// effect-parameter and layer streams; mask streams are accepted and left
// alone.
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

A_Err AEGP_GetStreamNumKFs(AEGP_StreamRefH stream, A_long* count);
A_Err AEGP_InsertKeyframe(AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time, A_long* keyIndex);
A_Err AEGP_SetKeyframeValue(AEGP_StreamRefH stream, A_long keyIndex, const AEGP_StreamValue2* value);

}  // namespace kavo::pendrel
