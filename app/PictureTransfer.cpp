/*
 * Moves pictures between QImage and GL textures. ReadableFormat and DeepReadableFormat bring a
 * QImage into a layout that Upload takes, and Upload premultiplies straight-alpha pictures in
 * float. Read, ReadStraight and ReadStored fill a QImage through FromTexture, which attaches the
 * texture to the one framebuffer the object owns for its lifetime. FromTexture restores the
 * caller's read framebuffer and pack alignment. Rows are flipped in both directions, since
 * QImage's first line is the top and GL's first row is the bottom; ReadStored alone keeps GL's
 * order.
 */
#include <GL/glew.h>

#include "app/PictureTransfer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/JobError.h"
#include "foundation/gl/ZyTexture.h"

namespace pendrel::host {
namespace {

// QImage's 32-bit formats are 0xAARRGGBB words: B, G, R, A in memory here.
constexpr GLenum kFormat = GL_BGRA;
// With BGRA, this type packs each pixel as one 32-bit word with B in the low byte and A in the
// high byte, the same word as a QRgb.
constexpr GLenum kType = GL_UNSIGNED_INT_8_8_8_8_REV;

// Any error flag GL holds after the step is reported as that step failing.
void Check(const char* what) {
  if (glGetError() != GL_NO_ERROR) throw JobError(std::string("render: ") + what + " failed in GL", 1);
}

}  // namespace

PictureTransfer::PictureTransfer() { glGenFramebuffers(1, &framebuffer_); }

PictureTransfer::~PictureTransfer() { glDeleteFramebuffers(1, &framebuffer_); }

// Straight-alpha formats are the ones Upload multiplies by alpha itself.
bool PictureTransfer::IsStraight(const QImage& image) {
  return image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGBA64;
}

QImage PictureTransfer::DeepReadableFormat(QImage image) {
  if (image.isNull() || IsStraight(image) || image.format() == QImage::Format_RGB32) return image;
  // A picture without alpha becomes RGB32, whose words Upload can send as they are.
  if (!image.hasAlphaChannel()) return std::move(image).convertToFormat(QImage::Format_RGB32);
  // Sixteen-bit pictures keep their bits until the float texture takes them.
  const QImage::Format format = image.depth() > 32 ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
  return std::move(image).convertToFormat(format);
}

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
      // ANDing every word keeps 0xff in the alpha byte only if every pixel in the row is opaque,
      // and one row that is not ends the scan.
      for (int x = 0; x < image.width(); ++x) all &= row[x];
      opaque = (all & 0xff000000u) == 0xff000000u;
    }
    // An opaque straight pixel equals its premultiplied form, so relabelling the format costs no
    // pass over the pixels.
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
  // Example: a straight 8-bit pixel (255, 0, 0) with alpha 51 gives r = 1 and a = 0.2, so it is
  // uploaded as (0.2, 0, 0, 0.2).
  if (IsStraight(image)) {
    // Multiplied by alpha in float, a row at a time: rounding the product
    // to 8 bits first would lose most of the colour of faint pixels.
    std::vector<float> row(static_cast<size_t>(width) * 4);
    const bool wide = image.format() == QImage::Format_RGBA64;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        float r, g, b, a;
        if (wide) {
          const QRgba64 p = reinterpret_cast<const QRgba64*>(image.constScanLine(y))[x];
          r = p.red() / 65535.0f, g = p.green() / 65535.0f, b = p.blue() / 65535.0f, a = p.alpha() / 65535.0f;
        } else {
          const QRgb p = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
          r = qRed(p) / 255.0f, g = qGreen(p) / 255.0f, b = qBlue(p) / 255.0f, a = qAlpha(p) / 255.0f;
        }
        float* out = &row[static_cast<size_t>(x) * 4];
        out[0] = r * a, out[1] = g * a, out[2] = b * a, out[3] = a;
      }
      // QImage line y goes to texture row height-1-y, so the top of the picture lands at the top
      // of the texture.
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - y, width, 1, GL_RGBA, GL_FLOAT, row.data());
    }
  } else {
    for (int y = 0; y < height; ++y)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height - 1 - y, width, 1, kFormat, kType, image.constScanLine(y));
  }
  // The caller's texture binding is restored before Check, so even a failure leaves the binding as
  // it was.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  Check("uploading a picture");
  return texture;
}

