/*
 * Draws a source (a canvas, a texture or a plugin tagKavoTexture) into a destination texture
 * through a framebuffer, using programs from the shader state's table. Each public routine checks
 * its programs, quality and destination first. Begin then binds the framebuffer and the source,
 * attaches the destination and fills it with a background colour. BeginBlend turns on
 * premultiplied blending for a background that is not transparent black, and the quad is drawn.
 * Finish unbinds the source, detaches, unbinds and leaves the clear colour transparent black.
 * Vertices are (x, y, u, v) strips built by Quad and, for plugin textures, moved by
 * TransformCorners.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "sdk/kavo/KavoRenderRecords.h"

namespace kavo::lumo::lib {

using kavo::project::KavoColor;
using zytl::gl::GLCheckRuntimeErrors;
using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

namespace {

constexpr int32_t kDestinationCopyProgram = 3;
constexpr int32_t kDestinationFlatColourProgram = 16;

// Clamps to INT32_MAX; for example 3000000000 becomes 2147483647, so a large unsigned size never
// wraps to a negative int.
int32_t DestinationInt(uint32_t value) {
  return static_cast<int32_t>(std::min<uint32_t>(value, std::numeric_limits<int32_t>::max()));
}

// Everything the routines refuse, checked before their first GL call.
void RequireDrawable(const ShaderState& state, int32_t program, int32_t quality) {
  // Program 16 is checked as well because Begin's fill draws with it through DrawQuadWithProgram.
  state.ProgramTable()->At(program);
  state.ProgramTable()->At(kDestinationFlatColourProgram);
  QualityFactor(quality);
}

void RequireTexture(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  if (!texture) throw std::invalid_argument("No destination texture");
}

// Steps 1 to 4: framebuffer bound, source bound, destination attached, fill.
// `coveredWhole`: the draw that follows writes every texel of the
// destination unblended when nothing acts on its fragments; the transparent
// fill under it is then never seen.
template <typename BindSource>
void Begin(zytl::gl::ZyFrameBuffer& frameBuffer, BindSource bindSource,
           const std::shared_ptr<zytl::gl::ZyTexture>& destination, bool linear, int32_t program,
           const KavoColor& background, int32_t fillWidth, int32_t fillHeight, ShaderState& state,
           bool coveredWhole = false) {
  // The framebuffer is bound before the attach, so the attach and the fill act on it.
  frameBuffer.Bind(GL_FRAMEBUFFER);
  bindSource();
  frameBuffer.AttachTexture(destination, GL_COLOR_ATTACHMENT0);
  // `!(a != b)` tests equality through operator!=. The fill is skipped only when the background is
  // transparent black, the draw covers the whole destination and no fragment operation acts.
  if (coveredWhole && !(background != KavoColor(0.0f, 0.0f, 0.0f, 0.0f)) && FragmentsWriteAsShaded()) return;
  // The fill colour depends on the program; for example, a background (0.2, 0.4, 0.6, 0.5) with
  // program 12 gives (0.2, 0.2, 0.2, 0), and with program 2 gives (0.2, 0.4, 0.6, 1).
  const KavoColor fill = BackgroundColourForProgram(program, background);
  DrawQuadWithProgram(0.0f, 0.0f, fillWidth, fillHeight, state, fill.R(linear), fill.G(linear), fill.B(linear),
                      fill.A());
}

// Step 7: the source goes over a background that is not transparent black
// as premultiplied colour.
bool BeginBlend(const KavoColor& background) {
  // Returns whether blending was turned on, so EndBlend undoes only what was set.
  if (!(background != KavoColor(0.0f, 0.0f, 0.0f, 0.0f))) return false;
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  GLCheckRuntimeErrors();
  return true;
}

void EndBlend(bool blended) {
  if (!blended) return;
  glDisable(GL_BLEND);
  // After a blended draw the blend function is left at (GL_ONE, GL_ONE).
  glBlendFunc(GL_ONE, GL_ONE);
  GLCheckRuntimeErrors();
}

// Steps 10 to 12.
void Finish(zytl::gl::ZyFrameBuffer& frameBuffer, uint32_t sourceTarget) {
  // Unbinds the source from its own target on the active unit.
  glBindTexture(sourceTarget, 0);
  GLCheckRuntimeErrors();
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.Unbind();
  // The clear colour is set to transparent black whatever it was before the routine.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GLCheckRuntimeErrors();
}

// Four (x, y, u, v) corners of a w x h quad, in strip order.
void Quad(float (&v)[16], float w, float h, const float (&uv)[8]) {
  // Corners run (0,0), (w,0), (0,h), (w,h). For example, w 4, h 2 with uv {0,0,1,0,0,1,1,1} gives
  // v = {0,0,0,0, 4,0,1,0, 0,2,0,1, 4,2,1,1}.
  const float xy[8] = {0.0f, 0.0f, w, 0.0f, 0.0f, h, w, h};
  for (int i = 0; i < 4; ++i) {
    v[i * 4 + 0] = xy[i * 2];
    v[i * 4 + 1] = xy[i * 2 + 1];
    v[i * 4 + 2] = uv[i * 2];
    v[i * 4 + 3] = uv[i * 2 + 1];
  }
}

// Corner positions through the matrix; a w of +0 or -0 is not divided by,
// so a degenerate matrix never makes infinite vertices.
void TransformCorners(float (&v)[16], const Matrix& m) {
  // The identity leaves the vertices bit for bit as they were.
  if (IsIdentityMatrix(m)) return;
  for (int i = 0; i < 4; ++i) {
    const float x = v[i * 4];
    const float y = v[i * 4 + 1];
    // The matrix is read column-major with z taken as 0: m[12] and m[13] translate, and m[15] is
    // the base of w.
    float tx = m[0] * x + m[4] * y + m[12];
    float ty = m[1] * x + m[5] * y + m[13];
    const float w = m[3] * x + m[7] * y + m[15];
    // For example, w 2 halves tx and ty, while w 0 leaves them undivided.
    if (w != 0.0f) {
      tx /= w;
      ty /= w;
    }
    v[i * 4] = tx;
    v[i * 4 + 1] = ty;
  }
}

// Step 8 of the texture-into-texture draws: the program is made current
// before the blend state is set.
void DrawOrtho(int32_t width, int32_t height, ShaderState& state, int32_t program, const float (&v)[16],
               uint32_t destinationTarget, const KavoColor& background, bool& blended) {
  const Matrix projection = zytl::gl::PixelOrthoMatrix(width, height, width, height, 1.0f);
  state.UseTableProgram(program, projection, 0, 0);
  blended = BeginBlend(background);
  // The destination's target is enabled as a capability only for the draw and disabled right after
  // it.
  glEnable(destinationTarget);
  GLCheckRuntimeErrors();
  zytl::gl::DrawTexturedArrays(v, 4, GL_TRIANGLE_STRIP);
  glDisable(destinationTarget);
  GLCheckRuntimeErrors();
  state.Release();
}

// A name of 0 unbinds GL_TEXTURE_2D; the callers then skip the draw and keep the fill.
void BindPluginTexture(const tagKavoTexture& texture) { glBindTexture(GL_TEXTURE_2D, texture.name); }

}  // namespace

// Only programs 2, 3, 12, 13 and 14 take their fill from the background; every other program fills
// transparent black.
KavoColor BackgroundColourForProgram(int32_t program, const KavoColor& c) {
  switch (program) {
    case 2:
      return KavoColor(c.R(), c.G(), c.B(), 1.0f);
    case 3:
      return KavoColor(c.R(), c.G(), c.B(), 0.0f);
    case 12:
      return KavoColor(c.R(), c.R(), c.R(), 0.0f);
    case 13:
      return KavoColor(c.G(), c.G(), c.G(), 0.0f);
    case 14:
      return KavoColor(c.B(), c.B(), c.B(), 0.0f);
    default:
      return KavoColor(0.0f, 0.0f, 0.0f, 0.0f);
  }
}

// Exact comparison: diagonal entries are those with k % 5 == 0 (0, 5, 10, 15) and must be 1, all
// others 0.
bool IsIdentityMatrix(const Matrix& m) {
  for (int k = 0; k < 16; ++k) {
    const float expected = (k % 5 == 0) ? 1.0f : 0.0f;
    if (!(m[k] == expected)) return false;  // NaN fails; -0.0 == 0.0
  }
  return true;
}

void DrawFrameIntoCanvas(bool linear, uint32_t width, uint32_t height, int32_t quality, Canvas& destination,
                         const Canvas& source, zytl::gl::ZyFrameBuffer& frameBuffer, ShaderState& state,
                         int32_t program, const KavoColor& background, bool marker) {
  // Every check runs before Begin, so a refusal leaves GL state untouched.
  RequireDrawable(state, program, quality);
  if (marker) state.ProgramTable()->At(kDestinationFlatColourProgram);
  RequireTexture(destination.texture);
  RequireTexture(source.texture);

  // The quad fills the canvas's pixels, the viewport: all of the texture
  // when they are its size.
  Canvas sized(destination.texture);
  sized.SetSize(width, height, quality);
  // For example, a 512x512 texture whose sized canvas comes to 512x512 pixels counts as covered;
  // one of 256x256 pixels does not, and the fill stays.
  const bool coveredWhole = sized.pixelWidth == static_cast<uint32_t>(destination.texture->width) &&
                            sized.pixelHeight == static_cast<uint32_t>(destination.texture->height);
  // The fill covers the whole destination texture, not only width x height.
  Begin(frameBuffer, [&] { source.BindTexture(); }, destination.texture, linear, program, background,
        destination.texture->width, destination.texture->height, state, coveredWhole);
  const float uE = source.uExtent;
  const float vE = source.vExtent;
  float v[16];
  // The corners at y 0 take v = vE and those at y = h take v = 0, so the source is flipped in v
  // and sampled only up to its extents.
  Quad(v, static_cast<float>(width), static_cast<float>(height), {0.0f, vE, uE, vE, 0.0f, 0.0f, uE, 0.0f});
  const bool blended = BeginBlend(background);
  // DrawCanvas releases the state before drawing, after blending is already on.
  ShaderPass::DrawCanvas(destination, v, 16, width, height, quality, state, program, marker);
  EndBlend(blended);
  Finish(frameBuffer, source.TextureTarget());
}

void DrawTextureIntoTexture(bool linear, uint32_t width, uint32_t height,
                            const std::shared_ptr<zytl::gl::ZyTexture>& destination,
                            const zytl::gl::ZyTexture& source, zytl::gl::ZyFrameBuffer& frameBuffer,
                            ShaderState& state, int32_t program, const KavoColor& background, bool flip) {
  // Quality 2 is checked as a fixed value because this routine takes no quality.
  RequireDrawable(state, program, 2);
  RequireTexture(destination);
  const int32_t w = DestinationInt(width);
  const int32_t h = DestinationInt(height);

  Begin(
      frameBuffer,
      [&] {
        glBindTexture(source.target, source.name);
        GLCheckRuntimeErrors();
      },
      destination, linear, program, background, w, h, state);
  float v[16];
  // With flip the top edge samples v 1 at y 0; without it the quad maps v 0 to y 0.
  if (flip) {
    Quad(v, static_cast<float>(w), static_cast<float>(h), {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f});
  } else {
    Quad(v, static_cast<float>(w), static_cast<float>(h), {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
  }
  bool blended = false;
  // DrawOrtho makes the program current before it turns on blending and reports whether it did.
  DrawOrtho(w, h, state, program, v, destination->target, background, blended);
  EndBlend(blended);
  Finish(frameBuffer, source.target);
}

void DrawPluginTextureIntoCanvas(bool linear, uint32_t width, uint32_t height, uint32_t quadWidth,
                                 uint32_t quadHeight, int32_t quality,
                                 const std::shared_ptr<zytl::gl::ZyTexture>& destination,
                                 const tagKavoTexture& texture, zytl::gl::ZyFrameBuffer& frameBuffer,
                                 ShaderState& state, const KavoColor& background, const Matrix& matrix) {
  RequireDrawable(state, kDestinationCopyProgram, quality);
  RequireTexture(destination);
  // The quad is scaled by the quality factor, not the viewport; for example, quadWidth 100 with a
  // factor of 0.5 draws 50 pixels wide.
  const float f = QualityFactor(quality);
  const int32_t w = DestinationInt(width);
  const int32_t h = DestinationInt(height);

  Begin(frameBuffer, [&] { BindPluginTexture(texture); }, destination, linear, kDestinationCopyProgram, background, w, h,
        state);
  // Without a texture there is nothing to sample: the fill is the picture.
  if (texture.name != 0) {
    const float u = texture.extentU;
    const float vv = texture.extentV;
    float v[16];
    Quad(v, static_cast<float>(quadWidth) * f, static_cast<float>(quadHeight) * f,
         {0.0f, vv, u, vv, 0.0f, 0.0f, u, 0.0f});
    // The matrix moves the already scaled corners.
    TransformCorners(v, matrix);
    bool blended = false;
    DrawOrtho(w, h, state, kDestinationCopyProgram, v, destination->target, background, blended);
    EndBlend(blended);
  }
  // The plugin texture was bound to GL_TEXTURE_2D, so that target is unbound.
  Finish(frameBuffer, GL_TEXTURE_2D);
}

void DrawTextureIntoCanvas(bool linear, uint32_t width, uint32_t height, uint32_t quadWidth, uint32_t quadHeight,
                           int32_t quality, Canvas& destination, const tagKavoTexture& texture,
                           zytl::gl::ZyFrameBuffer& frameBuffer, ShaderState& state, const KavoColor& background,
                           const Matrix& matrix) {
  RequireDrawable(state, kDestinationCopyProgram, quality);
  RequireTexture(destination.texture);

  // The fill is width x height, clamped, of the destination texture.
  Begin(frameBuffer, [&] { BindPluginTexture(texture); }, destination.texture, linear, kDestinationCopyProgram, background,
        DestinationInt(width), DestinationInt(height), state);
  if (texture.name != 0) {
    const float x = texture.contentOffsetX;
    const float y = texture.contentOffsetY;
    const float u = texture.extentU;
    const float vv = texture.extentV;
    float v[16];
    // Texture coordinates run from the content offset (x, y) to the extents (u, vv); for example,
    // offset (0.25, 0) with extents (1, 1) samples the right three quarters.
    Quad(v, static_cast<float>(quadWidth), static_cast<float>(quadHeight), {x, y, u, y, x, vv, u, vv});
    TransformCorners(v, matrix);
    const bool blended = BeginBlend(background);
    ShaderPass::DrawCanvas(destination, v, 16, width, height, quality, state, kDestinationCopyProgram, false);
    EndBlend(blended);
  } else {
    // With nothing to draw, the destination canvas is still sized to width x height at this
    // quality.
    destination.SetSize(width, height, quality);
  }
  Finish(frameBuffer, GL_TEXTURE_2D);
}

}  // namespace kavo::lumo::lib
