/*
 * Checks the canvas drawing paths against a live GL context from the renderer fixture:
 * ShaderPass::DrawCanvas and Canvas::DrawWithProgram with their two vertex layouts, the corner
 * marker, the surface's quad clears, and the swapped and given-canvas draws. Each test starts and
 * ends with the GL state reset, builds textures through helpers that put the 2D binding back
 * afterwards, and reads results back as RGBA8 texels. DrawSolidInto is the shared path. It
 * attaches the target's texture to the surface framebuffer, binds the source, draws a full square,
 * and then undoes those bindings in reverse order.
 */
#include <GL/glew.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::lumo::lib::CanvasPtr;
using kavo::lumo::lib::CanvasSurface;
using kavo::lumo::lib::ShaderState;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;

// Fills a width×height buffer with one colour and uploads it with a row pitch of width*4 bytes (16
// texels give 64). The 2D binding is saved before the texture is made and restored after, so
// whatever the constructor leaves bound is replaced by the caller's name.
std::shared_ptr<ZyTexture> SolidTexture(int width, int height, RGBA8 colour) {
  const std::vector<RGBA8> pixels(static_cast<size_t>(width) * height, colour);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<ZyTexture>(GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, width * 4,
                                             pixels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

// Asks GL for the stride recorded for one vertex attribute; the -1 start value is returned if the
// query writes nothing.
GLint AttributeStride(GLuint attribute) {
  GLint stride = -1;
  glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
  return stride;
}

// Passes when each of the four channels differs by at most tolerance; with 2, 126 matches 128 but
// 125 does not.
bool DrawNear(const RGBA8& a, const RGBA8& b, int tolerance = 2) {
  for (int i = 0; i < 4; ++i) {
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  }
  return true;
}

class CanvasDrawTest : public ::testing::Test {
 protected:
  // Resetting both before and after keeps one test's blend, scissor and binding state from
  // reaching the next.
  void SetUp() override { pendrel::test::ResetGLState(); }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Draws `source` into `target` through the surface framebuffer.
  void DrawSolidInto(Canvas& target, const std::shared_ptr<ZyTexture>& source, int32_t program, bool marker,
                     uint32_t size) {
    // The target's texture is colour attachment 0 only for the draw; afterwards it is detached and
    // the framebuffer unbound, so later reads see the surface framebuffer empty.
    surface_->FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface_->FrameBuffer()->AttachTexture(target.texture, GL_COLOR_ATTACHMENT0);
    glBindTexture(GL_TEXTURE_2D, source->name);
    const float s = static_cast<float>(size);
    // Programs 18 and 19 take eight floats per vertex (x, y, u, v and an RGBA colour, opaque blue
    // here); the others take four (x, y, u, v). Both arrays give the corners of a size×size square
    // in the order (0,0), (s,0), (0,s), (s,s).
    if (program == 18 || program == 19) {
      // White-tinted red texture times a blue vertex colour.
      const float v[32] = {0, 0, 0, 0, 0, 0, 1, 1, s, 0, 1, 0, 0, 0, 1, 1, 0, s, 0, 1, 0, 0, 1, 1, s, s, 1, 1, 0, 0, 1, 1};
      kavo::lumo::lib::ShaderPass::DrawCanvas(target, v, 32, size, size, 2, *state_, program, marker);
    } else {
      const float v[16] = {0, 0, 0, 0, s, 0, 1, 0, 0, s, 0, 1, s, s, 1, 1};
      kavo::lumo::lib::ShaderPass::DrawCanvas(target, v, 16, size, size, 2, *state_, program, marker);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    surface_->FrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface_->FrameBuffer()->Unbind();
  }

  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
  std::shared_ptr<CanvasSurface> surface_ = renderer_->Surface();
  std::shared_ptr<ShaderState> state_ = renderer_->ShaderStateRef();
};

// Attributes 0 and 8 must carry the vertex size as stride: 4 floats × 4 bytes = 16 for program 3,
// and 8 × 4 = 32 for 18 and 19. A white source gives white for program 3 and the vertex blue for
// the coloured programs, checked at texels 0 and 255 of the 256.
TEST_F(CanvasDrawTest, ColouredProgramsDrawTheThirtyTwoByteLayoutAndTheOthersSixteen) {
  auto white = SolidTexture(16, 16, {255, 255, 255, 255});
  for (int32_t program : {3, 18, 19}) {
    SCOPED_TRACE(program);
    Canvas target(SolidTexture(16, 16, {0, 0, 0, 0}));
    DrawSolidInto(target, white, program, false, 16);
    EXPECT_EQ(AttributeStride(0), program == 3 ? 16 : 32);
    EXPECT_EQ(AttributeStride(8), program == 3 ? 16 : 32);
    const RGBA8 expected = program == 3 ? RGBA8{255, 255, 255, 255} : RGBA8{0, 0, 255, 255};
    const auto pixels = pendrel::test::ReadTextureRGBA8(target.TextureName(), 16, 16);
    EXPECT_EQ(pixels[0], expected);
    EXPECT_EQ(pixels[255], expected);
    EXPECT_EQ(target.PixelWidth(), 16u);
  }
  // Too few floats for the layout, and a number outside the table, are
  // refused before anything is drawn.
  Canvas target(SolidTexture(16, 16, {0, 0, 0, 0}));
  const float sixteen[16] = {};
  const auto& table = *state_->ProgramTable();
  // Sixteen floats for program 18, which needs 32, give invalid_argument; number 35 gives
  // out_of_range; 7 gives logic_error. Both other exceptions derive from logic_error, so the third
  // check only needs some logic error.
  EXPECT_THROW(target.DrawWithProgram(sixteen, 16, 16, 16, 2, table, 18, false), std::invalid_argument);
  EXPECT_THROW(target.DrawWithProgram(sixteen, 16, 16, 16, 2, table, 35, false), std::out_of_range);
  EXPECT_THROW(target.DrawWithProgram(sixteen, 16, 16, 16, 2, table, 7, false), std::logic_error);
  // A width of 0 shows that none of the refused calls sized the canvas.
  EXPECT_EQ(target.Width(), 0u);
}

TEST_F(CanvasDrawTest, MarkerIsAHalfGreenSquareInTheLowerLeftCorner) {
  Canvas target(SolidTexture(256, 256, {0, 0, 0, 0}));
  // Blending is set to ONE, ZERO but left disabled. After the marker draw, blending must still be
  // off while the factors read ONE, ONE.
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_BLEND);
  DrawSolidInto(target, SolidTexture(16, 16, {255, 0, 0, 255}), 3, true, 256);
  const auto pixels = pendrel::test::ReadTextureRGBA8(target.TextureName(), 256, 256);
  // Texels (10,10) and (199,199) lie inside the marker and must be within 2 of (128,255,0,255).
  // Row 200 and column 220 lie outside it and keep the red source exactly, so the marker spans
  // rows and columns 0 to 199 of the 256.
  EXPECT_TRUE(DrawNear(pixels[10 * 256 + 10], {128, 255, 0, 255})) << int(pixels[10 * 256 + 10][0]);
  EXPECT_TRUE(DrawNear(pixels[199 * 256 + 199], {128, 255, 0, 255}));
  EXPECT_EQ(pixels[200 * 256 + 10], (RGBA8{255, 0, 0, 255}));
  EXPECT_EQ(pixels[10 * 256 + 220], (RGBA8{255, 0, 0, 255}));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &src);
  glGetIntegerv(GL_BLEND_DST_RGB, &dst);
  EXPECT_EQ(src, GL_ONE);
  EXPECT_EQ(dst, GL_ONE);
}

// At quality 0 a 64-wide canvas has a pixel width of 16, a quarter. DrawQuad must still clear
// every one of the 64×64 back texels to transparent, leave no program current, and leave the
// canvas texture bound.
TEST_F(CanvasDrawTest, DrawQuadFillsTheWholeBackTextureAtQuality0) {
  surface_->Bind();
  CanvasPtr patterned = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(64, 64));
  surface_->AttachCanvas(patterned);  // the pattern is now the back canvas
  surface_->BackCanvas()->SetSize(64, 64, 0);
  ASSERT_EQ(surface_->BackCanvas()->PixelWidth(), 16u);
  surface_->DrawQuad(*state_);
  const auto pixels = pendrel::test::ReadTextureRGBA8(surface_->BackCanvas()->TextureName(), 64, 64);
  for (const RGBA8& p : pixels) ASSERT_EQ(p, (RGBA8{0, 0, 0, 0}));
  EXPECT_FALSE(state_->CurrentProgram());
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

TEST_F(CanvasDrawTest, DrawQuadWithProgramClearsItsRectangleWithBlendingOff) {
  auto texture = pendrel::test::MakePatternTexture(128, 64);
  surface_->FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface_->FrameBuffer()->AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  // Clears the 64×32 rectangle at the origin to all-zero through a quad. The viewport must end at
  // 64×32, and texels outside the rectangle keep the block pattern.
  kavo::lumo::lib::DrawQuadWithProgram(0.0f, 0.0f, 64, 32, *state_, 0.0f, 0.0f, 0.0f, 0.0f);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 32);
  surface_->FrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
  surface_->FrameBuffer()->Unbind();
  const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, 128, 64);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      const RGBA8 expected = (x < 64 && y < 32) ? RGBA8{0, 0, 0, 0} : pendrel::test::BlockPattern(x, y);
      ASSERT_EQ(pixels[static_cast<size_t>(y) * 128 + x], expected) << x << "," << y;
    }
  }
}

