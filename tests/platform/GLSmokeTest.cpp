#include <EGL/egl.h>
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/gl/DriverCurrentContext.h"
#include "tests/support/GLTestEnvironment.h"
#include "tests/support/Pixels.h"
#include "tests/support/SharedContextThread.h"

using namespace pendrel::test;

namespace {

GLuint MakeTexture(GLenum internalFormat, int w, int h) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);
  return tex;
}

// Clears the whole target to `clear`, then fills the left half with `fill`
// through a scissored clear and a drawn quad over the right half.
void DrawInto(GLuint tex, int w, int h) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, w, h);
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // A legacy-state quad over the right half: the engine uses the
  // compatibility profile.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
  glBegin(GL_QUADS);
  glVertex2f(0.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(0.0f, 1.0f);
  glEnd();
  glFinish();
}

// A new context sharing the main one's objects; the caller destroys it.
kavo::platform::GLContextHandles NewSharingContext() {
  kavo::platform::GLContextHandles other = MainGLContext();
  other.context = kavo::platform::CreateGLContext(other.context, other.display);
  return other;
}

}  // namespace

TEST(GLSmoke, RendererIsMesaSoftware) {
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  ASSERT_NE(renderer, nullptr);
  EXPECT_NE(std::string(renderer).find("llvmpipe"), std::string::npos) << renderer;
  GLint major = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  EXPECT_GE(major, 4);
}

TEST(GLSmoke, DrawsIntoRGBA8AndRGBA16FTargets) {
  const int w = 8, h = 4;
  for (GLenum format : {GLenum(GL_RGBA8), GLenum(GL_RGBA16F)}) {
    SCOPED_TRACE(format);
    GLuint tex = MakeTexture(format, w, h);
    DrawInto(tex, w, h);
    RGBAF left = ReadPixelFloat(1, 1);
    RGBAF right = ReadPixelFloat(w - 2, h - 2);
    EXPECT_NEAR(left[0], 0.25f, 1.0f / 255);
    EXPECT_NEAR(left[1], 0.5f, 1.0f / 255);
    EXPECT_NEAR(left[2], 0.75f, 1.0f / 255);
    EXPECT_NEAR(right[0], 1.0f, 1.0f / 255);
    EXPECT_NEAR(right[1], 0.0f, 1.0f / 255);
    EXPECT_NEAR(right[3], 0.5f, 1.0f / 255);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &tex);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  }
}

TEST(GLSmoke, SharedContextOnAnotherThreadReadsTexture) {
  const int w = 4, h = 4;
  GLuint tex = MakeTexture(GL_RGBA8, w, h);
  DrawInto(tex, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  std::atomic<bool> sawTexture{false};
  std::vector<RGBA8> seen;
  RunOnSharedContextThread([&] {
    sawTexture = glIsTexture(tex) == GL_TRUE;
    seen = ReadTextureRGBA8(tex, w, h);
  });
  EXPECT_TRUE(sawTexture);
  ASSERT_EQ(seen.size(), size_t(w * h));
  EXPECT_EQ(seen[0], (RGBA8{64, 128, 191, 255}));
  EXPECT_EQ(seen[w * h - 1], (RGBA8{255, 0, 0, 128}));
  // The main context is still the current one here.
  EXPECT_EQ(kavo::platform::CurrentGLContext().context, MainGLContext().context);
  glDeleteTextures(1, &tex);
}

TEST(GLSmoke, CurrentContextHandleFollowsTheThread) {
  EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), MainGLContext().context);
  void* shared = nullptr;
  void* afterRelease = reinterpret_cast<void*>(1);
  std::thread([&] { afterRelease = kavo::platform::CurrentGLContextHandle(); }).join();
  RunOnSharedContextThread([&] { shared = kavo::platform::CurrentGLContextHandle(); });
  EXPECT_EQ(afterRelease, nullptr);  // a fresh thread has none
  EXPECT_NE(shared, nullptr);
  EXPECT_NE(shared, MainGLContext().context);
  EXPECT_EQ(kavo::platform::CurrentGLContextHandle(), MainGLContext().context);
}

