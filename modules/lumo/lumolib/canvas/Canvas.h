#pragma once
// A view of one GL texture as a drawing target: the logical size of the
// picture, the part of the texture it really occupies (smaller at reduced
// quality, or when the texture is smaller than the picture) and the
// texture-coordinate extents of that part. Canvases are always handled
// through shared pointers, and the identity of the object matters: the
// surface exchanges contents between objects instead of reallocating.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace zytl::gl {
class ZyTexture;
class ZyFrameBuffer;
class ZyRenderBuffer;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class ShaderProgramTable;

// Quality index 0..3 -> 0.25, 0.5, 1, 1. Anything else throws
// std::out_of_range.
float QualityFactor(int32_t quality);
// What divides map sizes, image limits and decode resolutions: 4 for
// quality index 0, 2 for 1, else 1.
inline int32_t QualityDivisor(int32_t quality) { return quality == 0 ? 4 : quality == 1 ? 2 : 1; }

class Canvas {
 public:
  // `texture` must not be empty (std::invalid_argument). Starts with scale 1
  // and every other field 0: SetSize gives it its sizes.
  explicit Canvas(std::shared_ptr<zytl::gl::ZyTexture> texture);
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Fits a width x height picture into the texture at the quality's factor.
  // A texture smaller than the picture at that factor lowers the resolution
  // instead of cropping. Throws std::out_of_range for a quality outside 0..3
  // before anything changes.
  void SetSize(uint32_t width, uint32_t height, int32_t quality);

  uint32_t Width() const { return width; }
  uint32_t Height() const { return height; }
  uint32_t PixelWidth() const { return pixelWidth; }
  uint32_t PixelHeight() const { return pixelHeight; }
  // (uExtent, vExtent).
  std::array<float, 2> TextureExtent() const { return {uExtent, vExtent}; }

  const std::shared_ptr<zytl::gl::ZyTexture>& Texture() const { return texture; }
  uint32_t TextureName() const;
  uint32_t TextureTarget() const;

  // glBindTexture(target, name) / (target, 0) on the active unit.
  void BindTexture() const;
  void UnbindTexture() const;

  // `other` shares this texture and takes every other field.
  void AssignTo(Canvas& other) const;
  // Exchanges every field, the texture reference included.
  void SwapContents(Canvas& other) noexcept;

  // Sizes this canvas like `source` at `quality` and blits the source's
  // occupied part into this canvas's (GL_LINEAR). Both framebuffers end
  // unbound with colour attachment 0 empty.
  void CopyFromCanvas(const Canvas& source, zytl::gl::ZyFrameBuffer& drawFb, zytl::gl::ZyFrameBuffer& readFb,
                      int32_t quality);
  // The same with the whole render buffer as the source (a multisample
  // buffer is resolved; GL then needs equal sizes and formats).
  void CopyFromRenderBuffer(const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                            zytl::gl::ZyFrameBuffer& drawFb, zytl::gl::ZyFrameBuffer& readFb, int32_t quality);

  // Draws four vertices as a triangle strip into the attached target through
  // this canvas's sizes: the canvas is sized width x height at `quality`,
  // the viewport is its pixel size and the projection maps the logical size.
  // Programs 18 and 19 take (x, y, u, v, r, g, b, a) vertices (32 floats),
  // the others (x, y, u, v) (16 floats); fewer floats, a bad number or an
  // empty entry throw before anything changes. With `marker` a
  // half-transparent green 200 x 200 square (logical units) is blended into
  // the lower left corner. Ends with glUseProgram(0).
  void DrawWithProgram(const float* vertices, size_t floatCount, uint32_t width, uint32_t height, int32_t quality,
                       const ShaderProgramTable& table, int32_t program, bool marker);

  // Fields, in the order the renderer's records name them. Written by
  // SetSize (and the offsets by the passes that place a picture).
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  float scale = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float uExtent = 0.0f;
  float vExtent = 0.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t pixelWidth = 0;
  uint32_t pixelHeight = 0;
};

using CanvasPtr = std::shared_ptr<Canvas>;

}  // namespace kavo::lumo::lib
