#include "ae/memory/HandleCallbacks.h"

#include "ae/memory/AEMemoryManager.h"

namespace kavo::pendrel {

// Taking the store allocates only when none is alive; that failure is a
// failed call, never an exception into the plug-in.

PF_Handle HostNewHandle(A_u_longlong size) {
  try {
    return AEMemoryManagerInstance()->NewHandle(size);
  } catch (...) {
    return nullptr;
  }
}

void* HostLockHandle(PF_Handle handle) {
  try {
    return AEMemoryManagerInstance()->LockHandle(handle);
  } catch (...) {
    return nullptr;
  }
}

void HostUnlockHandle(PF_Handle handle) {
  try {
    AEMemoryManagerInstance()->UnlockHandle(handle);
  } catch (...) {
  }
}

void HostDisposeHandle(PF_Handle handle) {
  try {
    AEMemoryManagerInstance()->DisposeHandle(handle);
  } catch (...) {
  }
}

A_u_longlong HostGetHandleSize(PF_Handle handle) {
  try {
    return AEMemoryManagerInstance()->GetHandleSize(handle);
  } catch (...) {
    return 0;
  }
}

PF_Err HostResizeHandle(A_u_longlong, PF_Handle*) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }

}  // namespace kavo::pendrel