// What the layer knows of the current context without asking EGL: only
// inside a vouched scope, never across code it does not follow (which may
// switch behind its back, even after calling the layer itself).
TEST(GLSmoke, TheCurrentContextIsKnownOnlyWhereTheCallerVouchesForIt) {
  namespace platform = kavo::platform;
  const platform::GLContextHandles main = MainGLContext();
  const platform::GLContextHandles other = NewSharingContext();
  ASSERT_NE(other.context, nullptr);
  ASSERT_TRUE(platform::MakeGLContextCurrent(main));
  platform::GLContextHandles known;
  EXPECT_FALSE(platform::KnownCurrentGLContext(&known));  // no vouch: the application may have switched
  {
    const platform::VouchedGLCurrency vouched;
    ASSERT_TRUE(platform::KnownCurrentGLContext(&known));
    EXPECT_EQ(known.context, main.context);
    ASSERT_TRUE(platform::MakeGLContextCurrent(other));
    ASSERT_TRUE(platform::KnownCurrentGLContext(&known));
    EXPECT_EQ(known.context, other.context);
    {
      const platform::UnfollowedGLCode plugin;
      EXPECT_FALSE(platform::KnownCurrentGLContext(&known));
      // The plug-in calls the layer, then switches behind its back.
      ASSERT_TRUE(platform::MakeGLContextCurrent(main));
      EXPECT_FALSE(platform::KnownCurrentGLContext(&known));
      ASSERT_TRUE(platform::MakeGLContextCurrent(other));
      EXPECT_TRUE(eglMakeCurrent(static_cast<EGLDisplay>(main.display), EGL_NO_SURFACE, EGL_NO_SURFACE,
                                 static_cast<EGLContext>(main.context)));
    }
    EXPECT_FALSE(platform::KnownCurrentGLContext(&known));
    // Asked once, known again.
    EXPECT_EQ(platform::CurrentGLContext().context, main.context);
    ASSERT_TRUE(platform::KnownCurrentGLContext(&known));
    EXPECT_EQ(known.context, main.context);
  }
  EXPECT_FALSE(platform::KnownCurrentGLContext(&known));
  ASSERT_TRUE(platform::MakeGLContextCurrent(main));
  platform::DestroyGLContext(other.context, other.display);
}

// The current context is answered from the driver's own note while no
// switch happened; a switch made straight through EGL, or a release, is
// still seen.
TEST(GLSmoke, ASwitchBehindTheLayersBackIsSeenThroughTheDriversNote) {
  namespace platform = kavo::platform;
  const platform::GLContextHandles main = MainGLContext();
  const platform::GLContextHandles other = NewSharingContext();
  ASSERT_NE(other.context, nullptr);
  const auto display = static_cast<EGLDisplay>(main.display);
  const auto rawSwitch = [&](void* context) {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context)) == EGL_TRUE;
  };
  ASSERT_TRUE(platform::MakeGLContextCurrent(main));
  const void* mainNote = platform::DriverCurrentContext();
  ASSERT_NE(mainNote, nullptr);  // Mesa keeps one: the road without EGL queries is the one tested
  ASSERT_TRUE(platform::MakeGLContextCurrent(other));
  EXPECT_NE(platform::DriverCurrentContext(), mainNote);
  EXPECT_EQ(platform::CurrentGLContext().context, other.context);

  ASSERT_TRUE(rawSwitch(main.context));
  EXPECT_EQ(platform::CurrentGLContextHandle(), main.context);
  EXPECT_EQ(platform::CurrentGLContext().context, main.context);
  ASSERT_TRUE(rawSwitch(nullptr));
  EXPECT_EQ(platform::CurrentGLContextHandle(), nullptr);
  EXPECT_EQ(platform::CurrentGLContext().context, nullptr);
  EXPECT_EQ(platform::DriverCurrentContext(), nullptr);
  ASSERT_TRUE(rawSwitch(other.context));
  EXPECT_EQ(platform::CurrentGLContext().context, other.context);
  EXPECT_EQ(platform::CurrentGLContextHandle(), other.context);

  ASSERT_TRUE(platform::MakeGLContextCurrent(main));
  EXPECT_EQ(platform::CurrentGLContext().context, main.context);
  platform::DestroyGLContext(other.context, other.display);
  EXPECT_EQ(platform::CurrentGLContext().context, main.context);
}
