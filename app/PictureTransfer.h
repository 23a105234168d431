#pragma once
// Pictures in and out of GL textures. A QImage's rows run top-down, GL's
// bottom-up; the flip is a framebuffer blit on the GL side, so no pass over
// the pixels runs on the CPU and no full-frame copy is made there.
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

  // The picture in a new texture of its size, GL's row order. `image` is
  // Format_ARGB32 or Format_RGB32, as ReadableFormat gives it.
  std::shared_ptr<zytl::gl::ZyTexture> Upload(const QImage& image);

  // Reads the lower-left `into.size()` of `texture` into `into` (Format_ARGB32,
  // rows top-down), overwriting its pixels in place.
  void Read(const zytl::gl::ZyTexture& texture, QImage& into);

  // `image` as Upload takes it: unchanged when it is already 32-bit ARGB or
  // RGB, else converted to Format_ARGB32 (a null image when out of memory).
  static QImage ReadableFormat(QImage image);

 private:
  zytl::gl::ZyTexture& Staging(int width, int height);
  void FlipInto(const zytl::gl::ZyTexture& from, const zytl::gl::ZyTexture& to, int width, int height);

  // Reused for every transfer of one size: uploads land here before the
  // flip, read-backs are flipped into it before the read.
  std::shared_ptr<zytl::gl::ZyTexture> staging_;
  unsigned framebuffers_[2] = {0, 0};
};

}  // namespace pendrel::host
