/*
 * Exercises CanvasSurface against a live GL context. It covers how the factory builds it for each
 * bit-depth code, the GL state that Bind, Unbind and Detach leave around plug-in callbacks, the
 * IsCanvasTextureBound check, the ways canvases exchange contents, the override canvas, the three
 * Prepare policies and CopyIntoCanvas. The fixture makes a renderer with code 1000 and size 64 and
 * keeps its surface, and GL state is reset around each test. The helpers read what GL actually
 * holds, so each expectation compares GL with the surface's own idea of its current and back
 * canvases.
 */
#include <GL/glew.h>

#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "tests/lumolib/GLFlushProbe.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::CanvasSurface;
using kavo::lumo::lib::Renderer;
using pendrel::test::AttachedName;
using pendrel::test::BoundTexture;
using pendrel::test::FramebufferBinding;
using zytl::gl::ZyTexture;

// Forwards to the shared fixture; the defaults, code 1000 and size 64, give the GL_RGBA canvases
// of width 64 checked in the factory test.
std::shared_ptr<Renderer> MakeRendererWithSurface(int32_t bitsPerChannel = 1000, int32_t size = 64) {
  return pendrel::test::MakeRendererWithGL(bitsPerChannel, size);
}

class CanvasSurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Keeps the texture bindings as they were.
  CanvasPtr NewCanvas(int size = 32, uint32_t format = GL_RGBA) {
    // Unit 0's 2D binding is saved before the texture is made and put back after, so the Unit0
    // checks see only what the surface bound. SetSize with quality 2 then sizes the canvas at
    // size×size.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    auto canvas = std::make_shared<Canvas>(
        std::make_shared<ZyTexture>(format, size, size, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_LINEAR));
    canvas->SetSize(static_cast<uint32_t>(size), static_cast<uint32_t>(size), 2);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    return canvas;
  }

  // Current and Back come from the surface's canvases, while Unit0 and Colour0 are read from GL,
  // so comparing the two kinds checks that GL matches the surface.
  unsigned Fb() const { return surface_->FrameBuffer()->Name(); }
  unsigned Current() const { return surface_->CurrentCanvas()->TextureName(); }
  unsigned Back() const { return surface_->BackCanvas()->TextureName(); }
  unsigned Unit0() const { return BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D); }
  unsigned Colour0() const { return AttachedName(Fb(), GL_COLOR_ATTACHMENT0); }

  std::shared_ptr<Renderer> renderer_ = MakeRendererWithSurface();
  std::shared_ptr<CanvasSurface> surface_ = renderer_->Surface();
};

TEST_F(CanvasSurfaceTest, FactoryBuildsTheSurfaceInTheRequestedBitDepth) {
  // A renderer built without its GL members has no surface yet.
  EXPECT_FALSE(kavo::lumo::CreateLumoRenderer()->Surface());  // no GL until asked
  ASSERT_TRUE(surface_);
  EXPECT_NE(Fb(), 0u);
  EXPECT_NE(surface_->MultisampleFrameBuffer()->Name(), 0u);
  EXPECT_NE(surface_->MultisampleFrameBuffer()->Name(), Fb());
  EXPECT_NE(Current(), Back());
  EXPECT_FALSE(surface_->OverrideCanvas());
  // With no override, the active canvas is the current one.
  EXPECT_EQ(surface_->ActiveCanvas(), surface_->CurrentCanvas());
  EXPECT_EQ(surface_->Resources(), renderer_->GetResourceManager());
  EXPECT_EQ(surface_->CurrentCanvas()->Width(), 64u);

  // Code 1000 maps to GL_RGBA, 1001 to GL_RGBA16F and 1002 to GL_RGBA32F, for the current and back
  // textures alike.
  struct Case {
    int32_t code;
    uint32_t format;
  } cases[] = {{1000, GL_RGBA}, {1001, GL_RGBA16F}, {1002, GL_RGBA32F}};
  for (const Case& c : cases) {
    auto renderer = MakeRendererWithSurface(c.code, 16);
    EXPECT_EQ(renderer->Surface()->BitsPerChannel(), c.code);
    EXPECT_EQ(renderer->Surface()->CurrentCanvas()->Texture()->internalFormat, c.format);
    EXPECT_EQ(renderer->Surface()->BackCanvas()->Texture()->internalFormat, c.format);
  }

  // An unknown code, 999, makes building the GL members throw runtime_error and leaves the
  // renderer without a surface.
  kavo::lumo::LumoRendererOptions bad;
  bad.bitsPerChannel = 999;
  auto renderer = kavo::lumo::CreateLumoRenderer(bad);
  EXPECT_THROW(kavo::lumo::CreateLumoRendererGLMembers(*renderer, bad), std::runtime_error);
  EXPECT_FALSE(renderer->Surface());
}

