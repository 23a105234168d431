#pragma once
// The handle functions of the utility callbacks and the "PF Handle Suite",
// over the process-wide handle store. Each call holds the store for its
// length.
#include "AE_Effect.h"

namespace kavo::pendrel {

PF_Handle HostNewHandle(A_u_longlong size);
void* HostLockHandle(PF_Handle handle);
void HostUnlockHandle(PF_Handle handle);
void HostDisposeHandle(PF_Handle handle);
A_u_longlong HostGetHandleSize(PF_Handle handle);
// Not served: 512.
PF_Err HostResizeHandle(A_u_longlong size, PF_Handle* handle);

}  // namespace kavo::pendrel
