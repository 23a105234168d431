/*
 * Tests a GL error check whose on/off switch each thread reads once, from an INI-style registry
 * file named by the PENDREL_REGISTRY environment variable. It also tests how GL error codes map to
 * exception text and code. RegistryFile writes the file and sets the variable before
 * RunOnSharedContextThread starts the thread that reads it, so the content must be in place before
 * that thread's first check. ThrowGLError is exercised through an injected error source and
 * through the real context, and the other exception types are checked by their literal text and
 * code.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "tests/support/SharedContextThread.h"
#include "tests/support/TempDir.h"

using namespace zytl::gl;
using pendrel::test::RunOnSharedContextThread;
using pendrel::test::TempDir;

namespace {

// Key header: a value counts only under this key, as the last switch case shows.
const char kSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo]\n";

// Leaves GL_INVALID_ENUM pending in the current context.
void RaiseInvalidEnum() {
  // GL can hold several error flags; draining them leaves the enum error raised next as the only
  // one pending.
  while (glGetError() != GL_NO_ERROR) {
  }
  // 0xFFFF is expected to be rejected as an invalid capability, which leaves GL_INVALID_ENUM
  // pending.
  glEnable(0xFFFF);
}

// Points the registry stand-in at `content` (no file when empty) for the
// threads started after this.
class RegistryFile {
 public:
  // With empty content no file is written, which is the "no file" case; setenv overwrites, so each
  // case replaces the previous path for every thread started afterwards.
  explicit RegistryFile(const std::string& content) {
    path_ = dir_.File("registry.ini");
    if (!content.empty()) dir_.Write("registry.ini", content);
    setenv("PENDREL_REGISTRY", path_.c_str(), 1);
  }
  // Neither call touches the variable, and threads already running keep the value they read.
  void Rewrite(const std::string& content) const { dir_.Write("registry.ini", content); }
  void Remove() const { std::remove(path_.c_str()); }

 private:
  TempDir dir_;
  std::string path_;
};

struct SwitchCase {
  const char* label;
  std::string content;
  bool enabled;
};

}  // namespace

TEST(GlErrorCheck, RegistryValueDecidesPerThreadWhetherErrorsThrow) {
  // Only a dword equal to 1 under the key switches throwing on; 2, 0, an 8-byte qword holding 1
  // and a value under another key all leave it off.
  const SwitchCase cases[] = {
      {"no file", "", false},
      {"key without value", kSection, false},
      {"dword 1", std::string(kSection) + "RuntimeCheckErrors=dword:00000001\n", true},
      {"dword 2", std::string(kSection) + "RuntimeCheckErrors=dword:00000002\n", false},
      {"dword 0", std::string(kSection) + "RuntimeCheckErrors=dword:00000000\n", false},
      {"qword 1 (8 bytes)", std::string(kSection) + "RuntimeCheckErrors=qword:0000000000000001\n", false},
      {"value under another key", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\nRuntimeCheckErrors=dword:00000001\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RegistryFile registry(c.content);
    // Each case gets a fresh thread, because the value is read once per thread.
    RunOnSharedContextThread([&] {
      RaiseInvalidEnum();
      if (c.enabled) {
        try {
          GLCheckRuntimeErrors();
          ADD_FAILURE() << "no exception";
        } catch (const ZyGLexception& e) {
          EXPECT_EQ(e.Code(), GL_INVALID_ENUM);
          EXPECT_EQ(std::string(e.what()),
                    "GL_INVALID_ENUM - An unacceptable value is specified for an enumerated argument. \n"
                    "The offending command is ignored and has no other side effect than to set the error flag.");
        }
        // A throwing check also clears the error it reported.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
      } else {
        EXPECT_NO_THROW(GLCheckRuntimeErrors());
        // The error is still pending in the context.
        EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
      }
    });
  }
}

TEST(GlErrorCheck, RegistryIsReadOncePerThread) {
  // The thread's first check finds no file, and the thread stays off even after the rewrite.
  RegistryFile registry("");
  RunOnSharedContextThread([&] {
    EXPECT_NO_THROW(GLCheckRuntimeErrors());
    registry.Rewrite(std::string(kSection) + "RuntimeCheckErrors=dword:00000001\n");
    RaiseInvalidEnum();
    EXPECT_NO_THROW(GLCheckRuntimeErrors());
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_ENUM));
  });
  // A thread that starts now reads the new value; removing it later does
  // not switch that thread off.
  RunOnSharedContextThread([&] {
    // The previous thread consumed its enum error, so this first check finds nothing pending, but
    // it reads the rewritten value and switches this thread on.
    EXPECT_NO_THROW(GLCheckRuntimeErrors());
    registry.Remove();
    RaiseInvalidEnum();
    EXPECT_THROW(GLCheckRuntimeErrors(), ZyGLexception);
  });
}

TEST(GlErrorCheck, FlushAndCheckReportsPendingErrorWhenEnabled) {
  RegistryFile registry(std::string(kSection) + "RuntimeCheckErrors=dword:00000001\n");
  RunOnSharedContextThread([] {
    EXPECT_NO_THROW(GLFlushAndCheck());
    RaiseInvalidEnum();
    EXPECT_THROW(GLFlushAndCheck(), ZyGLexception);
  });
}

namespace {

// A capture-free function must supply the value, so the current case is held in a global.
uint32_t g_injectedError = 0;
uint32_t InjectedError() { return g_injectedError; }

struct ErrorCase {
  uint32_t error;
  int32_t code;
  const char* text;
};

}  // namespace

TEST(GlErrorCheck, ThrowGLErrorMapsEveryCodeToItsTextAndCode) {
  // Codes 1280 to 1286 keep their own code; 1279, 1287 and 0x9242 all come out as 1282 with the
  // generic text. 1286 carries only its name.
  const ErrorCase cases[] = {
      {1280, 1280,
       "GL_INVALID_ENUM - An unacceptable value is specified for an enumerated argument. \nThe offending command "
       "is ignored and has no other side effect than to set the error flag."},
      {1281, 1281,
       "GL_INVALID_VALUE - A numeric argument is out of range.\nThe offending command is ignored and has no other "
       "side effect than to set the error flag."},
      {1282, 1282,
       "GL_INVALID_OPERATION - The specified operation is not allowed in the current state.\nThe offending command "
       "is ignored and has no other side effect than to set the error flag."},
      {1283, 1283,
       "GL_STACK_OVERFLOW - This command would cause a stack overflow.\nThe offending command is ignored and has no "
       "other side effect than to set the error flag."},
      {1284, 1284,
       "GL_STACK_UNDERFLOW - This command would cause a stack underflow.\nThe offending command is ignored and has "
       "no other side effect than to set the error flag."},
      {1285, 1285,
       "GL_OUT_OF_MEMORY - There is not enough memory left to execute the command.\nThe state of the GL is "
       "undefined, except for the state of the error flags, after this error is recorded."},
      {1286, 1286, "GL_INVALID_FRAMEBUFFER_OPERATION"},
      {1279, 1282, "An unknown OpenGL error occurred."},
      {1287, 1282, "An unknown OpenGL error occurred."},
      {0x9242, 1282, "An unknown OpenGL error occurred."},
  };
  // The previous source is put back at the end so that later tests read the real context again.
  const GLErrorSource previous = SetGLErrorSource(&InjectedError);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    g_injectedError = c.error;
    try {
      ThrowGLError();
      ADD_FAILURE() << "no exception";
    } catch (const ZyGLexception& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
  g_injectedError = 0;
  // A source reporting 0 means no error, so no exception is thrown.
  EXPECT_NO_THROW(ThrowGLError());
  SetGLErrorSource(previous);
}

TEST(GlErrorCheck, ThrowGLErrorConsumesThePendingError) {
  // No RegistryFile is set up here, yet the test expects ThrowGLError to throw on a pending error.
  while (glGetError() != GL_NO_ERROR) {
  }
  EXPECT_NO_THROW(ThrowGLError());
  glEnable(0xFFFF);  // GL_INVALID_ENUM
  try {
    ThrowGLError();
    FAIL() << "no exception";
  } catch (const ZyGLexception& e) {
    EXPECT_EQ(e.Code(), GL_INVALID_ENUM);
  }
  // ThrowGLError took the flag out of the context.
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlErrorCheck, OtherExceptionsCarryTheirLiteralTextAndCode) {
  const ZyGLSLexception compile(kShaderCompileErrorText, GLSLErrorType_ShaderCompile);
  const ZyGLSLexception link(kShaderLinkErrorText, GLSLErrorType_ShaderLink);
  EXPECT_STREQ(compile.what(), "GLSLErrorType_ShaderCompile - The Shader failed to compile.");
  // Type() is expected to be 0 for compile and 1 for link.
  EXPECT_EQ(compile.Type(), 0);
  EXPECT_STREQ(link.what(), "GLSLErrorType_ShaderLink - The shader program failed to link.");
  EXPECT_EQ(link.Type(), 1);
  const zytl::opencl::ZyOpenCLexception cl("failed to find any OpenCL enabled GPUs.", 0);
  EXPECT_STREQ(cl.what(), "failed to find any OpenCL enabled GPUs.");
  EXPECT_EQ(cl.Code(), 0);
}
