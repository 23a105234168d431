#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/Canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

float QualityFactor(int32_t quality) {
  static constexpr float kFactors[4] = {0.25f, 0.5f, 1.0f, 1.0f};
  if (quality < 0 || quality > 3) throw std::out_of_range("Quality index outside 0..3");
  return kFactors[quality];
}

Canvas::Canvas(std::shared_ptr<zytl::gl::ZyTexture> texture_) : texture(std::move(texture_)) {
  if (!texture) throw std::invalid_argument("A canvas needs a texture");
}

uint32_t Canvas::TextureName() const { return texture ? texture->name : 0; }

uint32_t Canvas::TextureTarget() const { return texture ? texture->target : GL_TEXTURE_2D; }

namespace {

// Texture size over picture size; a zero picture size gives an infinite
// ratio (the minimum passes over it). A texture record without storage gives
// 0 instead of NaN.
float FitRatio(float textureSize, uint32_t pictureSize) {
  if (pictureSize == 0) return std::numeric_limits<float>::infinity();
  return std::max(textureSize, 0.0f) / static_cast<float>(pictureSize);
}

// A side of the picture in pixels at `scale`: at least one pixel for a side
// that is there (a quarter of 1 rounds to 0) while the texture has room.
uint32_t PixelSide(float scale, uint32_t pictureSize, float textureSize) {
  // roundf rounds half away from zero: 100.5 -> 101.
  const uint32_t pixels = static_cast<uint32_t>(std::roundf(scale * static_cast<float>(pictureSize)));
  return pixels == 0 && pictureSize > 0 && textureSize >= 1.0f ? 1 : pixels;
}

float Extent(uint32_t pixels, float textureSize) {
  return textureSize > 0.0f ? static_cast<float>(pixels) / textureSize : 0.0f;
}

}  // namespace

void Canvas::SetSize(uint32_t width_, uint32_t height_, int32_t quality) {
  const float factor = QualityFactor(quality);
  if (!texture) throw std::logic_error("Canvas without a texture");
  const float tw = static_cast<float>(texture->width);
  const float th = static_cast<float>(texture->height);
  width = width_;
  height = height_;
  const float r = std::min(FitRatio(tw, width), FitRatio(th, height));
  // The quality's size when the texture holds it, else as much as fits: a
  // texture made for the reduced picture (the effect chain's back canvas)
  // must not reduce it a second time.
  scale = std::min(factor, r);
  pixelWidth = PixelSide(scale, width, tw);
  pixelHeight = PixelSide(scale, height, th);
  offsetX = 0.0f;
  offsetY = 0.0f;
  uExtent = Extent(pixelWidth, tw);
  vExtent = Extent(pixelHeight, th);
}

void Canvas::BindTexture() const {
  glBindTexture(texture->target, texture->name);
  GLCheckRuntimeErrors();
}

void Canvas::UnbindTexture() const {
  glBindTexture(texture->target, 0);
  GLCheckRuntimeErrors();
}

void Canvas::AssignTo(Canvas& other) const {
  if (&other == this) return;
  other.texture = texture;
  other.scale = scale;
  other.offsetX = offsetX;
  other.offsetY = offsetY;
  other.uExtent = uExtent;
  other.vExtent = vExtent;
  other.width = width;
  other.height = height;
  other.pixelWidth = pixelWidth;
  other.pixelHeight = pixelHeight;
}

void Canvas::SwapContents(Canvas& other) noexcept {
  using std::swap;
  swap(texture, other.texture);
  swap(scale, other.scale);
  swap(offsetX, other.offsetX);
  swap(offsetY, other.offsetY);
  swap(uExtent, other.uExtent);
  swap(vExtent, other.vExtent);
  swap(width, other.width);
  swap(height, other.height);
  swap(pixelWidth, other.pixelWidth);
  swap(pixelHeight, other.pixelHeight);
}

namespace {

// Clears both colour-0 attachments and unbinds both framebuffers; the draw
// side first, as the blit left them.
void EndCopy(zytl::gl::ZyFrameBuffer& drawFb, zytl::gl::ZyFrameBuffer& readFb) {
  drawFb.Detach(GL_COLOR_ATTACHMENT0);
  drawFb.Unbind();
  readFb.Detach(GL_COLOR_ATTACHMENT0);
  readFb.Unbind();
}

}  // namespace

void Canvas::CopyFromCanvas(const Canvas& source, zytl::gl::ZyFrameBuffer& drawFb, zytl::gl::ZyFrameBuffer& readFb,
                            int32_t quality) {
  if (!source.texture) throw std::invalid_argument("Canvas copy from a canvas without a texture");
  SetSize(source.width, source.height, quality);
  readFb.Bind(GL_READ_FRAMEBUFFER);
  readFb.AttachTexture(source.texture, GL_COLOR_ATTACHMENT0);
  drawFb.Bind(GL_DRAW_FRAMEBUFFER);
  drawFb.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  glBlitFramebuffer(0, 0, static_cast<GLint>(source.pixelWidth), static_cast<GLint>(source.pixelHeight), 0, 0,
                    static_cast<GLint>(pixelWidth), static_cast<GLint>(pixelHeight), GL_COLOR_BUFFER_BIT, GL_LINEAR);
  GLCheckRuntimeErrors();
  EndCopy(drawFb, readFb);
}

void Canvas::CopyFromRenderBuffer(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                                  zytl::gl::ZyFrameBuffer& drawFb, zytl::gl::ZyFrameBuffer& readFb, int32_t quality) {
  if (!renderBuffer) throw std::invalid_argument("Canvas copy from an empty render buffer");
  const int32_t rw = std::max(renderBuffer->width, 0);
  const int32_t rh = std::max(renderBuffer->height, 0);
  SetSize(static_cast<uint32_t>(rw), static_cast<uint32_t>(rh), quality);
  readFb.Bind(GL_READ_FRAMEBUFFER);
  readFb.AttachRenderBuffer(renderBuffer, GL_COLOR_ATTACHMENT0);
  drawFb.Bind(GL_DRAW_FRAMEBUFFER);
  drawFb.AttachTexture(texture, GL_COLOR_ATTACHMENT0);
  glBlitFramebuffer(0, 0, rw, rh, 0, 0, static_cast<GLint>(pixelWidth), static_cast<GLint>(pixelHeight),
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  GLCheckRuntimeErrors();
  EndCopy(drawFb, readFb);
}

}  // namespace kavo::lumo::lib
