// An error someone else left pending must not be taken for a failure of the
// next allocation, whether or not the GL check is on.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyCubeTexture.h"
#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "tests/support/GLCheckSwitch.h"

using namespace zytl::gl;

namespace {

// Leaves GL_INVALID_ENUM pending, as a plug-in's bad call would.
void LeaveInvalidEnumPending() {
  // glGetError returns and resets one error flag per call, so the loop runs until GL_NO_ERROR to
  // empty every flag; exactly one error is then pending, not a backlog from earlier tests.
  while (glGetError() != GL_NO_ERROR) {
  }
  // A rejected GL command has no effect except setting its error, so this leaves GL state
  // unchanged apart from the pending GL_INVALID_ENUM.
  glEnable(0xFFFF);
}

// Builds a w x h RGBA byte texture with no pixels and rows of w * 4 bytes through MakeShared, for
// cases that need a texture before the error is raised.
std::shared_ptr<ZyTexture> PendingTexture(int w, int h) {
  return ZyTexture::MakeShared(new ZyTexture(GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, w * 4, nullptr, GL_LINEAR));
}

// Each case chooses where `leavePending` runs: after its own setup, just before the call under
// test, so that only that call meets the pending error.
struct Allocation {
  const char* label;
  // Sets up, calls `leavePending` just before the checked call, makes the
  // call and checks its result.
  std::function<void(const std::function<void()>& leavePending)> run;
};

// Both of the first two tests loop over this one table, so a case added here is checked with the
// GL check off and with it on.
const Allocation kAllocations[] = {
    {"texture", [](const auto& leavePending) {
       leavePending();
       ZyTexture texture(GL_RGBA, 8, 4, GL_RGBA, GL_UNSIGNED_BYTE, 32, nullptr, GL_LINEAR);
       EXPECT_TRUE(glIsTexture(texture.Name()));
     }},
    {"texture storage", [](const auto& leavePending) {
       auto texture = PendingTexture(4, 4);
       leavePending();
       texture->AllocateTextureStorage(16, 8, GL_RGBA16F);
       EXPECT_EQ(texture->Width(), 16);
       EXPECT_EQ(texture->InternalFormat(), GLenum(GL_RGBA16F));
     }},
    {"render buffer", [](const auto& leavePending) {
       leavePending();
       ZyRenderBuffer buffer(1, GL_RGBA8, 8, 8);
       EXPECT_TRUE(glIsRenderbuffer(buffer.name));
       EXPECT_EQ(buffer.width, 8);
     }},
    {"cube texture", [](const auto& leavePending) {
       leavePending();
       ZyCubeTexture cube(ZyCubeTexture::Create(GL_RGBA, 8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, GL_LINEAR));
       EXPECT_TRUE(glIsTexture(cube.Name()));
     }},
    {"pixel buffer map", [](const auto& leavePending) {
       auto texture = PendingTexture(4, 4);
       // The buffer is built before the error is raised, so only Map has to cope with it.
       ZyPixelBufferWrite buffer(texture);
       leavePending();
       void* data = buffer.Map();
       ASSERT_NE(data, nullptr);
       std::memset(data, 0x7f, buffer.ByteSize());
       buffer.Unmap();
     }},
    {"texture cache", [](const auto& leavePending) {
       kavo::pendrel::TextureCache cache;
       leavePending();
       auto texture = cache.AcquireTexture(8, 8, GL_RGBA, true);
       ASSERT_NE(texture, nullptr);
       EXPECT_TRUE(glIsTexture(texture->Name()));
     }},
};

}  // namespace

// With the check off, each allocation must neither throw nor print, and must leave no error
// behind.
TEST(GlPendingError, AllocationsSucceedWithAnotherCallersErrorPending) {
  for (const auto& a : kAllocations) {
    SCOPED_TRACE(a.label);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(a.run(LeaveInvalidEnumPending));
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "");  // check off: cleared without a word
    // No error remains, so the allocation path consumed the pending error instead of passing it on
    // to the next caller.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

// Same cases with the check on: the pending error must be printed to stdout, and still must not
// throw.
TEST(GlPendingError, WithTheCheckOnThePendingErrorIsReportedNotThrown) {
  pendrel::test::RunWithGLCheckOn([] {
    ASSERT_TRUE(GLCheckIsOn());
    for (const auto& a : kAllocations) {
      SCOPED_TRACE(a.label);
      testing::internal::CaptureStdout();
      EXPECT_NO_THROW(a.run(LeaveInvalidEnumPending));
      const std::string output = testing::internal::GetCapturedStdout();
      EXPECT_NE(output.find("OpenGL error left pending before"), std::string::npos) << output;
      // 1280 is GL_INVALID_ENUM in decimal, so the report shows the numeric code in parentheses
      // before its name.
      EXPECT_NE(output.find("(1280): GL_INVALID_ENUM"), std::string::npos) << output;
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
  });
}

// The pending error is GL_INVALID_ENUM, the same code as the first case's own failure, so only the
// render buffer case can tell the two apart: a check that read the stale error would report
// GL_INVALID_ENUM where GL_INVALID_VALUE is expected.
TEST(GlPendingError, AFailureOfTheAllocationItselfStillThrows) {
  // The drain must not swallow the call's own error.
  for (bool checkOn : {false, true}) {
    SCOPED_TRACE(checkOn);
    auto attempt = [] {
      LeaveInvalidEnumPending();
      try {
        ZyTexture texture(GL_RGBA, 8, 8, 0x1234 /* no pixel format */, GL_UNSIGNED_BYTE, 32, nullptr, GL_LINEAR);
        ADD_FAILURE() << "no exception";
      } catch (const ZyGLexception& e) {
        EXPECT_EQ(e.Code(), GL_INVALID_ENUM);
      }
      LeaveInvalidEnumPending();
      try {
        // The width, 1 << 20 = 1048576 pixels, is what makes the call fail.
        ZyRenderBuffer buffer(0, GL_RGBA8, 1 << 20, 8);  // beyond GL_MAX_RENDERBUFFER_SIZE
        ADD_FAILURE() << "no exception";
      } catch (const ZyGLexception& e) {
        EXPECT_EQ(e.Code(), GL_INVALID_VALUE);
      }
    };
    // With the check on, stdout is captured only to keep the pending-error report out of the test
    // log; the text itself is checked by the previous test, so it is discarded.
    if (checkOn) {
      testing::internal::CaptureStdout();
      pendrel::test::RunWithGLCheckOn(attempt);
      testing::internal::GetCapturedStdout();
    } else {
      attempt();
    }
  }
}
