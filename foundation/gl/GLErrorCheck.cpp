/*
 * Turns pending GL errors into ZyGLexception. Whether the routine check throws is decided once per
 * thread from a registry value and cached in thread-local flags. ThrowGLError ignores that switch
 * and reads through a replaceable error source that can be swapped atomically.
 * DrainPendingGLErrors clears errors left by earlier calls, so the next check reports only its own
 * call.
 */
#include <GL/glew.h>

#include "foundation/gl/GLErrorCheck.h"

#include <atomic>
#include <iostream>

#include "platform/registry/Registry.h"

namespace zytl::gl {
namespace {

// t_checked marks that this thread has read the registry, and t_enabled holds the result. A thread
// that has already checked does not see a later change to the registry value.
thread_local bool t_checked = false;
thread_local bool t_enabled = false;

uint32_t ReadGLError() { return glGetError(); }

std::atomic<GLErrorSource> g_errorSource{&ReadGLError};

// The value counts only when it fits the 4-byte buffer and its bytes read as
// the little-endian number 1, whatever its declared type.
bool RegistrySwitchIsOn() {
  const auto value = kavo::platform::RegistryQueryValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo",
                                                        L"RuntimeCheckErrors");
  // A missing value, or one larger than 4 bytes, leaves the check off.
  if (!value || value->byteSize > 4) return false;
  using Kind = kavo::platform::RegistryValue::Kind;
  if (value->kind == Kind::String) {
    // UTF-16 text: bytes 01 00 00 00 would be U+0001 and a terminator.
    return value->text.size() == 1 && value->text[0] == L'\x1';
  }
  // Any other number, such as 0 or 2, leaves the check off.
  return value->number == 1;
}

}  // namespace

void ThrowForGLErrorCode(uint32_t error) {
  switch (error) {
    case GL_NO_ERROR:
      return;
    case GL_INVALID_ENUM:
      throw ZyGLexception(
          "GL_INVALID_ENUM - An unacceptable value is specified for an enumerated argument. \n"
          "The offending command is ignored and has no other side effect than to set the error flag.",
          GL_INVALID_ENUM);
    case GL_INVALID_VALUE:
      throw ZyGLexception(
          "GL_INVALID_VALUE - A numeric argument is out of range.\n"
          "The offending command is ignored and has no other side effect than to set the error flag.",
          GL_INVALID_VALUE);
    case GL_INVALID_OPERATION:
      throw ZyGLexception(
          "GL_INVALID_OPERATION - The specified operation is not allowed in the current state.\n"
          "The offending command is ignored and has no other side effect than to set the error flag.",
          GL_INVALID_OPERATION);
    case GL_STACK_OVERFLOW:
      throw ZyGLexception(
          "GL_STACK_OVERFLOW - This command would cause a stack overflow.\n"
          "The offending command is ignored and has no other side effect than to set the error flag.",
          GL_STACK_OVERFLOW);
    case GL_STACK_UNDERFLOW:
      throw ZyGLexception(
          "GL_STACK_UNDERFLOW - This command would cause a stack underflow.\n"
          "The offending command is ignored and has no other side effect than to set the error flag.",
          GL_STACK_UNDERFLOW);
    case GL_OUT_OF_MEMORY:
      throw ZyGLexception(
          "GL_OUT_OF_MEMORY - There is not enough memory left to execute the command.\n"
          "The state of the GL is undefined, except for the state of the error flags, after this error is recorded.",
          GL_OUT_OF_MEMORY);
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      throw ZyGLexception("GL_INVALID_FRAMEBUFFER_OPERATION", GL_INVALID_FRAMEBUFFER_OPERATION);
    default:
      // Reported with the code of GL_INVALID_OPERATION, not the raw value.
      throw ZyGLexception("An unknown OpenGL error occurred.", GL_INVALID_OPERATION);
  }
}

// Reads exactly one error per call; any further pending errors stay queued for the next read.
void ThrowGLError() { ThrowForGLErrorCode(g_errorSource.load(std::memory_order_relaxed)()); }

bool GLCheckIsOn() {
  if (!t_checked) {
    t_checked = true;
    // Only the first call on each thread reads the registry. Both flags are thread-local, so no
    // lock is needed.
    t_enabled = RegistrySwitchIsOn();
  }
  return t_enabled;
}

void GLCheckRuntimeErrors() {
  if (GLCheckIsOn()) ThrowGLError();
}

void DrainPendingGLErrors(const char* before) {
  // A lost context may answer an error for ever: stop after a few.
  for (int i = 0; i < 32; ++i) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    // With the check off, errors are still removed from the queue, just not reported.
    if (!GLCheckIsOn()) continue;
    try {
      // Throwing and catching reuses the message texts in ThrowForGLErrorCode to print a
      // description. No exception leaves this function.
      ThrowForGLErrorCode(error);
    } catch (const ZyGLexception& e) {
      std::cout << "OpenGL error left pending before " << (before != nullptr ? before : "a checked call") << " ("
                << error << "): " << e.what() << std::endl;
    }
  }
}

void GLFlushAndCheck() {
  glFlush();
  GLCheckRuntimeErrors();
}

GLErrorSource SetGLErrorSource(GLErrorSource source) {
  // A null source is replaced by ReadGLError, so ThrowGLError always has a function to call. The
  // previous source is returned so it can be restored.
  return g_errorSource.exchange(source ? source : &ReadGLError);
}

}  // namespace zytl::gl
