#pragma once
// Pictures in and out of GL textures. A QImage's rows run top-down, GL's
// bottom-up: GL itself puts each row in its place, one row per transfer, so
// no pass over the pixels runs on the CPU, no full-frame copy is made and no
// texture beyond the picture's own is needed. (A flipping draw would need a
// staging texture and, on llvmpipe, a shader compile that costs more than the
// whole transfer.)
#include <QImage>

#include <memory>

namespace zytl::gl {
class ZyTexture;
}

namespace pendrel::host {

class PictureTransfer {
 public:
  PictureTransfer();
  ~PictureTransfer();
  PictureTransfer(const PictureTransfer&) = delete;
  PictureTransfer& operator=(const PictureTransfer&) = delete;

  // The picture in a new texture of its size and `internalFormat` (GL_RGBA8,
  // GL_RGBA16F or GL_RGBA32F), GL's row order. `image` is Format_ARGB32 or
  // Format_RGB32, as ReadableFormat gives it.
  std::shared_ptr<zytl::gl::ZyTexture> Upload(const QImage& image, unsigned internalFormat = 0x8058 /* GL_RGBA8 */);

  // Reads the lower-left `into.size()` of `texture` into `into`
  // (Format_ARGB32, rows top-down), overwriting its pixels in place.
  void Read(const zytl::gl::ZyTexture& texture, QImage& into);

  // `image` as Upload takes it: unchanged when it is already 32-bit ARGB or
  // RGB, else converted to Format_ARGB32 (a null image when out of memory).
  static QImage ReadableFormat(QImage image);

 private:
  unsigned framebuffer_ = 0;
};

}  // namespace pendrel::host