// A transparent clear writes what the quad would under every state that
// acts on fragments, and leaves the clear colour and scissor box alone.
TEST_F(CanvasDrawTest, TransparentClearsKeepTheQuadsFragmentOperations) {
  // Each case sets fragment state and says which texels end up cleared. The plain quad clears
  // 64×32. Additive blending adds zero, so nothing changes. The scissor limits the clear to the
  // 16×8 box at (8,4). Culling both faces draws nothing.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool(int, int)> cleared;  // else the pattern stays
  };
  const auto inside = [](int x, int y) { return x < 64 && y < 32; };
  const Case cases[] = {
      {"plain", [] {}, inside},
      {"additive blend", [] { glEnable(GL_BLEND); glBlendFunc(GL_ONE, GL_ONE); }, [](int, int) { return false; }},
      {"scissor", [] { glEnable(GL_SCISSOR_TEST); glScissor(8, 4, 16, 8); },
       [](int x, int y) { return x >= 8 && x < 24 && y >= 4 && y < 12; }},
      {"culled", [] { glEnable(GL_CULL_FACE); glCullFace(GL_FRONT_AND_BACK); }, [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    pendrel::test::ResetGLState();
    auto texture = pendrel::test::MakePatternTexture(128, 64);
    surface_->FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface_->FrameBuffer()->AttachTexture(texture, GL_COLOR_ATTACHMENT0);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    c.set();
    GLint box[4] = {};
    // The box is read after the case sets it, so the call can be checked to leave exactly that
    // box.
    glGetIntegerv(GL_SCISSOR_BOX, box);
    kavo::lumo::lib::DrawQuadWithProgram(0.0f, 0.0f, 64, 32, *state_, 0.0f, 0.0f, 0.0f, 0.0f);
    GLfloat colour[4] = {};
    GLint after[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetIntegerv(GL_SCISSOR_BOX, after);
    // Only the blue component is compared; 0.75 shows the clear colour set above survived the
    // call.
    EXPECT_EQ(colour[2], 0.75f) << c.name;
    EXPECT_TRUE(std::equal(box, box + 4, after)) << c.name;
    EXPECT_FALSE(state_->CurrentProgram()) << c.name;
    // The case's states are switched off before the texture is detached and read back.
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glBlendFunc(GL_ONE, GL_ONE);
    surface_->FrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
    surface_->FrameBuffer()->Unbind();
    const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, 128, 64);
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 128; ++x) {
        const RGBA8 expected = c.cleared(x, y) ? RGBA8{0, 0, 0, 0} : pendrel::test::BlockPattern(x, y);
        ASSERT_EQ(pixels[static_cast<size_t>(y) * 128 + x], expected) << c.name << " " << x << "," << y;
      }
    }
  }
}

