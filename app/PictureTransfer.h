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
  // GL_RGBA16F or GL_RGBA32F), GL's row order, premultiplied as every
  // texture of the engine is. `image` is Format_ARGB32_Premultiplied or
  // Format_RGB32, as ReadableFormat gives it, whose words go as they are;
  // or, for a deep texture, straight Format_ARGB32 or Format_RGBA64, as
  // DeepReadableFormat gives it, multiplied by alpha in float.
  std::shared_ptr<zytl::gl::ZyTexture> Upload(const QImage& image, unsigned internalFormat = 0x8058 /* GL_RGBA8 */);

  // Reads the lower-left `into.size()` of `texture` into `into` (any 32-bit
  // 0xAARRGGBB format, rows top-down), overwriting its pixels in place; the
  // words are the texture's, premultiplied.
  void Read(const zytl::gl::ZyTexture& texture, QImage& into);

  // Reads the lower-left `into.size()` of `texture` in one transfer, row 0
  // of the texture into the first row of `into` (Format_RGBA8888_Premultiplied,
  // as the texture's bytes lie): a canvas keeps a frame top row first, so the
  // rows come out in a file's order with no pass over them on the CPU.
  void ReadStored(const zytl::gl::ZyTexture& texture, QImage& into);

  // As Read, but `into` (Format_ARGB32) gets straight colour: each pixel is
  // read in float and divided by its alpha before it is rounded to 8 bits,
  // so that a deep texture's faint pixels keep their colour. Fully
  // transparent pixels become transparent black.
  void ReadStraight(const zytl::gl::ZyTexture& texture, QImage& into);

  // `image` as Upload takes it: pictures with alpha premultiplied
  // (Format_ARGB32_Premultiplied), opaque ones as Format_RGB32, converted in
  // place where Qt can (a null image when out of memory).
  static QImage ReadableFormat(QImage image);

  // `image` as Upload takes it for a deep texture: pictures with alpha
  // straight (Format_RGBA64 when they have more than 8 bits, else
  // Format_ARGB32), opaque ones as Format_RGB32 (a null image when out of
  // memory).
  static QImage DeepReadableFormat(QImage image);

 private:
  static bool IsStraight(const QImage& image);
  void ReadRows(const zytl::gl::ZyTexture& texture, QImage& into, bool straight);
  // Binds `texture` for reading, runs `read`, and puts the binding back.
  template <class Body>
  void FromTexture(const zytl::gl::ZyTexture& texture, Body read);

  unsigned framebuffer_ = 0;
};

}  // namespace pendrel::host
