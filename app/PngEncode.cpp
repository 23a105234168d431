#include "app/PngEncode.h"

#include <QColorSpace>
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <string>

#include "app/OutputFile.h"

namespace pendrel::host {
namespace {

// The file's bytes go out in pieces of this size or more.
constexpr size_t kPiece = size_t{1} << 16;

struct Sink {
  int fd;
  std::string pending;
  int writeError = 0;

  bool Drain() {
    if (pending.empty()) return true;
    errno = 0;
    const bool written = WriteAll(fd, pending.data(), pending.size());
    if (!written) writeError = errno;
    pending.clear();
    return written;
  }
};

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  bool ok = true;
  try {
    sink->pending.append(reinterpret_cast<const char*>(data), length);
    if (sink->pending.size() >= kPiece) ok = sink->Drain();
  } catch (...) {  // nothing may leave through libpng's C frames
    ok = false;
  }
  if (!ok) png_error(png, nullptr);
}

void NoFlush(png_structp) {}

void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void IgnoreWarning(png_structp, png_const_charp) {}

// No object with a destructor lives in this frame: libpng leaves it by
// longjmp on an error.
bool Encode(png_structp png, png_infop info, const QImage& image, int level) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool alpha = image.format() == QImage::Format_ARGB32;
  png_set_compression_level(png, level);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                 static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  // 0xAARRGGBB words lie in memory as B, G, R, A on this machine.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(reinterpret_cast<const png_byte*>(image.constScanLine(y))));
  png_write_end(png, info);
  return true;
}

}  // namespace

bool CanEncodePng(const QImage& image) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the rows are handed to libpng as B, G, R, A bytes");
  return !image.isNull() && (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32) &&
         image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

bool WritePng(int fd, const QImage& image, int level) {
  Sink sink{fd, std::string()};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = 0;
    return false;
  }
  png_set_write_fn(png, &sink, Append, NoFlush);
  const bool encoded = Encode(png, info, image, level);
  png_destroy_write_struct(&png, &info);
  const bool written = encoded && sink.Drain();
  errno = sink.writeError;
  return written;
}

}  // namespace pendrel::host
