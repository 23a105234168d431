#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"

namespace kavo::lumo::lib {

namespace {

// One row of 8-bit BGRA pixels as RGBA.
void ExchangeRedAndBlue(const uint8_t* from, uint8_t* to, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    uint32_t p = 0;
    std::memcpy(&p, from + 4 * static_cast<size_t>(x), 4);
    p = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    std::memcpy(to + 4 * static_cast<size_t>(x), &p, 4);
  }
}

}  // namespace

std::shared_ptr<NamedResourceCache> Renderer::GetNamedResourceCache() const {
  if (!resourceManager_) return nullptr;
  return std::dynamic_pointer_cast<NamedResourceCache>(resourceManager_->OwnCache());
}

const std::shared_ptr<zytl::gl::ZyPixelBufferWrite>& Renderer::EnsureUploadBuffer(
    const std::shared_ptr<zytl::gl::ZyTexture>& texture, int64_t byteCount) {
  // Sized by the data uploaded (its pixel type, its rows), as the buffer
  // sizes itself: a rule of the texture's internal format would ask 8-bit
  // frames into a float texture for more than the buffer ever holds and
  // make a new one at every upload.
  const int64_t perType = static_cast<int64_t>(texture->width) * texture->height *
                          zytl::gl::UnpackBytesPerPixel(GL_RGBA, texture->type);
  const int64_t wanted = std::max(byteCount, perType);
  if (!uploadBuffer_ || static_cast<int64_t>(uploadBuffer_->ByteSize()) < wanted) {
    if (wanted > std::numeric_limits<uint32_t>::max()) throw std::length_error("Upload larger than 4 GiB");
    uploadBuffer_.reset();
    uploadBuffer_ = std::make_shared<zytl::gl::ZyPixelBufferWrite>(texture, static_cast<uint32_t>(wanted));
  }
  return uploadBuffer_;
}

bool Renderer::UploadThroughBuffer(const std::shared_ptr<zytl::gl::ZyTexture>& texture, const uint8_t* pixels,
                                   int64_t rowBytes) {
  if (!texture || !pixels) return false;
  const int32_t pixelBytes = zytl::gl::UnpackBytesPerPixel(texture->format, texture->type);
  const int64_t tight = static_cast<int64_t>(texture->width) * pixelBytes;
  if (pixelBytes == 0 || rowBytes < tight || rowBytes > std::numeric_limits<int32_t>::max()) return false;
  const int64_t rows = texture->height;
  // 8-bit BGRA pixels go into RGBA storage: red and blue are exchanged here,
  // as the rows are copied into the buffer anyway, rather than by the driver
  // in a conversion pass of its own.
  const bool exchange = texture->format == GL_BGRA && texture->type == GL_UNSIGNED_BYTE;
  const bool stepped = !exchange && zytl::gl::UnpackRowLength(static_cast<int32_t>(rowBytes), pixelBytes) > 0;
  const int64_t uploadRowBytes = stepped ? rowBytes : tight;
  const int64_t bytes = uploadRowBytes * rows;
  const auto& buffer = EnsureUploadBuffer(texture, bytes);
  if (static_cast<int64_t>(buffer->ByteSize()) < bytes) return false;
  auto* mapped = static_cast<uint8_t*>(buffer->Map());
  if (exchange) {
    for (int64_t y = 0; y < rows; ++y) ExchangeRedAndBlue(pixels + y * rowBytes, mapped + y * tight, texture->width);
  } else if (stepped) {
    std::memcpy(mapped, pixels, static_cast<size_t>(bytes));
  } else {
    for (int64_t y = 0; y < rows; ++y)
      std::memcpy(mapped + y * tight, pixels + y * rowBytes, static_cast<size_t>(tight));
  }
  buffer->Unmap();
  buffer->UploadTo(texture, static_cast<int32_t>(uploadRowBytes), exchange ? GL_RGBA : 0);
  return true;
}

}  // namespace kavo::lumo::lib
