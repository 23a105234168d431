/*
 * Manages a pixel-unpack buffer that a caller maps, fills with pixel rows and unmaps, before
 * UploadTo copies it into a 2D texture. The free helpers turn the caller's row stride into a GL
 * row length, so that padded rows upload without shearing. Map leaves the buffer bound until
 * Unmap. The other methods unbind it before they return, and UploadTo also resets unpack alignment
 * and row length to 4 and 0, on success or throw.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyPixelBufferWrite.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {

namespace {

// Unknown types give 0, which the constructor takes as "no buffer" and which makes
// UnpackBytesPerPixel return 0.
uint32_t BytesPerChannel(uint32_t type) {
  switch (type) {
    case GL_FLOAT: return 4;
    case GL_HALF_FLOAT: return 2;
    case GL_UNSIGNED_BYTE: return 1;
    default: return 0;
  }
}

}  // namespace

int32_t UnpackBytesPerPixel(int32_t format, uint32_t type) {
  int32_t channels = 0;
  switch (format) {
    case GL_RGBA: case GL_BGRA: channels = 4; break;
    case GL_RGB: case GL_BGR: channels = 3; break;
    case GL_RG: channels = 2; break;
    case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE: channels = 1; break;
    case GL_LUMINANCE_ALPHA: channels = 2; break;
    default: return 0;
  }
  // For example, GL_RGB with GL_HALF_FLOAT gives 3 x 2 = 6 bytes, and a known format with an
  // unknown type gives 0.
  return channels * static_cast<int32_t>(BytesPerChannel(type));
}

int32_t UnpackRowLength(int32_t rowByteCount, int32_t bytesPerPixel) {
  if (rowByteCount <= 0 || bytesPerPixel <= 0) return -1;
  // Picks the largest of 8, 4, 2 and 1 that divides the stride, the choice the header attributes
  // to SetUnpackAlignment.
  int32_t alignment = 1;
  if (rowByteCount % 8 == 0) alignment = 8;
  else if (rowByteCount % 4 == 0) alignment = 4;
  else if (rowByteCount % 2 == 0) alignment = 2;
  const int32_t length = rowByteCount / bytesPerPixel;
  if (length <= 0) return -1;
  // GL steps rows by the row's bytes rounded up to the alignment.
  const int64_t stepped = (static_cast<int64_t>(length) * bytesPerPixel + alignment - 1) / alignment * alignment;
  // With stride 1000 and 3 bytes per pixel: alignment 8, length 333, and 999 bytes round up to
  // 1000, so 333 is returned. With stride 1010: alignment 2, length 336, and 1008 stays 1008, so
  // -1 is returned.
  return stepped == rowByteCount ? length : -1;
}

ZyPixelBufferWrite::ZyPixelBufferWrite(const std::shared_ptr<ZyTexture>& texture, uint32_t minimumBytes)
    : width_(texture->width), height_(texture->height), type_(texture->type) {
  // With an unsupported type, name_ and bytes_ stay 0, so ByteSize reports 0.
  if (BytesPerChannel(type_) == 0) return;
  // channels_ is always 4, so a 640 x 480 GL_HALF_FLOAT texture gives 640*480*4*2 = 2457600 bytes,
  // computed in 32-bit unsigned arithmetic.
  bytes_ = static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_) * static_cast<uint32_t>(channels_) *
           BytesPerChannel(type_);
  if (minimumBytes > bytes_) bytes_ = minimumBytes;
  const uint32_t bytes = bytes_;
  // No destructor runs for a constructor that throws; a buffer left bound
  // would turn later pixel uploads into offsets into it.
  ScopeExit undo([this] {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    if (name_ != 0) glDeleteBuffers(1, &name_);
    name_ = 0;
  });
  glGenBuffers(1, &name_);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
  GLCheckRuntimeErrors();
  // Only storage is allocated here; the caller fills it through Map.
  glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
  undo.Dismiss();
}

ZyPixelBufferWrite::~ZyPixelBufferWrite() {
  if (name_ != 0) glDeleteBuffers(1, &name_);
}

uint32_t ZyPixelBufferWrite::ByteSize() const { return name_ != 0 ? bytes_ : 0; }

void* ZyPixelBufferWrite::Map() {
  DrainPendingGLErrors("pixel buffer mapping");
  void* data = nullptr;
  // A buffer left mapped could never be mapped again.
  ScopeExit undo([&data] {
    // Unmaps only when the map returned a pointer and the check after it threw.
    if (data != nullptr) glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  });
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
  GLCheckRuntimeErrors();
  // GL_WRITE_ONLY means the returned pointer is for writing only.
  data = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
  ThrowGLError();
  undo.Dismiss();
  return data;
}

void ZyPixelBufferWrite::Unmap() {
  // If the unmap check throws, the buffer is still unbound; on success the unbind below is checked
  // in its turn.
  ScopeExit unbind([] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); });
  glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  GLCheckRuntimeErrors();
  unbind.Dismiss();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
}

void ZyPixelBufferWrite::UploadTo(const std::shared_ptr<ZyTexture>& texture, int32_t rowByteCount, uint32_t format) {
  // A format of 0 means the texture's own pixel format.
  const GLenum pixelFormat = static_cast<GLenum>(format != 0 ? format : texture->format);
  ScopeExit restore([] {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  });
  SetUnpackAlignment(rowByteCount);
  // Decoders pad their rows: without the row length GL would step by the
  // texture's width and shear the picture.
  const int32_t rowLength = UnpackRowLength(rowByteCount, UnpackBytesPerPixel(pixelFormat, texture->type));
  // When no row length fits, 0 lets GL step rows by the upload width under the alignment chosen
  // above.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength > 0 ? rowLength : 0);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_2D, texture->name);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
  GLCheckRuntimeErrors();
  // With a buffer bound to GL_PIXEL_UNPACK_BUFFER, the null pointer is read as offset 0 into that
  // buffer.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, pixelFormat, texture->type, nullptr);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
  restore.Dismiss();
  // The defaults are reset after restore is dismissed, so that an error here is reported instead
  // of being passed over.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLCheckRuntimeErrors();
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  GLCheckRuntimeErrors();
}

}  // namespace zytl::gl