TEST_F(CanvasSurfaceTest, UnsupportedBitDepthIsRefusedAndTheOldCodeKept) {
  // Both 999 and 1003 are refused with the message "Unsupported BPC", and the surface keeps 1000.
  // The constructor throws runtime_error for the same codes.
  for (int32_t code : {999, 1003}) {
    try {
      surface_->SetBitsPerChannel(code);
      FAIL() << code;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Unsupported BPC");
    }
    EXPECT_EQ(surface_->BitsPerChannel(), 1000);
    EXPECT_THROW(CanvasSurface(nullptr, NewCanvas(), NewCanvas(), kavo::lumo::lib::MakeFrameBuffer(),
                               kavo::lumo::lib::MakeFrameBuffer(), code),
                 std::runtime_error);
  }
}

// What the plug-in hosts rely on around their callbacks.
TEST_F(CanvasSurfaceTest, BindAndUnbindGiveThePluginHostsTheirContract) {
  // After Bind the surface framebuffer is bound with the back texture at attachment 0, both in GL
  // and in the framebuffer's own record. Unit 0 is active and holds the current texture.
  surface_->Bind();
  EXPECT_EQ(FramebufferBinding(), Fb());
  EXPECT_EQ(Colour0(), Back());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  EXPECT_EQ(Unit0(), Current());
  EXPECT_EQ(surface_->FrameBuffer()->TextureAt(GL_COLOR_ATTACHMENT0), surface_->BackCanvas()->Texture());
  EXPECT_TRUE(surface_->IsCanvasTextureBound());

  // Unbind(false) unbinds the framebuffer and empties unit 0, attachment 0 and the framebuffer's
  // record; its target stays GL_FRAMEBUFFER.
  surface_->Unbind(false);
  EXPECT_EQ(FramebufferBinding(), 0u);
  EXPECT_EQ(Unit0(), 0u);
  EXPECT_EQ(Colour0(), 0u);
  EXPECT_FALSE(surface_->FrameBuffer()->TextureAt(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(surface_->FrameBuffer()->Target(), static_cast<uint32_t>(GL_FRAMEBUFFER));
  EXPECT_FALSE(surface_->IsCanvasTextureBound());

  // Detach leaves the framebuffer bound with nothing attached.
  surface_->Bind();
  // Detach also empties unit 0 and must raise no GL error.
  surface_->Detach(false);
  EXPECT_EQ(FramebufferBinding(), Fb());
  EXPECT_EQ(Colour0(), 0u);
  EXPECT_EQ(Unit0(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Bound again, the surface leaves its back texture attached as it is (a
// software rasteriser ends its batch of draws where an attachment changes),
// and attaches it again when GL lost it behind the surface's back: plug-in
// adapters detach from whatever framebuffer is bound.
TEST_F(CanvasSurfaceTest, BindingAgainKeepsTheAttachmentAndMendsOneLostBehindTheSurfacesBack) {
  surface_->Bind();
  // The probe counts attachment changes per thread. An unchanged count after the second Bind shows
  // the existing attachment was not redone, yet mipmapsValid must still be reset.
  pendrel::test::AttachmentProbe probe;
  const uint64_t before = pendrel::test::ThreadFlushCounts().attachments;
  surface_->BackCanvas()->Texture()->mipmapsValid = true;
  surface_->Bind();
  EXPECT_EQ(pendrel::test::ThreadFlushCounts().attachments, before);
  EXPECT_EQ(Colour0(), Back());
  EXPECT_EQ(Unit0(), Current());
  EXPECT_FALSE(surface_->BackCanvas()->Texture()->mipmapsValid);  // it will be drawn into

  // Detaching through raw GL bypasses the framebuffer's record, so the next Bind has to read GL to
  // notice and reattach the back texture.
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  ASSERT_EQ(Colour0(), 0u);
  surface_->Bind();
  EXPECT_EQ(Colour0(), Back());

  // Another texture attached behind its back is replaced the same way.
  CanvasPtr stranger = NewCanvas();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, stranger->TextureName(), 0);
  surface_->Bind();
  EXPECT_EQ(Colour0(), Back());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CanvasSurfaceTest, UnbindWithRebindReachesTheSurfaceAttachmentWhileAnotherFramebufferIsBound) {
  surface_->Bind();
  auto foreign = kavo::lumo::lib::MakeFrameBuffer();
  CanvasPtr foreignCanvas = NewCanvas();
  foreign->Bind(GL_FRAMEBUFFER);
  foreign->AttachTexture(foreignCanvas->Texture(), GL_COLOR_ATTACHMENT0);
  ASSERT_EQ(FramebufferBinding(), foreign->Name());

  // With a foreign framebuffer bound, Unbind(true) must still empty the surface framebuffer's
  // attachment and record and end with framebuffer 0 bound. The foreign attachment must stay
  // untouched.
  surface_->Unbind(true);
  EXPECT_EQ(FramebufferBinding(), 0u);
  EXPECT_EQ(Colour0(), 0u);
  EXPECT_FALSE(surface_->FrameBuffer()->TextureAt(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(AttachedName(foreign->Name(), GL_COLOR_ATTACHMENT0), foreignCanvas->TextureName());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CanvasSurfaceTest, IsCanvasTextureBoundReadsTheGLState) {
  // Before Bind nothing is attached, so the check fails.
  EXPECT_FALSE(surface_->IsCanvasTextureBound());
  surface_->Bind();
  EXPECT_TRUE(surface_->IsCanvasTextureBound());

  // The answer leaves the selected unit alone.
  glActiveTexture(GL_TEXTURE5);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE5));

  // A stray texture on one or two targets of a unit is tolerated; on all
  // three it is not.
  GLuint stray[3] = {0, 0, 0};
  glGenTextures(3, stray);
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_2D, stray[0]);
  glBindTexture(GL_TEXTURE_RECTANGLE, stray[1]);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
  glActiveTexture(GL_TEXTURE3);
  glBindTexture(GL_TEXTURE_CUBE_MAP, stray[2]);
  // A cube map as the third target on unit 3 makes the check fail; the call must still leave unit
  // 3 active.
  EXPECT_FALSE(surface_->IsCanvasTextureBound());
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE3));
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());

  // Another texture on unit 0, something at colour attachment 1, or the
  // back canvas detached: not bound.
  glBindTexture(GL_TEXTURE_2D, stray[0]);
  EXPECT_FALSE(surface_->IsCanvasTextureBound());
  // Binding the current texture on unit 0 again restores the passing state before attachment 1 is
  // tried.
  surface_->CurrentCanvas()->BindTexture();
  CanvasPtr extra = NewCanvas();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, extra->TextureName(), 0);
  EXPECT_FALSE(surface_->IsCanvasTextureBound());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, 0, 0);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());

  // The override counts as the read side.
  surface_->SetOverrideCanvas(NewCanvas());
  EXPECT_TRUE(surface_->IsCanvasTextureBound());

  // Unbind empties unit 0 and the attachment, so the check fails again.
  surface_->Unbind(false);
  EXPECT_FALSE(surface_->IsCanvasTextureBound());
  glDeleteTextures(3, stray);
}

