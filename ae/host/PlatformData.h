#pragma once
// get_platform_data: the application's window, or the plug-in file's path.
#include "AE_EffectCB.h"

namespace kavo::pendrel {

// The longest path written, in bytes before the terminating zero.
constexpr int kPlatformPathLimit = 259;

PF_Err GetPlatformData(PF_ProgPtr effectRef, PF_PlatDataID which, void* data);

}  // namespace kavo::pendrel
