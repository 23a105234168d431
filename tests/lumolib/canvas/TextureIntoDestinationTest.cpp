/*
 * Checks the calls that draw a texture or canvas frame into a destination texture. Each case
 * paints a fresh 64 x 64 pattern texture through the shared fixture framebuffer and shader state.
 * It then checks that the draw left GL in its reset state: zero clear colour, blending off,
 * nothing bound, no current program and no GL error. Finally it reads every texel back against a
 * per-case expectation, allowing 1 per channel for rounding. A separate test shows that bad
 * program numbers and qualities throw before the destination or framebuffer is touched.
 */
#include <GL/glew.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"

namespace {

using kavo::lumo::lib::Canvas;
using kavo::project::KavoColor;
using pendrel::test::RGBA8;
using zytl::gl::ZyTexture;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

// Side of every destination texture; the checking loop walks all 64 x 64 texels.
constexpr int kDst = 64;
// A half-covering premultiplied colour; its alpha 128 lets the blend cases show how much of the
// background survives.
const RGBA8 kHalf = {100, 50, 0, 128};
const RGBA8 kClear = {0, 0, 0, 0};

// Nearest filtering: the quad's edge texels read the colour itself, never a
// blend with the clamped border.
std::shared_ptr<ZyTexture> Solid(int size, RGBA8 colour) {
  // One colour per texel, size * size entries, uploaded row by row with a stride of size * 4
  // bytes.
  const std::vector<RGBA8> pixels(static_cast<size_t>(size) * size, colour);
  // The 2D binding is saved before the texture is made and restored after, so later binding checks
  // see only what the drawing under test left.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<ZyTexture>(GL_RGBA, size, size, GL_RGBA, GL_UNSIGNED_BYTE, size * 4, pixels.data(),
                                             GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

// Describes the whole texture as a record: content equals allocation, extents of 1 and render
// scales of 1, so the drawing maps texel for texel.
tagKavoTexture RecordOf(const ZyTexture& texture) {
  tagKavoTexture record{};
  record.name = texture.name;
  record.target = GL_TEXTURE_2D;
  record.internalFormat = GL_RGBA;
  record.allocatedWidth = record.contentWidth = texture.width;
  record.allocatedHeight = record.contentHeight = texture.height;
  record.extentU = record.extentV = 1.0f;
  record.renderScaleX = record.renderScaleY = 1.0f;
  return record;
}

// Starts from the default matrix, which the first test treats as identity, and changes only
// element 15, the homogeneous w.
Matrix Scaled15(float w) {
  Matrix m;
  m[15] = w;
  return m;
}

// Only upper bounds are tested because the read-back loop never produces negative coordinates.
bool Inside(int x, int y, int w, int h) { return x < w && y < h; }

TEST(TextureIntoDestinationTest, IdentityMatrixAndBackgroundTable) {
  using kavo::lumo::lib::IsIdentityMatrix;
  Matrix m;
  EXPECT_TRUE(IsIdentityMatrix(m));
  // Negative zero off the diagonal still compares equal to zero, so the matrix stays identity.
  m[4] = -0.0f;
  m[12] = -0.0f;
  EXPECT_TRUE(IsIdentityMatrix(m));
  // A diagonal element one ulp-scale short of 1 fails, so the comparison is exact, with no
  // tolerance.
  m[5] = 0.9999999f;
  EXPECT_FALSE(IsIdentityMatrix(m));
  // NaN compares unequal to everything, so it can never pass as identity.
  m[5] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(IsIdentityMatrix(m));
  EXPECT_FALSE(IsIdentityMatrix(Scaled15(2.0f)));

  // Programs 2 and 3 keep the colour, 3 with alpha 0; 12, 13 and 14 spread the red, green or blue
  // channel as a grey with alpha 0; 7 gives all zeros.
  const KavoColor c(0.2f, 0.5f, 0.8f, 1.0f);
  struct Case {
    int program;
    float r, g, b, a;
  } cases[] = {{2, 0.2f, 0.5f, 0.8f, 1.0f}, {3, 0.2f, 0.5f, 0.8f, 0.0f}, {12, 0.2f, 0.2f, 0.2f, 0.0f},
               {13, 0.5f, 0.5f, 0.5f, 0.0f}, {14, 0.8f, 0.8f, 0.8f, 0.0f}, {7, 0.0f, 0.0f, 0.0f, 0.0f}};
  for (const Case& k : cases) {
    const KavoColor f = kavo::lumo::lib::BackgroundColourForProgram(k.program, c);
    EXPECT_FLOAT_EQ(f.R(), k.r) << k.program;
    EXPECT_FLOAT_EQ(f.G(), k.g) << k.program;
    EXPECT_FLOAT_EQ(f.B(), k.b) << k.program;
    EXPECT_FLOAT_EQ(f.A(), k.a) << k.program;
  }
}

// Each test gets its own renderer, the shader state it owns and one framebuffer shared by all
// draws of the test; GL state is reset on both sides.
class TextureIntoDestinationDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pendrel::test::ResetGLState();
    auto& table = *state_->ProgramTable();
    table.SetEntry(7, table.At(3));  // a number without a background of its own
  }
  void TearDown() override { pendrel::test::ResetGLState(); }

