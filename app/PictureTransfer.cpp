#include <GL/glew.h>

#include "app/PictureTransfer.h"

#include <string>
#include <utility>

#include "app/JobError.h"
#include "foundation/gl/ZyTexture.h"

namespace pendrel::host {
namespace {

// QImage's 32-bit formats are 0xAARRGGBB words: B, G, R, A in memory here.
constexpr GLenum kFormat = GL_BGRA;
constexpr GLenum kType = GL_UNSIGNED_INT_8_8_8_8_REV;

void Check(const char* what) {
  if (glGetError() != GL_NO_ERROR) throw JobError(std::string("render: ") + what + " failed in GL", 1);
}

}  // namespace

PictureTransfer::PictureTransfer() { glGenFramebuffers(1, &framebuffer_); }

PictureTransfer::~PictureTransfer() { glDeleteFramebuffers(1, &framebuffer_); }

QImage PictureTransfer::ReadableFormat(QImage image) {
  if (image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32) return image;
  // PNG files with an alpha channel are mostly opaque throughout: their
  // words are premultiplied already, and a look at the alpha bytes costs
  // less than Qt's pass that writes every pixel.
  if (image.format() == QImage::Format_ARGB32 && !image.isNull()) {
    bool opaque = true;
    for (int y = 0; y < image.height() && opaque; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      QRgb all = 0xff000000u;
      for (int x = 0; x < image.width(); ++x) all &= row[x];
      opaque = (all & 0xff000000u) == 0xff000000u;
    }
    if (opaque && image.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied)) return image;
  }
  const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  return std::move(image).convertToFormat(format);
}

std::shared_ptr<zytl::gl::ZyTexture> PictureTransfer::Upload(const QImage& image, unsigned internalFormat) {
  const int width = image.width();
  const int height = image.height();
  auto texture = zytl::gl::ZyTexture::MakeShared(
      new zytl::gl::ZyTexture(internalFormat, width, height, kFormat, kType, 0, nullptr, GL_LINEAR));
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (int y = 0; y < height; ++y)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - y, width, 1, kFormat, kType, image.constScanLine(y));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  Check("uploading a picture");
  return texture;
}

void PictureTransfer::Read(const zytl::gl::ZyTexture& texture, QImage& into) {
  const int width = into.width();
  const int height = into.height();
  GLint previous = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int y = 0; y < height; ++y) glReadPixels(0, height - 1 - y, width, 1, kFormat, kType, into.scanLine(y));
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) throw JobError("render: the output texture cannot be attached to a framebuffer", 1);
  Check("reading the output texture");
}

}  // namespace pendrel::host
