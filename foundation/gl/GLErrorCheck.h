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

// Throws the ZyGLexception that stands for `error` (returns for 0).
void ThrowForGLErrorCode(uint32_t error);

// Where ThrowGLError reads the pending error: glGetError unless replaced.
// Lets a caller inject error codes the driver never raises.
using GLErrorSource = uint32_t (*)();
GLErrorSource SetGLErrorSource(GLErrorSource source);  // null restores glGetError; returns the previous one

}  // namespace zytl::gl