  // Members initialise in declaration order, so state_ reads renderer_ only after renderer_
  // exists.
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = pendrel::test::MakeRendererWithGL();
  std::shared_ptr<kavo::lumo::lib::ShaderState> state_ = renderer_->ShaderStateRef();
  std::shared_ptr<zytl::gl::ZyFrameBuffer> fb_ = kavo::lumo::lib::MakeFrameBuffer();
};

TEST_F(TextureIntoDestinationDrawTest, EdgeCasesReadBackAndLeaveTheStateReset) {
  using namespace kavo::lumo::lib;
  // Fill and source colours of the cases; the expected bytes are these times 255, e.g. 0.5 gives
  // 128.
  const KavoColor transparent(0.0f, 0.0f, 0.0f, 0.0f);
  const KavoColor red(1.0f, 0.0f, 0.0f, 1.0f);
  const auto pattern = [](int x, int y) { return pendrel::test::BlockPattern(x, y); };

  struct Case {
    std::string name;
    bool blends;
    // Draws into `destination` (a 64 x 64 pattern texture) and `canvas` (a
    // canvas over it).
    std::function<void(const std::shared_ptr<ZyTexture>& destination, Canvas& canvas)> run;
    // The texel wanted at (x, y) in the read-back destination.
    std::function<RGBA8(int, int)> expected;
  };
  // Three 16 x 16 sources: half-covering, fully transparent and opaque.
  const auto half = Solid(16, kHalf);
  const auto clear = Solid(16, kClear);
  const auto opaque = Solid(16, {10, 200, 30, 255});
  const std::vector<Case> cases = {
      {"transparent background, program 3 replaces", false,
       [&](auto& d, Canvas&) { DrawTextureIntoTexture(false, 16, 16, d, *half, *fb_, *state_, 3, transparent, false); },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? kHalf : pattern(x, y); }},
      {"red background, program 2, transparent source leaves red", true,
       [&](auto& d, Canvas&) { DrawTextureIntoTexture(false, 16, 16, d, *clear, *fb_, *state_, 2, red, true); },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? RGBA8{255, 0, 0, 255} : pattern(x, y); }},
      {"red background, program 2, over it premultiplied", true,
       [&](auto& d, Canvas&) { DrawTextureIntoTexture(false, 16, 16, d, *half, *fb_, *state_, 2, red, false); },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? RGBA8{227, 50, 0, 255} : pattern(x, y); }},
      {"program 13 fills the green channel as grey", true,
       [&](auto& d, Canvas&) {
         // Program 13 takes the green 0.5 as grey: 0.5 * 255 rounds to 128 in each colour channel,
         // alpha 0.
         DrawTextureIntoTexture(false, 16, 16, d, *clear, *fb_, *state_, 13, KavoColor(0.2f, 0.5f, 0.8f, 1.0f), false);
       },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? RGBA8{128, 128, 128, 0} : pattern(x, y); }},
      {"program 7 fills transparent, blending follows the background", true,
       [&](auto& d, Canvas&) { DrawTextureIntoTexture(false, 16, 16, d, *clear, *fb_, *state_, 7, red, false); },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? kClear : pattern(x, y); }},
      {"linear flag reads the fill in linear light", true,
       [&](auto& d, Canvas&) {
         // With the linear flag a grey of 0.5 ends as 55, about 0.214 * 255, where the same fill
         // without it would give 128.
         DrawTextureIntoTexture(true, 16, 16, d, *clear, *fb_, *state_, 2, KavoColor(0.5f, 0.5f, 0.5f, 1.0f), false);
       },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? RGBA8{55, 55, 55, 255} : pattern(x, y); }},
      {"frame into canvas fills the whole texture at quality 0", false,
       [&](auto&, Canvas& c) {
         Canvas source(opaque);
         source.SetSize(16, 16, 2);
         // At quality 0 the canvas takes the source's 16-texel width and only that corner is
         // drawn, the rest of the texture is cleared.
         DrawFrameIntoCanvas(false, kDst, kDst, 0, c, source, *fb_, *state_, 3, transparent, false);
         EXPECT_EQ(c.PixelWidth(), 16u);
       },
       [&](int x, int y) { return Inside(x, y, 16, 16) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"frame into canvas over the whole texture replaces every texel", false,
       [&](auto&, Canvas& c) {
         Canvas source(opaque);
         source.SetSize(16, 16, 2);
         // At quality 2 the 16 x 16 source covers the whole 64 x 64 destination.
         DrawFrameIntoCanvas(false, kDst, kDst, 2, c, source, *fb_, *state_, 3, transparent, false);
       },
       [&](int, int) { return RGBA8{10, 200, 30, 255}; }},
      // The fill's transparent black through (1, source alpha) clears; the
      // source then keeps nothing of what the texture held.
      {"frame into canvas over the whole texture, with the caller's blending on, over its fill", false,
       [&](auto&, Canvas& c) {
         Canvas source(half);
         source.SetSize(16, 16, 2);
         // The caller's own blending must not leak into the draw: the result is plain kHalf, and
         // the blend state is put back here before the checks.
         glEnable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_SRC_ALPHA);
         DrawFrameIntoCanvas(false, kDst, kDst, 2, c, source, *fb_, *state_, 3, transparent, false);
         glDisable(GL_BLEND);
         glBlendFunc(GL_ONE, GL_ZERO);
       },
       [&](int, int) { return kHalf; }},
      {"plug-in quad at quality 1 is halved", false,
       [&](auto& d, Canvas&) {
         // A 40 x 20 quad at quality 1 covers 20 x 10 texels, half of each side.
         DrawPluginTextureIntoCanvas(false, kDst, kDst, 40, 20, 1, d, RecordOf(*opaque), *fb_, *state_, transparent,
                                     Matrix());
       },
       [&](int x, int y) { return Inside(x, y, 20, 10) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"plug-in quad, element 15 = 2 halves the corners", false,
       [&](auto& d, Canvas&) {
         // Dividing by w = 2 brings a 40 x 40 quad at quality 2 down to 20 x 20.
         DrawPluginTextureIntoCanvas(false, kDst, kDst, 40, 40, 2, d, RecordOf(*opaque), *fb_, *state_, transparent,
                                     Scaled15(2.0f));
       },
       [&](int x, int y) { return Inside(x, y, 20, 20) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"plug-in quad, w = 0 is not divided by", false,
       [&](auto& d, Canvas&) {
         // A w of negative zero is left undivided, so the quad keeps its 40 x 40.
         DrawPluginTextureIntoCanvas(false, kDst, kDst, 40, 40, 2, d, RecordOf(*opaque), *fb_, *state_, transparent,
                                     Scaled15(-0.0f));
       },
       [&](int x, int y) { return Inside(x, y, 40, 40) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"texture into canvas, identity", false,
       [&](auto&, Canvas& c) {
         DrawTextureIntoCanvas(false, kDst, kDst, 40, 40, 2, c, RecordOf(*opaque), *fb_, *state_, transparent,
                               Matrix());
       },
       [&](int x, int y) { return Inside(x, y, 40, 40) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"texture into canvas, element 15 = 2", false,
       [&](auto&, Canvas& c) {
         DrawTextureIntoCanvas(false, kDst, kDst, 40, 40, 2, c, RecordOf(*opaque), *fb_, *state_, transparent,
                               Scaled15(2.0f));
       },
       [&](int x, int y) { return Inside(x, y, 20, 20) ? RGBA8{10, 200, 30, 255} : kClear; }},
      {"plug-in record without a texture: the fill only", false,
       [&](auto& d, Canvas&) {
         // A record naming texture 0 draws only the fill over 32 x 32; the pattern outside stays.
         tagKavoTexture none = RecordOf(*opaque);
         none.name = 0;
         DrawPluginTextureIntoCanvas(false, 32, 32, 40, 40, 2, d, none, *fb_, *state_, transparent, Matrix());
       },
       [&](int x, int y) { return Inside(x, y, 32, 32) ? kClear : pattern(x, y); }},
      {"canvas record without a texture: the fill only", false,
       [&](auto&, Canvas& c) {
         tagKavoTexture none = RecordOf(*opaque);
         none.name = 0;
         // The canvas takes the 32 width of the call even though nothing is sampled; its fill
         // reads back as red with alpha 0.
         DrawTextureIntoCanvas(false, 32, 32, 40, 40, 2, c, none, *fb_, *state_, red, Matrix());
         EXPECT_EQ(c.Width(), 32u);
       },
       [&](int x, int y) { return Inside(x, y, 32, 32) ? RGBA8{255, 0, 0, 0} : pattern(x, y); }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh destination and canvas per case, so no case sees another's texels or state.
    auto destination = pendrel::test::MakePatternTexture(kDst, kDst);
    Canvas canvas(destination);
    // A non-zero clear colour and a known blend function before each run, so the checks below
    // prove the call reset them.
    glClearColor(0.3f, 0.3f, 0.3f, 0.3f);
    glBlendFunc(GL_ONE, GL_ZERO);
    c.run(destination, canvas);

    GLfloat clearColour[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    for (float v : clearColour) EXPECT_EQ(v, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint src = 0, dst = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    glGetIntegerv(GL_BLEND_DST_RGB, &dst);
    EXPECT_EQ(src, GL_ONE);
    // The `blends` flag selects the destination factor the call must leave: GL_ONE for blending
    // cases, GL_ZERO otherwise.
    EXPECT_EQ(dst, c.blends ? GL_ONE : GL_ZERO);
    EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
    EXPECT_FALSE(fb_->TextureAt(GL_COLOR_ATTACHMENT0));
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), 0u);
    EXPECT_FALSE(state_->CurrentProgram());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const auto pixels = pendrel::test::ReadTextureRGBA8(destination->name, kDst, kDst);
    for (int y = 0; y < kDst; ++y) {
      for (int x = 0; x < kDst; ++x) {
        const RGBA8 got = pixels[static_cast<size_t>(y) * kDst + x];
        const RGBA8 want = c.expected(x, y);
        bool near = true;
        // One step of tolerance per channel absorbs rounding in blending and conversion; 127.5 may
        // come back as 127 or 128.
        for (int i = 0; i < 4; ++i) near = near && std::abs(int(got[i]) - int(want[i])) <= 1;
        // ASSERT stops at the first wrong texel of a case so a bad case prints one line, not 4096.
        ASSERT_TRUE(near) << x << "," << y << " got " << int(got[0]) << " " << int(got[1]) << " " << int(got[2])
                          << " " << int(got[3]) << " want " << int(want[0]) << " " << int(want[1]) << " "
                          << int(want[2]) << " " << int(want[3]);
      }
    }
  }
}

// Program 35 is out of the table's range and program 1 is refused as a logic error; quality 4 is
// out of range for a canvas frame.
TEST_F(TextureIntoDestinationDrawTest, BadProgramsAreRefusedBeforeTheFirstStep) {
  auto destination = pendrel::test::MakePatternTexture(16, 16);
  auto source = Solid(16, kHalf);
  const KavoColor red(1.0f, 0.0f, 0.0f, 1.0f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_THROW(kavo::lumo::lib::DrawTextureIntoTexture(false, 16, 16, destination, *source, *fb_, *state_, 35, red,
                                                        false),
               std::out_of_range);
  EXPECT_THROW(kavo::lumo::lib::DrawTextureIntoTexture(false, 16, 16, destination, *source, *fb_, *state_, 1, red,
                                                        false),
               std::logic_error);
  Canvas canvas(destination);
  Canvas from(source);
  EXPECT_THROW(kavo::lumo::lib::DrawFrameIntoCanvas(false, 16, 16, 4, canvas, from, *fb_, *state_, 3, red, false),
               std::out_of_range);
  // After the throws nothing is bound or attached and the destination still holds its pattern, so
  // the refusal came before any drawing.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), 0u);
  EXPECT_FALSE(fb_->TextureAt(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(pendrel::test::ReadTextureRGBA8(destination->name, 16, 16), pendrel::test::PatternPixels(16, 16));
}

}  // namespace