TEST_F(CanvasSurfaceTest, AttachCanvasTwiceRestoresTheBackCanvasAndTheGivenCanvas) {
  surface_->Bind();
  CanvasPtr given = NewCanvas(32);
  given->SetSize(20, 10, 1);
  const CanvasPtr back = surface_->BackCanvas();
  const unsigned backTexture = Back();
  const unsigned givenTexture = given->TextureName();
  const uint32_t backWidth = back->Width();
  // Unit bindings are not touched: plant one.
  glActiveTexture(GL_TEXTURE2);

  // AttachCanvas exchanges contents between the back canvas object and the given one. Texture and
  // size move both ways: the back canvas shows width 20, the given canvas the old back width, and
  // the given texture is attached.
  surface_->AttachCanvas(given);
  EXPECT_EQ(Colour0(), givenTexture);
  EXPECT_EQ(surface_->BackCanvas(), back);  // the same object, new contents
  EXPECT_EQ(Back(), givenTexture);
  EXPECT_EQ(back->Width(), 20u);
  EXPECT_EQ(given->TextureName(), backTexture);
  EXPECT_EQ(given->Width(), backWidth);

  // A second call exchanges them back, restoring attachment, names and sizes: the given canvas is
  // 20 wide with pixel width 10 at quality 1. Unit 2 stays active.
  surface_->AttachCanvas(given);
  EXPECT_EQ(Colour0(), backTexture);
  EXPECT_EQ(Back(), backTexture);
  EXPECT_EQ(back->Width(), backWidth);
  EXPECT_EQ(given->TextureName(), givenTexture);
  EXPECT_EQ(given->Width(), 20u);
  EXPECT_EQ(given->PixelWidth(), 10u);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE2));
  glActiveTexture(GL_TEXTURE0);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

