#include <GL/glew.h>

#include "app/PictureTransfer.h"

#include "app/JobError.h"
#include "foundation/gl/ZyTexture.h"

namespace pendrel::host {
namespace {

// QImage's 32-bit formats are 0xAARRGGBB words: B, G, R, A in memory here.
constexpr GLenum kFormat = GL_BGRA;
constexpr GLenum kType = GL_UNSIGNED_INT_8_8_8_8_REV;

// The caller's framebuffer bindings, back however a transfer ends.
struct FramebufferScope {
  GLint read = 0, draw = 0;
  FramebufferScope() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  }
  ~FramebufferScope() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  }
};

void Check(const char* what) {
  if (glGetError() != GL_NO_ERROR) throw JobError(std::string("render: ") + what + " failed in GL", 1);
}

void Attach(GLenum binding, GLuint framebuffer, GLuint texture) {
  glBindFramebuffer(binding, framebuffer);
  glFramebufferTexture2D(binding, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  if (glCheckFramebufferStatus(binding) != GL_FRAMEBUFFER_COMPLETE)
    throw JobError("render: a picture's texture cannot be attached to a framebuffer", 1);
}

}  // namespace

PictureTransfer::PictureTransfer() { glGenFramebuffers(2, framebuffers_); }

PictureTransfer::~PictureTransfer() {
  staging_.reset();
  glDeleteFramebuffers(2, framebuffers_);
}

QImage PictureTransfer::ReadableFormat(QImage image) {
  if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32) return image;
  return image.convertToFormat(QImage::Format_ARGB32);
}

zytl::gl::ZyTexture& PictureTransfer::Staging(int width, int height) {
  if (!staging_ || staging_->Width() != width || staging_->Height() != height) {
    staging_.reset();
    staging_ = zytl::gl::ZyTexture::MakeShared(
        new zytl::gl::ZyTexture(GL_RGBA8, width, height, kFormat, kType, 0, nullptr, GL_NEAREST));
  }
  return *staging_;
}

// Rows of `from` land in `to` in the opposite order; the blit runs where GL
// draws.
void PictureTransfer::FlipInto(const zytl::gl::ZyTexture& from, const zytl::gl::ZyTexture& to, int width,
                               int height) {
  FramebufferScope scope;
  Attach(GL_READ_FRAMEBUFFER, framebuffers_[0], from.Name());
  Attach(GL_DRAW_FRAMEBUFFER, framebuffers_[1], to.Name());
  glBlitFramebuffer(0, 0, width, height, 0, height, width, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  Check("flipping a picture");
}

std::shared_ptr<zytl::gl::ZyTexture> PictureTransfer::Upload(const QImage& image) {
  const int width = image.width();
  const int height = image.height();
  zytl::gl::ZyTexture& staging = Staging(width, height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, staging.Name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, kFormat, kType, image.constBits());
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  Check("uploading a picture");
  auto texture = zytl::gl::ZyTexture::MakeShared(
      new zytl::gl::ZyTexture(GL_RGBA8, width, height, kFormat, kType, 0, nullptr, GL_LINEAR));
  FlipInto(staging, *texture, width, height);
  return texture;
}

void PictureTransfer::Read(const zytl::gl::ZyTexture& texture, QImage& into) {
  const int width = into.width();
  const int height = into.height();
  zytl::gl::ZyTexture& staging = Staging(width, height);
  FlipInto(texture, staging, width, height);
  FramebufferScope scope;
  Attach(GL_READ_FRAMEBUFFER, framebuffers_[0], staging.Name());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(into.bytesPerLine() / 4));
  glReadPixels(0, 0, width, height, kFormat, kType, into.bits());
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  Check("reading the output texture");
}

}  // namespace pendrel::host
