// The guard around plug-in calls: what it puts back is what GL held before
// the call, whether it asked GL or took the shadow the previous put-back
// and the host's own changes left.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "ofx/wrappers/PluginGLState.h"
#include "platform/gl/EglContext.h"

namespace kavo::pendrel::OFX {
namespace {

using Values = PluginGLValues;

// Joins every field of one PluginGLValues into a single line, so a failed EXPECT_EQ prints both
// states whole and the differing field can be found by eye. The active unit prints as an index, so
// GL_TEXTURE5 reads "active 5".
std::string Describe(const Values& v) {
  std::string s = "fb " + std::to_string(v.drawFramebuffer) + "/" + std::to_string(v.readFramebuffer) + " program " +
                  std::to_string(v.program) + " active " + std::to_string(v.activeTexture - GL_TEXTURE0) + " units";
  for (int u = 0; u < Values::kUnits; ++u)
    s += " " + std::to_string(v.textures[u]) + (v.texturing[u] ? "+" : "-");
  s += " viewport";
  for (int x : v.viewport) s += " " + std::to_string(x);
  s += " scissor " + std::to_string(v.scissor);
  for (int x : v.scissorBox) s += " " + std::to_string(x);
  s += " blend " + std::to_string(v.blend) + " depth " + std::to_string(v.depthTest) + " func";
  for (int x : v.blendFunc) s += " " + std::to_string(x);
  s += " eq " + std::to_string(v.blendEquation[0]) + " " + std::to_string(v.blendEquation[1]);
  s += " store " + std::to_string(v.packAlignment) + " " + std::to_string(v.unpackAlignment) + " " +
       std::to_string(v.packRowLength) + " " + std::to_string(v.unpackRowLength);
  for (int x : v.pixelStore) s += " " + std::to_string(x);
  s += " samplers";
  for (int x : v.samplers) s += " " + std::to_string(x);
  s += " mask";
  for (int x : v.colourMask) s += " " + std::to_string(x);
  s += " buffers " + std::to_string(v.pixelPackBuffer) + " " + std::to_string(v.pixelUnpackBuffer) + " " +
       std::to_string(v.arrayBuffer);
  return s;
}

// The pixel store beyond alignment and row length, the sampler objects and
// the colour mask, asked of GL by this file itself.
std::string AskedOfGL() {
  std::string s = "store";
  for (GLenum e : {GL_PACK_SWAP_BYTES, GL_PACK_LSB_FIRST, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_IMAGE_HEIGHT,
                   GL_PACK_SKIP_IMAGES, GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_SKIP_ROWS,
                   GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES}) {
    // Starting at -1 means an enum the query leaves unwritten shows as -1 rather than a value from
    // an earlier pass.
    GLint v = -1;
    glGetIntegerv(e, &v);
    s += " " + std::to_string(v);
  }
  // The loop below moves the active unit to read each unit's sampler, so the active unit is saved
  // here and set back at the end. Otherwise the asking would itself change GL, and the comparison
  // after the guard would see the test's change instead of the guard's.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  s += " samplers";
  for (int u = 0; u < Values::kUnits; ++u) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    GLint sampler = -1;
    glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
    s += " " + std::to_string(sampler);
  }
  glActiveTexture(static_cast<GLenum>(active));
  GLboolean mask[4] = {0, 0, 0, 0};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  s += " mask";
  // Each GLboolean prints as 0 or 1 through its integer value.
  for (GLboolean m : mask) s += " " + std::to_string(m);
  return s;
}

// What GL held before the call, with the names the call deleted unbound:
// binding a deleted name would make a new object.
Values WithoutDeletedNames(Values v) {
  // Name 0 is kept as it stands; only a non-zero name that GL no longer reports as an object is
  // cleared. In the first test's deleting call, unit zero held the host's doomed texture, so the
  // expected state shows 0 there.
  if (v.drawFramebuffer != 0 && !glIsFramebuffer(v.drawFramebuffer)) v.drawFramebuffer = 0;
  if (v.readFramebuffer != 0 && !glIsFramebuffer(v.readFramebuffer)) v.readFramebuffer = 0;
  for (int32_t& t : v.textures)
    if (t != 0 && !glIsTexture(t)) t = 0;
  for (int32_t& sampler : v.samplers)
    if (sampler != 0 && !glIsSampler(sampler)) sampler = 0;
  for (int32_t* b : {&v.pixelPackBuffer, &v.pixelUnpackBuffer, &v.arrayBuffer})
    if (*b != 0 && !glIsBuffer(*b)) *b = 0;
  return v;
}

class PluginGLStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = platform::CurrentGLContext();
    own_ = host_;
    own_.context = platform::CreateGLContext(host_.context, host_.display);
    ASSERT_NE(own_.context, nullptr);
    ASSERT_TRUE(platform::MakeGLContextCurrent(own_));
    glGenTextures(3, textures_);
    // Each name is bound and given 4×4 storage, so it is a texture object and not only a reserved
    // name; glIsTexture in WithoutDeletedNames recognises only names that have been bound.
    for (GLuint t : textures_) {
      glBindTexture(GL_TEXTURE_2D, t);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glGenBuffers(3, buffers_);
    // For the same reason as the textures, each buffer name is bound and given 16 bytes, so it
    // becomes an object that passes glIsBuffer.
    for (GLuint b : buffers_) {
      glBindBuffer(GL_ARRAY_BUFFER, b);
      glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenSamplers(2, samplers_);
  }
  // The objects are deleted while the test's own context is still current, so they go in the
  // context that made them. Only then is the host context made current and the own one destroyed.
  void TearDown() override {
    glDeleteSamplers(2, samplers_);
    glDeleteTextures(3, textures_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteBuffers(3, buffers_);
    platform::MakeGLContextCurrent(host_);
    platform::DestroyGLContext(own_.context, own_.display);
  }

  // host_ keeps what was current on entry. own_ starts as a copy of it and only its context is
  // replaced, so both keep the same display.
  platform::GLContextHandles host_, own_;
  GLuint textures_[3] = {0, 0, 0};
  GLuint framebuffer_ = 0;
  GLuint buffers_[3] = {0, 0, 0};
  GLuint samplers_[2] = {0, 0};
};

// Plug-ins' habits, each call after the one before, then the same again:
// the first guard asks GL, every later one takes the shadow.
TEST_F(PluginGLStateTest, WhatTheShadowedGuardPutsBackIsWhatGLHeldBefore) {
  struct Call {
    const char* name;
    std::function<void()> plugIn;
  };
  // Deleted below and made again for the second round.
  GLuint doomed = 0;
  const std::vector<Call> calls = {
      {"binds and enables on every unit",
       [&] {
         // The texture alternates with u % 2, and units 0, 3, 6 and so on are disabled while the
         // others are enabled. Neighbouring units therefore differ, and a put-back that mixes
         // units up shows.
         for (int u = 0; u < Values::kUnits; ++u) {
           glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
           glBindTexture(GL_TEXTURE_2D, textures_[u % 2]);
           u % 3 == 0 ? glDisable(GL_TEXTURE_2D) : glEnable(GL_TEXTURE_2D);
         }
         // Leaving unit 5 active checks that the active unit comes back, as well as each unit's
         // binding.
         glActiveTexture(GL_TEXTURE5);
       }},
      {"framebuffer, viewport, scissor, blend and depth",
       [&] {
         glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
         glViewport(1, 2, 3, 4);
         glEnable(GL_SCISSOR_TEST);
         glScissor(5, 6, 7, 8);
         glEnable(GL_BLEND);
         glBlendFuncSeparate(GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_DST_COLOR);
         glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
         glEnable(GL_DEPTH_TEST);
       }},
      {"pixel store and buffers",
       [&] {
         glPixelStorei(GL_PACK_ALIGNMENT, 1);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
         glPixelStorei(GL_PACK_ROW_LENGTH, 7);
         glPixelStorei(GL_UNPACK_ROW_LENGTH, 9);
         glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers_[0]);
         glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffers_[1]);
         glBindBuffer(GL_ARRAY_BUFFER, buffers_[2]);
       }},
      {"the rest of the pixel store, sampler objects and the colour mask",
       [&] {
         // These values lie outside PluginGLValues' alignment and row-length fields, so AskedOfGL,
         // not Describe, checks that they come back.
         glPixelStorei(GL_UNPACK_SKIP_ROWS, 3);
         glPixelStorei(GL_UNPACK_SKIP_PIXELS, 2);
         glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
         glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 5);
         glPixelStorei(GL_PACK_SKIP_ROWS, 4);
         glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
         glPixelStorei(GL_PACK_LSB_FIRST, GL_TRUE);
         glBindSampler(0, samplers_[0]);
         glBindSampler(3, samplers_[1]);
         glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
       }},
      {"deletes the texture the host had bound", [&] { glDeleteTextures(1, &doomed); }},
      {"changes nothing", [] {}},
  };

  // One shadow serves all twelve guarded calls. Before the first it knows nothing, so that guard
  // asks GL; every later guard starts from what the previous put-back and the host's entries below
  // left in it.
  PluginGLShadow shadow;
  for (int round = 0; round < 2; ++round) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(call.name) + ", round " + std::to_string(round));
      // The host's own changes between calls, entered in the shadow too.
      glGenTextures(1, &doomed);
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, doomed);
      // Every host change is also entered in the shadow. A change made in GL but not entered would
      // leave the shadow describing a state GL no longer holds.
      shadow.UnitZero(doomed, true);
      glViewport(0, 0, 40 + round, 30);
      // The width 40 + round makes round 1's viewport differ from round 0's, so a shadow that kept
      // round 0's value would show 40 where GL holds 41.
      shadow.Viewport(0, 0, 40 + round, 30);

      // Read asks GL directly, apart from the shadow, so this is the state the guard must restore
      // whichever way it learnt it.
      const Values before = PluginGLState::Read();
      const std::string askedBefore = AskedOfGL();
      {
        PluginGLState guard("the test's call", &shadow);
        call.plugIn();
      }
      EXPECT_EQ(AskedOfGL(), askedBefore);
      // Even after the call that deleted a texture, the shadow must still be known for the next
      // iteration's guard.
      EXPECT_TRUE(shadow.Known());
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      // The expectation is built after the call, because only then does GL report which names the
      // call deleted.
      const std::string expected = Describe(WithoutDeletedNames(before));
      EXPECT_EQ(Describe(PluginGLState::Read()), expected);
      // doomed is deleted here and a fresh name is generated at the top of the next iteration.
      // Each call thus meets a new texture on unit zero, and the shadow's entry for it is renewed
      // each time.
      glDeleteTextures(1, &doomed);
    }
  }
}

