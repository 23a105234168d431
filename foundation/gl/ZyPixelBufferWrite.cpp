#include <GL/glew.h>

#include "foundation/gl/ZyPixelBufferWrite.h"

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {

ZyPixelBufferWrite::ZyPixelBufferWrite(const std::shared_ptr<ZyTexture>& texture)
    : width_(texture->width), height_(texture->height), type_(texture->type) {
  const uint32_t bytes = ByteSize();
  if (bytes == 0) return;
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
  glBufferData(GL_PIXEL_UNPACK_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
  undo.Dismiss();
}

ZyPixelBufferWrite::~ZyPixelBufferWrite() {
  if (name_ != 0) glDeleteBuffers(1, &name_);
}

uint32_t ZyPixelBufferWrite::ByteSize() const {
  uint32_t bytesPerChannel = 0;
  switch (type_) {
    case GL_FLOAT: bytesPerChannel = 4; break;
    case GL_HALF_FLOAT: bytesPerChannel = 2; break;
    case GL_UNSIGNED_BYTE: bytesPerChannel = 1; break;
    default: return 0;
  }
  return static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_) * static_cast<uint32_t>(channels_) *
         bytesPerChannel;
}

void* ZyPixelBufferWrite::Map() {
  DrainPendingGLErrors("pixel buffer mapping");
  void* data = nullptr;
  // A buffer left mapped could never be mapped again.
  ScopeExit undo([&data] {
    if (data != nullptr) glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  });
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
  GLCheckRuntimeErrors();
  data = glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
  ThrowGLError();
  undo.Dismiss();
  return data;
}

void ZyPixelBufferWrite::Unmap() {
  ScopeExit unbind([] { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); });
  glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
  GLCheckRuntimeErrors();
  unbind.Dismiss();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
}

void ZyPixelBufferWrite::UploadTo(const std::shared_ptr<ZyTexture>& texture, int32_t rowByteCount) {
  ScopeExit restore([] {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  });
  SetUnpackAlignment(rowByteCount);
  glBindTexture(GL_TEXTURE_2D, texture->name);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, name_);
  GLCheckRuntimeErrors();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture->width, texture->height, static_cast<GLenum>(texture->format),
                  texture->type, nullptr);
  GLCheckRuntimeErrors();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  GLCheckRuntimeErrors();
  glBindTexture(GL_TEXTURE_2D, 0);
  GLCheckRuntimeErrors();
  restore.Dismiss();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  GLCheckRuntimeErrors();
}

}  // namespace zytl::gl