void PictureTransfer::Read(const zytl::gl::ZyTexture& texture, QImage& into) { ReadRows(texture, into, false); }

void PictureTransfer::ReadStraight(const zytl::gl::ZyTexture& texture, QImage& into) {
  ReadRows(texture, into, true);
}

template <class Body>
void PictureTransfer::FromTexture(const zytl::gl::ZyTexture& texture, Body read) {
  GLint previous = 0, alignment = 4;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
  // read runs only on a complete framebuffer; the caller's binding is restored before an
  // incomplete one throws.
  const bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    read();
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) throw JobError("render: the output texture cannot be attached to a framebuffer", 1);
  Check("reading the output texture");
}

void PictureTransfer::ReadStored(const zytl::gl::ZyTexture& texture, QImage& into) {
  // glReadPixels below fills the whole buffer in one call, which requires rows packed with no
  // padding.
  if (into.format() != QImage::Format_RGBA8888_Premultiplied || into.bytesPerLine() != into.width() * 4)
    throw JobError("render: a stored-order read takes tight premultiplied RGBA rows", 1);
  FromTexture(texture, [&] {
    GLint packRowLength = 0, packSkipRows = 0, packSkipPixels = 0;
    glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength);
    glGetIntegerv(GL_PACK_SKIP_ROWS, &packSkipRows);
    glGetIntegerv(GL_PACK_SKIP_PIXELS, &packSkipPixels);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    // Row 0 of GL, the bottom, becomes the first line of into: the rows keep GL's stored order,
    // not a flipped one.
    glReadPixels(0, 0, into.width(), into.height(), GL_RGBA, GL_UNSIGNED_BYTE, into.bits());
    glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength);
    glPixelStorei(GL_PACK_SKIP_ROWS, packSkipRows);
    glPixelStorei(GL_PACK_SKIP_PIXELS, packSkipPixels);
  });
}

void PictureTransfer::ReadRows(const zytl::gl::ZyTexture& texture, QImage& into, bool straight) {
  const int width = into.width();
  const int height = into.height();
  FromTexture(texture, [&] {
    if (!straight) {
      // A premultiplied read copies the words as they are, flipping rows the same way Upload does.
      for (int y = 0; y < height; ++y) glReadPixels(0, height - 1 - y, width, 1, kFormat, kType, into.scanLine(y));
      return;
    }
    // Divided by alpha before the colour is rounded to 8 bits.
    std::vector<float> row(static_cast<size_t>(width) * 4);
    // level clamps to the range 0 to 1 and rounds to 0 to 255, so a negative value gives 0 and
    // anything above 1 gives 255.
    const auto level = [](float v) { return static_cast<int>(std::lround((v > 0.0f ? std::min(v, 1.0f) : 0.0f) * 255.0f)); };
    for (int y = 0; y < height; ++y) {
      glReadPixels(0, height - 1 - y, width, 1, GL_RGBA, GL_FLOAT, row.data());
      auto* out = reinterpret_cast<QRgb*>(into.scanLine(y));
      for (int x = 0; x < width; ++x) {
        const float* p = &row[static_cast<size_t>(x) * 4];
        const int alpha = level(p[3]);
        // Colour above its alpha (a plug-in may leave it) is clamped to white.
        const auto channel = [&](float c) { return level(c / p[3]); };
        // Example: (0.25, 0.1, 0, 0.5) gives alpha 128, red level(0.5) = 128 and green level(0.2)
        // = 51. When alpha rounds to 0, the division is skipped and the pixel is transparent
        // black.
        out[x] = alpha == 0 ? 0u : qRgba(channel(p[0]), channel(p[1]), channel(p[2]), alpha);
      }
    }
  });
}

}  // namespace pendrel::host
