#pragma once
// The GL driver's own note of the context current on the calling thread,
// read without a system call. Only a change detector: the value is the
// driver's, not an EGL handle.

namespace kavo::platform {

// Null when the driver keeps no such note we can read (then nothing can be
// told from it) or when none of its contexts is current. Looks the note up
// on first use; call only once a context of the driver was current.
const void* DriverCurrentContext();

}  // namespace kavo::platform
