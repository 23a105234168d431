#pragma once
// Pixel-unpack buffer sized for one texture: map, fill, unmap, upload.
#include <cstdint>
#include <memory>

namespace zytl::gl {

class ZyTexture;

// Bytes of one pixel of `format` (GL_RGBA, GL_BGRA, GL_RGB, GL_BGR, GL_RED
// and the like) in `type` (GL_UNSIGNED_BYTE, GL_HALF_FLOAT, GL_FLOAT); 0 for
// anything else.
int32_t UnpackBytesPerPixel(int32_t format, uint32_t type);
// The GL_UNPACK_ROW_LENGTH (in pixels) that, with the alignment
// SetUnpackAlignment picks for `rowByteCount`, steps exactly `rowByteCount`
// bytes from row to row; -1 when no row length does.
int32_t UnpackRowLength(int32_t rowByteCount, int32_t bytesPerPixel);

class ZyPixelBufferWrite {
 public:
  // Only GL_FLOAT, GL_HALF_FLOAT and GL_UNSIGNED_BYTE textures get a buffer;
  // for any other type the name stays 0. The buffer holds the texture's
  // width x height x 4 channels of its pixel type, or `minimumBytes` when
  // that is more (rows with padding).
  explicit ZyPixelBufferWrite(const std::shared_ptr<ZyTexture>& texture, uint32_t minimumBytes = 0);
  ~ZyPixelBufferWrite();
  ZyPixelBufferWrite(const ZyPixelBufferWrite&) = delete;
  ZyPixelBufferWrite& operator=(const ZyPixelBufferWrite&) = delete;

  uint32_t Name() const { return name_; }
  uint32_t ByteSize() const;
  // Leaves the buffer bound to GL_PIXEL_UNPACK_BUFFER; the mapping is
  // checked unconditionally (ZyGLexception).
  void* Map();
  void Unmap();
  // The whole texture from offset 0, rows `rowByteCount` bytes apart in the
  // texture's pixel format and type (GL's own row stepping when no row
  // length expresses them); `format`, when not 0, in place of the texture's
  // pixel format (one of the same size per pixel).
  void UploadTo(const std::shared_ptr<ZyTexture>& texture, int32_t rowByteCount, uint32_t format = 0);

 private:
  uint32_t name_ = 0;
  uint32_t bytes_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t type_ = 0;
  int32_t channels_ = 4;
};

}  // namespace zytl::gl
