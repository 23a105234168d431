#pragma once
// The tables an After Effects-style plug-in finds in PF_InData: interaction
// callbacks, utility callbacks and the suite broker's basic suite. Slots
// the host does not serve yet answer PF_Err_INTERNAL_STRUCT_DAMAGED (512);
// the broker answers '!IMP' for every suite until suites are served.
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "SPBasic.h"

namespace kavo::pendrel {

// '!IMP' read as a big-endian number: an unknown suite or a refused request.
constexpr SPErr kSuiteNotImplemented = 0x21494D50;

void FillInteractCallbacks(PF_InteractCallbacks& callbacks);
void FillUtilCallbacks(PF_UtilCallbacks& callbacks);
// The one basic suite record, filled once; it lives as long as the process.
SPBasicSuite* BasicSuite();

// The basic suite's slots.
SPErr AcquireSuite(const char* name, int32_t version, const void** suite);
SPBoolean IsEqualSuiteName(const char* first, const char* second);

}  // namespace kavo::pendrel
