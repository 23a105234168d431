#pragma once
// Functions the suite tables share for slots the host does not serve
// itself, and the placeholders of slots whose functions come later. Each is
// called through the slot's own published type: the ones that ignore their
// arguments take none, the others read only the arguments they name.
#include <cstdint>

#include "A.h"
#include "SPTypes.h"

namespace kavo::pendrel {

// '!IMP' read as a big-endian number: an unknown suite or a refused request.
constexpr SPErr kSuiteNotImplemented = 0x21494D50;
// An AEGP function the host does not implement.
constexpr A_Err kAEGPNotImplemented = 13;

// Answers 13.
A_Err SuiteNotImplemented();
// Answers '!IMP'.
SPErr SuiteUnimplemented();
// Answers 0.
A_Err SuiteNoOp();
// Copies `in` to *out and answers 0.
A_Err ReturnSameHandle(void* in, void** out);
// Writes 0 through `out` and answers 0.
A_Err WriteZeroInt(void* unused, A_long* out);
// Writes 1 through its first argument and answers 0.
A_Err WriteOneInt(A_long* out);
// Writes a null handle through the third argument and answers 0.
A_Err NullOutputNoOp(void*, void*, void** out);
// Write a null handle through the 2nd, 3rd, 4th, 6th or 8th argument and
// answer 13.
A_Err NullOutputNotImplemented2(void*, void** out);
A_Err NullOutputNotImplemented3(void*, void*, void** out);
A_Err NullOutputNotImplemented4(void*, void*, void*, void** out);
A_Err NullOutputNotImplemented6(void*, void*, void*, void*, void*, void** out);
A_Err NullOutputNotImplemented8(void*, void*, void*, void*, void*, void*, void*, void** out);
// The PF answer of an unserved function: 512.
A_Err PFNotSupported();

// Slots a later part of the host fills; until then they answer their
// suite's failure value, never success.
A_Err PFNotYetServed();        // 512
A_Err AEGPNotYetServed();      // 13
SPErr DrawbotNotYetServed();   // '!IMP'

}  // namespace kavo::pendrel
