#pragma once
// The ANSI block plug-ins find in their utility callbacks and in the
// "PF ANSI Suite": the C library's functions, sprintf and strcpy the host's.
#include "AE_EffectCB.h"

namespace kavo::pendrel {

const PF_ANSICallbacks& AnsiCallbacks();

}  // namespace kavo::pendrel