// After SwapWithCanvas the pattern is in the current canvas. DrawSwapped must clear it to
// transparent, drop the override, and keep the back canvas on its texture object. DrawIntoCanvas
// then clears a given 32×32 canvas, leaves that canvas on its own texture, and keeps the back
// texture at colour attachment 0.
TEST_F(CanvasDrawTest, DrawSwappedAndDrawIntoCanvasFillOtherCanvases) {
  surface_->Bind();
  CanvasPtr current = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(64, 64));
  surface_->SwapWithCanvas(current);  // the pattern is current now
  const auto backTexture = surface_->BackCanvas()->Texture();
  surface_->SetOverrideCanvas(std::make_shared<Canvas>(pendrel::test::MakePatternTexture(16, 16)));
  surface_->DrawSwapped(*state_);
  EXPECT_FALSE(surface_->OverrideCanvas());
  EXPECT_EQ(surface_->BackCanvas()->Texture(), backTexture);
  for (const RGBA8& p : pendrel::test::ReadTextureRGBA8(surface_->CurrentCanvas()->TextureName(), 64, 64)) {
    ASSERT_EQ(p, (RGBA8{0, 0, 0, 0}));
  }

  CanvasPtr given = std::make_shared<Canvas>(pendrel::test::MakePatternTexture(32, 32));
  const auto givenTexture = given->Texture();
  surface_->DrawIntoCanvas(given, *state_);
  EXPECT_EQ(given->Texture(), givenTexture);
  EXPECT_EQ(surface_->BackCanvas()->Texture(), backTexture);
  EXPECT_EQ(pendrel::test::AttachedName(surface_->FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0), backTexture->name);
  for (const RGBA8& p : pendrel::test::ReadTextureRGBA8(givenTexture->name, 32, 32)) {
    ASSERT_EQ(p, (RGBA8{0, 0, 0, 0}));
  }
  EXPECT_TRUE(surface_->IsCanvasTextureBound());
}

}  // namespace
