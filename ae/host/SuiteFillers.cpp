#include "ae/host/SuiteFillers.h"

#include "AE_Effect.h"

namespace kavo::pendrel {

// A null output pointer is not written; the function then answers 512, as
// no caller following the published rules passes one.

A_Err SuiteNotImplemented() { return kAEGPNotImplemented; }
SPErr SuiteUnimplemented() { return kSuiteNotImplemented; }
A_Err SuiteNoOp() { return 0; }

A_Err ReturnSameHandle(void* in, void** out) {
  if (out == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *out = in;
  return 0;
}

A_Err WriteZeroInt(void*, A_long* out) {
  if (out == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *out = 0;
  return 0;
}

A_Err WriteOneInt(A_long* out) {
  if (out == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *out = 1;
  return 0;
}

namespace {
A_Err WriteNull(void** out, A_Err answer) {
  if (out != nullptr) *out = nullptr;
  return answer;
}
}  // namespace

// The NotImplemented forms answer 13 even when the output pointer is null; this one answers 512 in
// that case.
A_Err NullOutputNoOp(void*, void*, void** out) {
  return out != nullptr ? WriteNull(out, 0) : PF_Err_INTERNAL_STRUCT_DAMAGED;
}
A_Err NullOutputNotImplemented2(void*, void** out) { return WriteNull(out, kAEGPNotImplemented); }
A_Err NullOutputNotImplemented3(void*, void*, void** out) { return WriteNull(out, kAEGPNotImplemented); }
A_Err NullOutputNotImplemented4(void*, void*, void*, void** out) { return WriteNull(out, kAEGPNotImplemented); }
A_Err NullOutputNotImplemented6(void*, void*, void*, void*, void*, void** out) {
  return WriteNull(out, kAEGPNotImplemented);
}
A_Err NullOutputNotImplemented8(void*, void*, void*, void*, void*, void*, void*, void** out) {
  return WriteNull(out, kAEGPNotImplemented);
}

A_Err PFNotSupported() { return PF_Err_INTERNAL_STRUCT_DAMAGED; }

// Gives the same value as PFNotSupported; only the name marks the slot as one still to be filled.
A_Err PFNotYetServed() { return PF_Err_INTERNAL_STRUCT_DAMAGED; }
A_Err AEGPNotYetServed() { return kAEGPNotImplemented; }
SPErr DrawbotNotYetServed() { return kSuiteNotImplemented; }

}  // namespace kavo::pendrel
