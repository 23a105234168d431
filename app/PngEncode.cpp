#include "app/PngEncode.h"

#include <QColorSpace>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>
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

}  // namespace

int PngRowFilters(int level) {
  if (level <= 0) return PNG_FILTER_NONE;  // stored as it is: a filter changes nothing
  if (level >= 9) return PNG_ALL_FILTERS;
  return PNG_FILTER_UP;
}

namespace {

// Premultiplied R, G, B, A bytes to straight ones, each channel the nearest
// straight value (never above 255); transparent pixels become transparent
// black. False when the row is opaque throughout: `in` is then as written.
bool StraightRow(const uint8_t* in, uint8_t* out, int width) {
  uint32_t all = 0xffu;
  for (int x = 0; x < width; ++x) all &= in[x * 4 + 3];
  if (all == 0xffu) return false;
  for (int x = 0; x < width; ++x) {
    const uint8_t* p = in + x * 4;
    uint8_t* q = out + x * 4;
    const unsigned a = p[3];
    if (a == 255u) {
      std::memcpy(q, p, 4);
    } else if (a == 0u) {
      std::memset(q, 0, 4);
    } else {
      for (int c = 0; c < 3; ++c) q[c] = static_cast<uint8_t>(std::min(255u, (p[c] * 255u + a / 2u) / a));
      q[3] = static_cast<uint8_t>(a);
    }
  }
  return true;
}

// No object with a destructor lives in this frame: libpng leaves it by
// longjmp on an error. `scratch` holds a row for premultiplied pictures.
bool Encode(png_structp png, png_infop info, const QImage& image, int level, uint8_t* scratch) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool premultiplied = image.format() == QImage::Format_RGBA8888_Premultiplied;
  const bool alpha = premultiplied || image.format() == QImage::Format_ARGB32;
  png_set_compression_level(png, level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PngRowFilters(level));
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                 static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  if (premultiplied) {
    // Bytes in the file's order already; straight colour made row by row,
    // as the encoder takes them.
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const png_byte*>(image.constScanLine(y));
      png_write_row(png, StraightRow(row, scratch, image.width()) ? scratch : const_cast<png_bytep>(row));
    }
    png_write_end(png, info);
    return true;
  }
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
  return !image.isNull() &&
         (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32 ||
          image.format() == QImage::Format_RGBA8888_Premultiplied) &&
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
  std::vector<uint8_t> scratch;
  try {
    if (image.format() == QImage::Format_RGBA8888_Premultiplied) scratch.resize(static_cast<size_t>(image.width()) * 4);
  } catch (const std::bad_alloc&) {
    png_destroy_write_struct(&png, &info);
    errno = 0;
    return false;
  }
  png_set_write_fn(png, &sink, Append, NoFlush);
  const bool encoded = Encode(png, info, image, level, scratch.data());
  png_destroy_write_struct(&png, &info);
  const bool written = encoded && sink.Drain();
  errno = sink.writeError;
  return written;
}

}  // namespace pendrel::host
