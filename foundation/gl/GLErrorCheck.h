#pragma once
// The switchable GL error check that follows every GL call site.
#include <cstdint>

#include "foundation/gl/GLExceptions.h"

namespace zytl::gl {

// Throws ZyGLexception when the check is on for this thread (registry value
// "RuntimeCheckErrors" = 1 under HKLM\SOFTWARE\Torvenix\ZyGLInfo, read once
// per thread) and GL reports an error; otherwise one thread-local test.
void GLCheckRuntimeErrors();

// Reads one pending GL error, whatever the switch says; throws it as a
// ZyGLexception. Used where a failed allocation or upload must never pass.
void ThrowGLError();

// glFlush, then GLCheckRuntimeErrors.
void GLFlushAndCheck();

// Whether GLCheckRuntimeErrors throws on this thread.
bool GLCheckIsOn();

// Clears the errors that earlier calls (often someone else's) left pending,
// so that the check after the next call reports only that call. With the
// check on, each cleared error is written to standard output, naming
// `before` (what was about to run); it is not thrown, since it is no
// failure of that call. Reads glGetError directly, never the test source.
void DrainPendingGLErrors(const char* before);

// Throws the ZyGLexception that stands for `error` (returns for 0).
void ThrowForGLErrorCode(uint32_t error);

// Where ThrowGLError reads the pending error: glGetError unless replaced.
// Lets a caller inject error codes the driver never raises.
using GLErrorSource = uint32_t (*)();
GLErrorSource SetGLErrorSource(GLErrorSource source);  // null restores glGetError; returns the previous one

}  // namespace zytl::gl