// Code the host does not follow may change anything: a forgotten shadow is
// asked of GL again.
TEST_F(PluginGLStateTest, AForgottenShadowIsAskedOfGLAgain) {
  PluginGLShadow shadow;
  { PluginGLState guard("first", &shadow); }
  // After the first guard the shadow is known. The changes below go straight to GL without being
  // entered, so from here the shadow no longer matches GL.
  ASSERT_TRUE(shadow.Known());
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glEnable(GL_BLEND);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
  // Forget marks the shadow unknown, so the next guard asks GL. It then restores framebuffer_,
  // blending and alignment 8, not the stale values the shadow held.
  shadow.Forget();
  const Values before = PluginGLState::Read();
  {
    PluginGLState guard("second", &shadow);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  EXPECT_EQ(Describe(PluginGLState::Read()), Describe(before));
  // GL's initial framebuffer binding, disabled blending and unpack alignment of 4 are put back for
  // TearDown and later tests.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_BLEND);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Counts each context switch made through the hook installed with SetMakeCurrentFunction.
std::atomic<int> g_switches{0};
bool CountedMakeCurrent(const platform::GLContextHandles& handles) {
  ++g_switches;
  return platform::MakeGLContextCurrent(handles);
}

// A plug-in's image request inside an action finds the pair's own context
// current: the guard switches nothing there and back, yet the own context's
// record no longer vouches for what the guarded code may change.
TEST(ScopedContextSwitchInTheOwnContext, SwitchesNothingAndForgetsTheOwnRecord) {
  const platform::GLContextHandles host = platform::CurrentGLContext();
  const std::shared_ptr<AbstractContextPair> pair = OpenGLContextManager::Instance()->PairForCurrentContext();
  // The pair's own context is current before the switch guard, as it is inside an action.
  pair->MakeOwnCurrent();
  const void* own = platform::CurrentGLContext().context;
  ASSERT_NE(own, host.context);
  PluginGLShadow* shadow = pair->OwnShadow();
  ASSERT_NE(shadow, nullptr);
  { PluginGLState guard("an action", shadow); }
  // The guard has filled the own context's shadow, so the test can later see it forgotten.
  ASSERT_TRUE(shadow->Known());
  // As after a switch, the own context's framebuffer is bound.
  const auto* pairOfContexts = dynamic_cast<OpenGLContextPair*>(pair.get());
  ASSERT_NE(pairOfContexts, nullptr);
  const GLint ownFramebuffer = static_cast<GLint>(pairOfContexts->OwnContext()->Framebuffer());
  ASSERT_NE(ownFramebuffer, 0);
  // Binding framebuffer 0 here lets the check below see that the switch guard binds the own
  // context's framebuffer even though it switches nothing.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  g_switches = 0;
  // From here every make-current goes through CountedMakeCurrent, so g_switches counts them.
  SetMakeCurrentFunction(&CountedMakeCurrent);
  {
    ScopedContextSwitch guard(pair);
    EXPECT_EQ(platform::CurrentGLContext().context, own);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, ownFramebuffer);
  }
  // The own context was already current, so there was no make-current call, neither into it nor
  // back.
  EXPECT_EQ(g_switches, 0);
  EXPECT_EQ(platform::CurrentGLContext().context, own);
  // Code inside the switch guard may change GL without entering it in the own shadow, so the
  // shadow must be unknown afterwards.
  EXPECT_FALSE(shadow->Known());

  // From the host context it still switches there and back.
  pair->MakeHostCurrent();
  g_switches = 0;
  {
    ScopedContextSwitch guard(pair);
    EXPECT_EQ(platform::CurrentGLContext().context, own);
  }
  // One switch into the own context and one back to the host.
  EXPECT_EQ(g_switches, 2);
  EXPECT_EQ(platform::CurrentGLContext().context, host.context);
  // nullptr replaces the counting hook before the host context is made current directly.
  SetMakeCurrentFunction(nullptr);
  platform::MakeGLContextCurrent(host);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
