#pragma once
// The tables an After Effects-style plug-in finds in PF_InData: interaction
// callbacks, utility callbacks and the suite broker's basic suite. Slots
// the host does not serve answer PF_Err_INTERNAL_STRUCT_DAMAGED (512).
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "SPBasic.h"

namespace kavo::pendrel {

void FillInteractCallbacks(PF_InteractCallbacks& callbacks);
void FillUtilCallbacks(PF_UtilCallbacks& callbacks);
// The one basic suite record, filled once; it lives as long as the process.
SPBasicSuite* BasicSuite();

}  // namespace kavo::pendrel