TEST_F(CanvasSurfaceTest, SwapCanvasesDropsTheOverrideAndPingPongs) {
  surface_->Bind();
  const CanvasPtr current = surface_->CurrentCanvas();
  const unsigned oldCurrent = Current();
  const unsigned oldBack = Back();
  CanvasPtr override = NewCanvas();
  surface_->SetOverrideCanvas(override);
  EXPECT_EQ(Unit0(), override->TextureName());
  EXPECT_EQ(surface_->ActiveCanvas(), override);

  // SwapCanvases drops the override and exchanges textures between the current and back canvas
  // objects. Unit 0 then holds the old back texture, and attachment 0 holds the old current
  // texture.
  surface_->SwapCanvases();
  EXPECT_FALSE(surface_->OverrideCanvas());
  EXPECT_EQ(surface_->ActiveCanvas(), surface_->CurrentCanvas());
  EXPECT_EQ(current->TextureName(), oldBack);  // a holder of current sees the back picture
  EXPECT_EQ(Back(), oldCurrent);
  EXPECT_EQ(Unit0(), oldBack);
  EXPECT_EQ(Colour0(), oldCurrent);
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

TEST_F(CanvasSurfaceTest, SwapWithAndSwapActiveExchangeContents) {
  surface_->Bind();
  const unsigned oldCurrent = Current();
  CanvasPtr other = NewCanvas();
  const unsigned otherTexture = other->TextureName();
  // The current canvas and the given one exchange textures, and the new current texture is bound
  // on unit 0.
  surface_->SwapWithCanvas(other);
  EXPECT_EQ(Current(), otherTexture);
  EXPECT_EQ(other->TextureName(), oldCurrent);
  EXPECT_EQ(Unit0(), otherTexture);

  // With an override, the override's contents go out and it is dropped.
  CanvasPtr override = NewCanvas();
  const unsigned overrideTexture = override->TextureName();
  surface_->SetOverrideCanvas(override);
  CanvasPtr incoming = NewCanvas();
  const unsigned incomingTexture = incoming->TextureName();
  surface_->SwapActiveCanvas(incoming);
  EXPECT_FALSE(surface_->OverrideCanvas());
  EXPECT_EQ(incoming->TextureName(), overrideTexture);
  EXPECT_EQ(override->TextureName(), incomingTexture);
  EXPECT_EQ(Current(), otherTexture);
  EXPECT_EQ(Unit0(), otherTexture);

  // Without one, current and the given canvas exchange.
  surface_->SwapActiveCanvas(incoming);
  EXPECT_EQ(Current(), overrideTexture);
  EXPECT_EQ(Unit0(), overrideTexture);
}

TEST_F(CanvasSurfaceTest, RestoreOverrideCanvasMakesNoGLCallWhenTheOverrideHoldsItsTexture) {
  surface_->Bind();
  CanvasPtr override = NewCanvas();
  surface_->SetOverrideCanvas(override);
  // Another canvas object over the same texture.
  auto sameTexture = std::make_shared<Canvas>(override->Texture());
  GLuint planted = 0;
  glGenTextures(1, &planted);
  // The planted texture goes on unit 0 before unit 4 is selected, so any rebinding or unit switch
  // by the next call would show.
  glBindTexture(GL_TEXTURE_2D, planted);
  glActiveTexture(GL_TEXTURE4);

  // For a canvas on the override's own texture, the override object is kept and GL is left alone:
  // unit 4 stays active and the planted texture stays on unit 0.
  surface_->RestoreOverrideCanvas(sameTexture);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE4));
  EXPECT_EQ(Unit0(), planted);
  EXPECT_EQ(surface_->OverrideCanvas(), override);

  // A canvas of another texture becomes the override and is bound on unit 0.
  CanvasPtr saved = NewCanvas();
  // Unit 0 also becomes the active unit.
  surface_->RestoreOverrideCanvas(saved);
  EXPECT_EQ(surface_->OverrideCanvas(), saved);
  EXPECT_EQ(pendrel::test::ActiveTextureUnit(), static_cast<unsigned>(GL_TEXTURE0));
  EXPECT_EQ(Unit0(), saved->TextureName());

  // ClearOverrideCanvas makes no GL call either; without an override,
  // Restore sets it.
  glBindTexture(GL_TEXTURE_2D, planted);
  surface_->ClearOverrideCanvas();
  EXPECT_FALSE(surface_->OverrideCanvas());
  EXPECT_EQ(Unit0(), planted);
  surface_->RestoreOverrideCanvas(override);
  EXPECT_EQ(surface_->OverrideCanvas(), override);
  EXPECT_EQ(Unit0(), override->TextureName());
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &planted);
}

