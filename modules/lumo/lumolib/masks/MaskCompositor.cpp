/*
 * Draws one mask into the back canvas of a CanvasSurface in three passes. Composite first makes
 * sure both distance textures exist, and reuses the pooled interior, distance and depth-stencil
 * targets or reallocates them to fit the back canvas. It then runs DrawInterior (a stencil fill of
 * the outline into interiorCanvas), DrawDistanceBand (the feather band into distanceCanvas) and
 * Combine (one quad through the combine program, which reads both maps). Programs and distance
 * textures are made on first use and kept. On float formats Combine draws into a fresh pooled
 * canvas and hands the blend mode to the program; on other formats GL blending applies the mode.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/masks/MaskCompositor.h"

#include <iterator>
#include <stdexcept>
#include <utility>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/masks/MaskData.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using zytl::gl::PixelOrthoMatrix;

// Narrows GL's unsigned sizes to the signed ints that PixelOrthoMatrix and the path draws take.
int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

// Only these two formats make Composite create the extra prev canvas.
bool IsFloatFormat(uint32_t format) { return format == GL_RGBA16F || format == GL_RGBA32F; }

// Example: GL_RGBA16F is four 16-bit channels, which is 8 bytes. A format not listed counts 0, so
// it adds nothing to bytesInUse.
uint64_t BytesPerTexel(uint32_t format) {
  switch (format) {
    case GL_RGBA:
    case GL_DEPTH_COMPONENT32F: return 4;
    case GL_RGBA16F: return 8;
    case GL_RGBA32F: return 16;
    default: return 0;
  }
}

// The sizes are widened to 64 bits before multiplying. Example: 1920 x 1080 at GL_RGBA16F is
// 2,073,600 texels x 8 = 16,588,800 bytes.
uint64_t TextureBytes(const zytl::gl::ZyTexture& t) {
  return static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height) * BytesPerTexel(t.internalFormat);
}

// A sampled texture's own filter and wrap: pooled canvases go back to other
// draws, which must find them as they were made (a canvas that kept the
// mask's clamp-to-edge would fade its edges differently for whichever layer
// drew with it next).
struct SamplerParameters {
  // glGetTexParameteriv overwrites all four, so these defaults hold only in a record that no
  // SetTextureUnit call has filled.
  GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR, wrapS = GL_CLAMP, wrapT = GL_CLAMP;
};

// The texture's own parameters are read before they are overwritten. The returned record is what
// ResetTextureUnit needs to put them back.
SamplerParameters SetTextureUnit(GLenum unit, GLuint texture, GLint filter) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  SamplerParameters own;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &own.minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &own.magFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &own.wrapS);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &own.wrapT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glEnable(GL_TEXTURE_2D);
  GLCheckRuntimeErrors();
  return own;
}

// The parameters go back onto whatever texture is bound on unit, so this must run before anything
// else rebinds that unit. It then unbinds.
void ResetTextureUnit(GLenum unit, const SamplerParameters& own) {
  glActiveTexture(unit);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, own.minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, own.magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, own.wrapS);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, own.wrapT);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
}

// GL blending of a mask on an 8-bit target; the modes that set only the
// equation rely on the resting function (GL_ONE, GL_ONE).
void SetFixedFunctionBlend(int32_t mode) {
  glEnable(GL_BLEND);
  // Modes: 1 replaces, 2 adds, 3 subtracts the source from the target, 4 multiplies, 5 keeps the
  // maximum, 6 keeps the minimum. Mode 1 sets only the function, so it relies on the resting
  // equation, GL_FUNC_ADD.
  switch (mode) {
    case 1: glBlendFunc(GL_ONE, GL_ZERO); break;
    case 2: glBlendEquation(GL_FUNC_ADD); break;
    case 3: glBlendEquation(GL_FUNC_REVERSE_SUBTRACT); break;
    case 4: glBlendFunc(GL_DST_COLOR, GL_ZERO); break;
    case 5: glBlendEquation(GL_MAX); break;
    case 6: glBlendEquation(GL_MIN); break;
    default: break;  // adds, as the combine program does for unknown modes
  }
  GLCheckRuntimeErrors();
}

}  // namespace

MaskCompositor::MaskCompositor(std::shared_ptr<zytl::gl::ZyTexture> joinTexture,
                               std::shared_ptr<zytl::gl::ZyTexture> edgeTexture, ProgramMakers makers)
    : joinTexture_(std::move(joinTexture)), edgeTexture_(std::move(edgeTexture)), makers_(std::move(makers)) {
  // Textures are given ready-made. The makers stay empty, and Made never calls them because the
  // texture is already set.
  if (!joinTexture_ || !edgeTexture_) throw std::invalid_argument("MaskCompositor: distance textures missing");
  if (!makers_.interior || !makers_.combine || !makers_.scale)
    throw std::invalid_argument("MaskCompositor: program makers missing");
}

// Textures are made on first use through Made. Empty makers are refused here, so Made never calls
// an empty function.
MaskCompositor::MaskCompositor(TextureMaker joinTexture, TextureMaker edgeTexture, ProgramMakers makers)
    : joinMaker_(std::move(joinTexture)), edgeMaker_(std::move(edgeTexture)), makers_(std::move(makers)) {
  if (!joinMaker_ || !edgeMaker_) throw std::invalid_argument("MaskCompositor: distance textures missing");
  if (!makers_.interior || !makers_.combine || !makers_.scale)
    throw std::invalid_argument("MaskCompositor: program makers missing");
}

uint32_t MaskCompositor::Made(std::shared_ptr<zytl::gl::ZyTexture>& texture, const TextureMaker& maker) const {
  // Once a texture is made it is kept, and the maker is not called again.
  if (texture) return texture->Name();
  // Made in the middle of a frame: the upload must not read the caller's
  // unpack buffer or row settings, and the caller gets them back.
  static constexpr GLenum kUnpack[] = {GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                                       GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES};
  GLint saved[std::size(kUnpack)] = {};
  GLint bound = 0, unpackBuffer = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  for (size_t i = 0; i < std::size(kUnpack); ++i) glGetIntegerv(kUnpack[i], &saved[i]);
  // With no unpack buffer bound, an upload inside the maker reads from client memory and not from
  // an offset into the caller's buffer.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  for (GLenum name : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES})
    glPixelStorei(name, 0);
  const auto restore = [&] {
    for (size_t i = 0; i < std::size(kUnpack); ++i) glPixelStorei(kUnpack[i], saved[i]);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  };
  std::shared_ptr<zytl::gl::ZyTexture> made;
  // The caller's state is restored on both paths, and the rethrow passes on the maker's own
  // exception.
  try {
    made = maker();
  } catch (...) {
    restore();
    throw;
  }
  restore();
  // A null result throws and leaves texture null, so the next call tries the maker again.
  if (!made) throw std::runtime_error("MaskCompositor: a distance texture could not be made");
  texture = std::move(made);
  return texture->Name();
}

uint32_t MaskCompositor::JoinTexture() const { return Made(joinTexture_, joinMaker_); }
uint32_t MaskCompositor::EdgeTexture() const { return Made(edgeTexture_, edgeMaker_); }

const MaskCompositor::InteriorProgram& MaskCompositor::Interior() {
  // Program 0 counts as not yet made, so a maker that returns it is called again on the next use.
  if (!interior_.program) interior_ = makers_.interior();
  return interior_;
}

const MaskCompositor::CombineProgram& MaskCompositor::Combiner() {
  if (!combine_.program) combine_ = makers_.combine();
  return combine_;
}

const MaskCompositor::ScaleProgram& MaskCompositor::Scale() {
  if (!scale_.program) scale_ = makers_.scale();
  return scale_;
}

// Mode 0 gives fx = 1 and fy = 0, and inversion swaps them; mode 1 is the reverse. Any other mode
// gives 0.5 each, inverted or not.
void MaskCompositor::FeatherMultipliers(int32_t featherMode, bool inverted, float& fx, float& fy) {
  switch (featherMode) {
    case 0:
      fx = inverted ? 0.0f : 1.0f;
      fy = inverted ? 1.0f : 0.0f;
      return;
    case 1:
      fx = inverted ? 1.0f : 0.0f;
      fy = inverted ? 0.0f : 1.0f;
      return;
    default:  // 2, and modes this build does not know
      fx = 0.5f;
      fy = 0.5f;
      return;
  }
}

void MaskCompositor::AllocateTargets(int32_t width, int32_t height, uint32_t format, ResourcePool& pool) {
  // Zeroed first, so if an allocation below throws, the targets already let go are not still
  // counted.
  bytesInUse = 0;
  // Let go first: the pool may then hand the same memory back.
  interiorCanvas.reset();
  distanceCanvas.reset();
  depthStencil.reset();
  depthStencil = pool.GetRenderBuffer(width, height, GL_DEPTH24_STENCIL8, 0, SizeMode_ExactAtLeastMinimum);
  // A null render buffer from the pool is reported as a GL out-of-memory error.
  if (!depthStencil) zytl::gl::ThrowForGLErrorCode(GL_OUT_OF_MEMORY);
  interiorCanvas = MakePooledCanvas(&pool, width, height, format, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                                    GL_UNSIGNED_BYTE);
  // An 8-bit GL_RGBA target gets a GL_RGBA16F distance map; a float target keeps its own format.
  distanceCanvas = MakePooledCanvas(&pool, width, height, format == GL_RGBA ? GL_RGBA16F : format,
                                    SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE);
  // The total counts all three targets at the sizes the pool actually gave, which may be larger
  // than requested.
  bytesInUse = TextureBytes(*interiorCanvas->Texture()) + TextureBytes(*distanceCanvas->Texture()) +
               zytl::gl::ResourceByteSize(depthStencil->width, depthStencil->height, depthStencil->internalFormat,
                                          depthStencil->mode);
}

void MaskCompositor::Composite(const std::shared_ptr<MaskData>& mask,
                               const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, ShaderState& state,
                               CanvasSurface& surface, int32_t quality, ResourcePool& pool) {
  // Both the mask and its path are required; the passes dereference mask->path.
  if (!mask || !mask->path) throw std::invalid_argument("MaskCompositor: no mask to composite");
  // The destructor clears busy on every exit, a throw included.
  struct Busy {
    bool& flag;
    ~Busy() { flag = false; }
  } busyScope{busy};
  busy = true;
  // Made (the first time) before any state of the passes is set.
  JoinTexture();
  EdgeTexture();
  const Canvas& back = *surface.BackCanvas();
  const zytl::gl::ZyTexture& target = *back.Texture();
  const uint32_t format = target.internalFormat;
  // Targets are reused when they are at least as large as the back texture and have the same
  // format and type. Example: after a 1920 x 1080 frame, a 1280 x 720 frame reuses them and a 2560
  // x 1440 frame reallocates.
  const bool reuse = interiorCanvas && distanceCanvas && depthStencil &&
                     interiorCanvas->Texture()->width >= target.width &&
                     interiorCanvas->Texture()->height >= target.height &&
                     interiorCanvas->Texture()->internalFormat == format &&
                     interiorCanvas->Texture()->type == target.type;
  if (!reuse) AllocateTargets(target.width, target.height, format, pool);
  // The active picture must not be read while the mask targets are drawn.
  surface.ActiveCanvas()->UnbindTexture();
  GLCheckRuntimeErrors();

  CanvasPtr prev;
  if (IsFloatFormat(format))
    prev = MakePooledCanvas(&pool, target.width, target.height, format, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                            GL_UNSIGNED_BYTE);

  const uint32_t w = back.Width();
  const uint32_t h = back.Height();
  const int32_t backPixelW = I(back.PixelWidth());
  const int32_t backPixelH = I(back.PixelHeight());
  // Each canvas gets the back canvas's logical size w x h; its texture may be larger because of
  // the reuse rule.
  if (prev) prev->SetSize(w, h, quality);
  interiorCanvas->SetSize(w, h, quality);
  distanceCanvas->SetSize(w, h, quality);

  // The interior matrix maps logical w x h onto interiorCanvas's pixel size.
  DrawInterior(PixelOrthoMatrix(I(w), I(h), I(interiorCanvas->PixelWidth()), I(interiorCanvas->PixelHeight()), 1.0f),
               *mask, buffer, state, surface, quality);
  DrawDistanceBand(*mask, buffer, state, surface, quality);
  // Combine receives the back canvas's matrix and replaces it when a prev canvas exists.
  Combine(prev, PixelOrthoMatrix(I(w), I(h), backPixelW, backPixelH, 1.0f), *mask, state, surface, quality);

  // The active picture, unbound before the passes, goes back on unit 0.
  glActiveTexture(GL_TEXTURE0);
  surface.ActiveCanvas()->BindTexture();
  glFlush();
  GLCheckRuntimeErrors();
}

void MaskCompositor::DrawInterior(const Matrix4& matrix, const MaskData& mask,
                                  const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, ShaderState& state,
                                  CanvasSurface& surface, int32_t quality) {
  // Read before the attach, so that the back canvas's logical size can be put back on
  // interiorCanvas after the pass.
  const uint32_t w = surface.BackCanvas()->Width();
  const uint32_t h = surface.BackCanvas()->Height();
  zytl::gl::ZyFrameBuffer& fb = *surface.FrameBuffer();
  surface.AttachCanvas(interiorCanvas);
  // The same render buffer serves as depth and stencil for the interior fill.
  fb.AttachRenderBuffer(depthStencil, GL_DEPTH_ATTACHMENT);
  fb.AttachRenderBuffer(depthStencil, GL_STENCIL_ATTACHMENT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The stencil starts at zero, so the even-odd fill counts only crossings of this outline.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
  glDisable(GL_TEXTURE_2D);
  GLCheckRuntimeErrors();
  const InteriorProgram& program = Interior();
  state.UseProgram(program.program);
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, matrix.Data());
  GLCheckRuntimeErrors();
  const Canvas& interior = *surface.BackCanvas();
  // After the attach, BackCanvas is interiorCanvas, so the path fills at its logical size.
  mask.path->DrawInterior(I(interior.Width()), I(interior.Height()), buffer);
  state.Release();
  // Detached so that the depth-stencil target is not left on the surface's frame buffer for later
  // draws.
  fb.Detach(GL_DEPTH_ATTACHMENT);
  fb.Detach(GL_STENCIL_ATTACHMENT);
  surface.AttachCanvas(interiorCanvas);
  interiorCanvas->SetSize(w, h, quality);
}

void MaskCompositor::DrawDistanceBand(const MaskData& mask,
                                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                                      ShaderState& state, CanvasSurface& surface, int32_t quality) {
  const uint32_t w = surface.BackCanvas()->Width();
  const uint32_t h = surface.BackCanvas()->Height();
  surface.AttachCanvas(distanceCanvas);
  const Canvas& d = *surface.BackCanvas();
  // Filled, not blended over what the reused canvas held before.
  glDisable(GL_BLEND);
  // The whole texture, not only the logical area, starts at 1,1,1,1, so the band's minimum
  // blending keeps the smallest value drawn over it.
  DrawQuadWithProgram(0.0f, 0.0f, d.Texture()->width, d.Texture()->height, state, 1.0f, 1.0f, 1.0f, 1.0f);
  // On the target's own pixels, however large the (reused) map: the
  // combine pass reads no texel past them.
  const Matrix4 matrix = PixelOrthoMatrix(I(d.Width()), I(d.Height()), I(interiorCanvas->PixelWidth()),
                                          I(interiorCanvas->PixelHeight()), 1.0f);
  glEnable(GL_TEXTURE_2D);
  GLCheckRuntimeErrors();
  // Calling JoinTexture and EdgeTexture here only returns the names already made in Composite.
  mask.path->DrawFeatherBand(matrix, JoinTexture(), EdgeTexture(), buffer, state);
  surface.AttachCanvas(distanceCanvas);
  distanceCanvas->SetSize(w, h, quality);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  GLCheckRuntimeErrors();
}

void MaskCompositor::Combine(const CanvasPtr& prev, Matrix4 matrix, const MaskData& mask, ShaderState& state,
                             CanvasSurface& surface, int32_t quality) {
  if (prev) {
    // prev is cleared to zero over its whole texture, and the matrix is then rebuilt from prev's
    // own sizes.
    surface.AttachCanvas(prev);
    const Canvas& fresh = *surface.BackCanvas();
    DrawQuadWithProgram(0.0f, 0.0f, fresh.Texture()->width, fresh.Texture()->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
    matrix = PixelOrthoMatrix(I(fresh.Width()), I(fresh.Height()), I(fresh.PixelWidth()), I(fresh.PixelHeight()),
                              1.0f);
  }
  // The sign flips both expansion and invert. Example: expansion 4 on an inverted mask sends
  // expand = -4.
  const float sign = mask.inverted ? -1.0f : 1.0f;
  float fx = 0.0f;
  float fy = 0.0f;
  FeatherMultipliers(mask.featherMode, mask.inverted, fx, fy);

  const CombineProgram& program = Combiner();
  state.UseProgram(program.program);
  const zytl::gl::ZyTexture& interior = *interiorCanvas->Texture();
  const auto interiorExtent = interiorCanvas->TextureExtent();
  glUniformMatrix4fv(program.matrix, 1, GL_FALSE, matrix.Data());
  glUniform1i(program.interiorMap, 0);
  glUniform1i(program.distanceMap, 1);
  // textureMapDim holds the reciprocal size of the whole interior texture, e.g. 1/2048 for a
  // 2048-wide one; textureTopRight is the extent of the part in use.
  glUniform2f(program.textureMapDim, 1.0f / static_cast<float>(interior.width),
              1.0f / static_cast<float>(interior.height));
  glUniform2f(program.textureTopRight, interiorExtent[0], interiorExtent[1]);
  glUniform1f(program.opacity, mask.opacity);
  glUniform1f(program.expand, sign * mask.expansion);
  glUniform1f(program.maxExpand, mask.maxExpand);
  glUniform1f(program.blur, mask.feather);
  glUniform2f(program.featherMultipliers, fx, fy);
  glUniform1f(program.invert, sign);
  if (prev) {
    const auto prevExtent = prev->TextureExtent();
    glUniform1i(program.prevMap, 2);
    glUniform2f(program.prevTopRight, prevExtent[0], prevExtent[1]);
    glUniform1i(program.blendMode, mask.blendMode);
  } else {
    // Without prev, the program gets mode 0 and the blending is left to GL.
    glUniform1i(program.prevMap, 2);
    glUniform1i(program.blendMode, 0);
  }
  GLCheckRuntimeErrors();
  // Fixed-function blending is used only when there is no prev canvas.
  if (!prev) SetFixedFunctionBlend(mask.blendMode);

  // Interior texels are read unfiltered and distances are read filtered; both units clamp to the
  // edge during the draw.
  const SamplerParameters interiorOwn = SetTextureUnit(GL_TEXTURE0, interior.name, GL_NEAREST);
  const SamplerParameters distanceOwn = SetTextureUnit(GL_TEXTURE1, distanceCanvas->TextureName(), GL_LINEAR);
  SamplerParameters prevOwn;
  if (prev) prevOwn = SetTextureUnit(GL_TEXTURE2, prev->TextureName(), GL_LINEAR);

  const float W = static_cast<float>(surface.BackCanvas()->Width());
  const float H = static_cast<float>(surface.BackCanvas()->Height());
  // Four vertices of x, y, u, v, drawn as a triangle strip over W x H with texture coordinates
  // from 0 to 1.
  const float quad[] = {0.0f, 0.0f, 0.0f, 0.0f, W, 0.0f, 1.0f, 0.0f, 0.0f, H, 0.0f, 1.0f, W, H, 1.0f, 1.0f};
  zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);

  // Puts back the resting state (blend off, GL_FUNC_ADD, GL_ONE/GL_ONE) that SetFixedFunctionBlend
  // relies on for its equation-only modes.
  if (!prev) {
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    GLCheckRuntimeErrors();
  }
  state.Release();
  // Units are reset in the reverse order they were set, so unit 0 is the active one at the end.
  if (prev) ResetTextureUnit(GL_TEXTURE2, prevOwn);
  ResetTextureUnit(GL_TEXTURE1, distanceOwn);
  ResetTextureUnit(GL_TEXTURE0, interiorOwn);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  GLCheckRuntimeErrors();
  Canvas& target = *surface.BackCanvas();
  target.SetSize(target.Width(), target.Height(), quality);
}

}  // namespace kavo::lumo::lib
