#pragma once
// Pixel-unpack buffer sized for one texture: map, fill, unmap, upload.
#include <cstdint>
#include <memory>

namespace zytl::gl {

class ZyTexture;

class ZyPixelBufferWrite {
 public:
  // Only GL_FLOAT, GL_HALF_FLOAT and GL_UNSIGNED_BYTE textures get a buffer;
  // for any other type the name stays 0.
  explicit ZyPixelBufferWrite(const std::shared_ptr<ZyTexture>& texture);
  ~ZyPixelBufferWrite();
  ZyPixelBufferWrite(const ZyPixelBufferWrite&) = delete;
  ZyPixelBufferWrite& operator=(const ZyPixelBufferWrite&) = delete;

  uint32_t Name() const { return name_; }
  uint32_t ByteSize() const;
  // Leaves the buffer bound to GL_PIXEL_UNPACK_BUFFER; the mapping is
  // checked unconditionally (ZyGLexception).
  void* Map();
  void Unmap();
  void UploadTo(const std::shared_ptr<ZyTexture>& texture, int32_t rowByteCount);

 private:
  uint32_t name_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  uint32_t type_ = 0;
  int32_t channels_ = 4;
};

}  // namespace zytl::gl