TEST_F(CanvasSurfaceTest, PreparationPoliciesReplaceOnlyWhatTheyMust) {
  // On a 64×64 surface, Back keeps a texture for a 64 request and for a larger one such as 80, but
  // replaces it for 63 or 40, using the surface's half-float format in the 40 case. Like keeps a
  // texture larger than 32 but replaces it for 80×70, in GL_RGBA even under code 1001. Exact
  // replaces for any size other than 64.
  enum Policy { Back, Like, Exact };
  // Each case sets the policy, requested size, keepOld flag, whether an override exists first and
  // the surface bit code. It also says whether both textures must be replaced and, if so, the
  // internal format expected.
  struct Case {
    const char* name;
    Policy policy;
    int32_t requestW, requestH;
    bool keepOld;
    bool withOverride;
    int32_t bitsPerChannel;  // set on the surface before the call
    bool replaced;
    uint32_t newFormat;
  } cases[] = {
      {"back, exact size", Back, 64, 64, false, false, 1000, false, 0},
      {"back, texture one texel wider", Back, 63, 64, false, false, 1000, true, GL_RGBA},
      {"back, smaller, half float", Back, 40, 40, false, false, 1001, true, GL_RGBA16F},
      {"back, larger requested", Back, 80, 80, false, false, 1000, false, 0},
      {"like, larger texture kept", Like, 32, 32, false, false, 1000, false, 0},
      {"like, smaller texture replaced", Like, 80, 70, false, false, 1001, true, GL_RGBA},
      {"exact, larger texture replaced", Exact, 32, 32, false, false, 1000, true, GL_RGBA},
      {"exact, same size kept", Exact, 64, 64, false, false, 1000, false, 0},
      {"exact, keep old", Exact, 48, 48, true, false, 1000, true, GL_RGBA},
      {"exact, keep old override", Exact, 48, 48, true, true, 1000, true, GL_RGBA},
      {"exact, drop override", Exact, 48, 48, false, true, 1000, true, GL_RGBA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto renderer = MakeRendererWithSurface(1000, 64);
    auto surface = renderer->Surface();
    surface->SetBitsPerChannel(c.bitsPerChannel);
    surface->Bind();
    CanvasPtr override;
    if (c.withOverride) {
      override = NewCanvas(64);
      surface->SetOverrideCanvas(override);
    }
    const CanvasPtr current = surface->CurrentCanvas();
    const CanvasPtr back = surface->BackCanvas();
    const auto oldCurrentTexture = current->Texture();
    const auto oldBackTexture = back->Texture();
    const uint32_t oldWidth = current->Width();

    // All three preparers share one signature, so one member pointer calls them with width 30,
    // height 20 and quality 1.
    const auto call = c.policy == Back   ? &CanvasSurface::PrepareBackCanvas
                      : c.policy == Like ? &CanvasSurface::PrepareCanvasLike
                                         : &CanvasSurface::PrepareExactCanvas;
    ((*surface).*call)(c.keepOld, 30, 20, c.requestW, c.requestH, renderer->GetResourceManager(), 1);

    EXPECT_EQ(surface->CurrentCanvas(), current);
    EXPECT_EQ(surface->BackCanvas(), back);
    // The canvas objects stay and only their textures change. A replaced Like texture may exceed
    // the request, while Back and Exact textures match it. At quality 1 each canvas is 30 wide and
    // 20/2 = 10 pixels high.
    for (const CanvasPtr& canvas : {current, back}) {
      const auto& old = canvas == current ? oldCurrentTexture : oldBackTexture;
      if (!c.replaced) {
        EXPECT_EQ(canvas->Texture(), old);
        EXPECT_EQ(canvas->Width(), oldWidth);
        continue;
      }
      EXPECT_NE(canvas->Texture(), old);
      EXPECT_EQ(canvas->Texture()->internalFormat, c.newFormat);
      if (c.policy == Like) {
        EXPECT_GE(canvas->Texture()->width, c.requestW);
        EXPECT_GE(canvas->Texture()->height, c.requestH);
      } else {
        EXPECT_EQ(canvas->Texture()->width, c.requestW);
        EXPECT_EQ(canvas->Texture()->height, c.requestH);
      }
      EXPECT_EQ(canvas->Width(), 30u);
      EXPECT_EQ(canvas->PixelHeight(), 10u);  // quality 1
    }
    EXPECT_EQ(AttachedName(surface->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0), back->TextureName());
    // Replaced with keepOld, the override holds the earlier picture: the existing override object
    // if there was one, otherwise a canvas on the old current texture. Replaced without keepOld,
    // the override is cleared. Not replaced, it is unchanged.
    if (c.replaced && c.keepOld) {
      ASSERT_TRUE(surface->OverrideCanvas());
      // The old picture stays readable on unit 0.
      const auto expected = c.withOverride ? override->Texture() : oldCurrentTexture;
      EXPECT_EQ(surface->OverrideCanvas()->Texture(), expected);
      if (c.withOverride) {
        EXPECT_EQ(surface->OverrideCanvas(), override);
      }
    } else if (c.replaced) {
      EXPECT_FALSE(surface->OverrideCanvas());
    } else {
      EXPECT_EQ(surface->OverrideCanvas(), override);
    }
    // In every case unit 0 holds the active canvas's texture and the check passes.
    EXPECT_EQ(Unit0(), surface->ActiveCanvas()->TextureName());
    EXPECT_TRUE(surface->IsCanvasTextureBound());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    surface->Unbind(false);
  }
}

// Quality 4 makes PrepareExactCanvas throw out_of_range. A manager built with null arguments makes
// PrepareBackCanvas throw ZyGLexception with the message and code shown. After both, the override,
// both textures and unit 0 are as before.
TEST_F(CanvasSurfaceTest, PreparationRefusesBadInputBeforeAnythingChanges) {
  surface_->Bind();
  CanvasPtr override = NewCanvas();
  surface_->SetOverrideCanvas(override);
  const auto currentTexture = surface_->CurrentCanvas()->Texture();
  const auto backTexture = surface_->BackCanvas()->Texture();
  EXPECT_THROW(surface_->PrepareExactCanvas(true, 10, 10, 32, 32, renderer_->GetResourceManager(), 4),
               std::out_of_range);
  // A manager without a pool: the canvas cannot be made.
  auto noPool = std::make_shared<kavo::lumo::lib::ResourceManager>(1 << 20, nullptr, nullptr);
  try {
    surface_->PrepareBackCanvas(false, 10, 10, 32, 32, noPool, 2);
    FAIL() << "no exception";
  } catch (const zytl::gl::ZyGLexception& e) {
    EXPECT_STREQ(e.what(), "Could not create a Canvas");
    EXPECT_EQ(e.Code(), 1285);
  }
  EXPECT_EQ(surface_->OverrideCanvas(), override);
  EXPECT_EQ(surface_->CurrentCanvas()->Texture(), currentTexture);
  EXPECT_EQ(surface_->BackCanvas()->Texture(), backTexture);
  EXPECT_EQ(Unit0(), override->TextureName());
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

// With quality index 2, kinds 0, 9 and 12 drop the override and copy the saved 32×32 pattern into
// the current canvas, which ends 32 wide. Kind 6 instead makes the saved canvas the override and
// binds it on unit 0.
TEST_F(CanvasSurfaceTest, CopyIntoCanvasCopiesForTextAndModelKindsAndRestoresForOthers) {
  renderer_->Settings().qualityIndex = 2;
  auto saved = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(32, 32));
  saved->SetSize(32, 32, 2);
  for (int32_t kind : {0, 9, 12}) {
    SCOPED_TRACE(kind);
    surface_->Bind();
    surface_->SetOverrideCanvas(NewCanvas());
    surface_->CopyIntoCanvas(saved, kind, 32, 32, *renderer_);
    EXPECT_FALSE(surface_->OverrideCanvas());
    EXPECT_EQ(surface_->CurrentCanvas()->Width(), 32u);
    EXPECT_TRUE(surface_->IsCanvasTextureBound());
    // The texture may differ in size from the 32-wide canvas, so it is read whole, rows are
    // indexed by the texture width, and only the 32×32 corner is compared.
    const auto full = pendrel::test::ReadTextureRGBA8(Current(), surface_->CurrentCanvas()->Texture()->width,
                                                      surface_->CurrentCanvas()->Texture()->height);
    const int textureWidth = surface_->CurrentCanvas()->Texture()->width;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        ASSERT_EQ(full[static_cast<size_t>(y) * textureWidth + x], pendrel::test::BlockPattern(x, y)) << x << "," << y;
      }
    }
    // Each kind starts from a fresh Bind with a new override.
    surface_->Unbind(false);
  }
  surface_->Bind();
  surface_->CopyIntoCanvas(saved, 6, 32, 32, *renderer_);
  EXPECT_EQ(surface_->OverrideCanvas(), saved);
  EXPECT_EQ(Unit0(), saved->TextureName());
}

}  // namespace
