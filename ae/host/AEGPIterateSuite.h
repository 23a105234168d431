#pragma once
// "AEGP Iterate Suite": a plug-in function over an index range on worker
// threads.
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

using AEGPIterateFunction = A_Err (*)(void* refcon, A_long threadIndex, A_long i, A_long iterations);

A_Err AEGP_GetNumThreads(A_long* count);
A_Err AEGP_IterateGeneric(A_long iterations, void* refcon, AEGPIterateFunction function);

// The thread count the suite reports and uses; a negative value restores the
// platform's. Tests only.
void SetIterateThreadCountForTesting(int count);

}  // namespace kavo::pendrel
