#include "app/PngEncode.h"

#include <QColorSpace>
#include <libdeflate.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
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
bool Encode(png_structp png, png_infop info, const QImage& image, int level, bool bottomUp, uint8_t* scratch) {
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
      const auto* row = reinterpret_cast<const png_byte*>(image.constScanLine(bottomUp ? image.height() - 1 - y : y));
      png_write_row(png, StraightRow(row, scratch, image.width()) ? scratch : const_cast<png_bytep>(row));
    }
    png_write_end(png, info);
    return true;
  }
  // 0xAARRGGBB words lie in memory as B, G, R, A on this machine.
  png_set_bgr(png);
  if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < image.height(); ++y)
    png_write_row(png, const_cast<png_bytep>(
                           reinterpret_cast<const png_byte*>(image.constScanLine(bottomUp ? image.height() - 1 - y : y))));
  png_write_end(png, info);
  return true;
}


// ---- Levels 1 to 8: the rows filtered whole, deflated by libdeflate --------
// libdeflate deflates a whole frame in under half zlib's time at the same
// level, into a file a few per cent smaller; it takes the picture at once,
// so the filtered rows are made in a buffer kept by each writing thread.

// A buffer of bytes left unset until written, so that a large one costs no
// pass of zeros and its pages are touched only as far as they are used.
struct Bytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;

  uint8_t* Reserve(size_t wanted) {
    if (wanted > size) {
      data.reset();
      size = 0;
      data.reset(new uint8_t[wanted]);
      size = wanted;
    }
    return data.get();
  }
};

struct DeflateScratch {
  Bytes rows, packed, lines;
  libdeflate_compressor* compressor = nullptr;
  int level = -1;

  ~DeflateScratch() { libdeflate_free_compressor(compressor); }

  libdeflate_compressor* Compressor(int wanted) {
    if (compressor && level == wanted) return compressor;
    libdeflate_free_compressor(compressor);
    compressor = libdeflate_alloc_compressor(wanted);
    level = compressor ? wanted : -1;
    return compressor;
  }
};

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// A whole chunk into `out`: length, type, data, CRC.
void AppendChunk(std::string& out, const char* type, const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  PutBigEndian(head, length);
  std::memcpy(head + 4, type, 4);
  out.append(reinterpret_cast<const char*>(head), 8);
  if (length > 0) out.append(reinterpret_cast<const char*>(data), length);
  uint8_t crc[4];
  // libdeflate_crc32 of no buffer starts a sum afresh rather than adding nothing.
  uint32_t sum = libdeflate_crc32(0, type, 4);
  if (length > 0) sum = libdeflate_crc32(sum, data, length);
  PutBigEndian(crc, sum);
  out.append(reinterpret_cast<const char*>(crc), 4);
}

// The picture's row `y` as the file holds it: straight R, G, B(, A) bytes.
const uint8_t* FileRow(const QImage& image, int y, uint8_t* line) {
  const int width = image.width();
  const uint8_t* in = image.constScanLine(y);
  switch (image.format()) {
    case QImage::Format_RGBA8888_Premultiplied:
      return StraightRow(in, line, width) ? line : in;
    case QImage::Format_ARGB32:  // B, G, R, A in memory
      for (int x = 0; x < width; ++x) {
        line[x * 4] = in[x * 4 + 2], line[x * 4 + 1] = in[x * 4 + 1];
        line[x * 4 + 2] = in[x * 4], line[x * 4 + 3] = in[x * 4 + 3];
      }
      return line;
    default:  // RGB32: B, G, R and a filler byte
      for (int x = 0; x < width; ++x)
        line[x * 3] = in[x * 4 + 2], line[x * 3 + 1] = in[x * 4 + 1], line[x * 3 + 2] = in[x * 4];
      return line;
  }
}

bool WriteDeflated(int fd, const QImage& image, int level, bool bottomUp) {
  thread_local DeflateScratch scratch;
  const int width = image.width(), height = image.height();
  const bool alpha = image.format() != QImage::Format_RGB32;
  const size_t channels = alpha ? 4 : 3;
  const size_t stride = 1 + static_cast<size_t>(width) * channels;
  const size_t size = stride * static_cast<size_t>(height);
  libdeflate_compressor* compressor = scratch.Compressor(level);
  if (!compressor) throw std::bad_alloc();
  uint8_t* rows = scratch.rows.Reserve(size);
  // Two lines turn about: the row being filtered and the one above it.
  uint8_t* lines = scratch.lines.Reserve(4 * static_cast<size_t>(width) * 2);
  // A picture of one row has none above it: stored unfiltered, as libpng
  // leaves it; the first row of others takes Up over a row of zeros.
  const uint8_t filter = height > 1 ? 2 : 0;
  const uint8_t* above = nullptr;
  for (int y = 0; y < height; ++y) {
    uint8_t* line = lines + (y & 1) * 4 * static_cast<size_t>(width);
    const uint8_t* row = FileRow(image, bottomUp ? height - 1 - y : y, line);
    uint8_t* out = rows + stride * static_cast<size_t>(y);
    out[0] = filter;
    const size_t n = stride - 1;
    if (above) {
      for (size_t i = 0; i < n; ++i) out[1 + i] = static_cast<uint8_t>(row[i] - above[i]);
    } else {
      std::memcpy(out + 1, row, n);
    }
    // A row read from the picture itself stays put; one converted into a
    // line is overwritten two rows on, after it has served as the row above.
    above = row;
  }
  const size_t bound = libdeflate_zlib_compress_bound(compressor, size);
  uint8_t* packed = scratch.packed.Reserve(bound);
  const size_t packedSize = libdeflate_zlib_compress(compressor, rows, size, packed, bound);
  if (packedSize == 0) throw std::bad_alloc();

  std::string head("\x89PNG\r\n\x1a\n", 8);
  uint8_t header[13];
  PutBigEndian(header, static_cast<uint32_t>(width));
  PutBigEndian(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;
  header[9] = alpha ? 6 : 2;
  header[10] = header[11] = header[12] = 0;
  AppendChunk(head, "IHDR", header, sizeof header);
  if (image.dotsPerMeterX() > 0 || image.dotsPerMeterY() > 0) {
    uint8_t resolution[9];
    PutBigEndian(resolution, static_cast<uint32_t>(std::max(0, image.dotsPerMeterX())));
    PutBigEndian(resolution + 4, static_cast<uint32_t>(std::max(0, image.dotsPerMeterY())));
    resolution[8] = 1;  // per metre
    AppendChunk(head, "pHYs", resolution, sizeof resolution);
  }
  errno = 0;
  if (!WriteAll(fd, head.data(), head.size())) return false;
  // The image data in chunks of at most a mebibyte, each written whole.
  constexpr size_t kChunk = size_t{1} << 20;
  std::string piece;
  for (size_t at = 0; at < packedSize; at += kChunk) {
    const auto length = static_cast<uint32_t>(std::min(kChunk, packedSize - at));
    piece.clear();
    AppendChunk(piece, "IDAT", packed + at, length);
    if (!WriteAll(fd, piece.data(), piece.size())) return false;
  }
  piece.clear();
  AppendChunk(piece, "IEND", nullptr, 0);
  return WriteAll(fd, piece.data(), piece.size());
}

}  // namespace

bool CanEncodePng(const QImage& image) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the rows are handed to libpng as B, G, R, A bytes");
  return !image.isNull() &&
         (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32 ||
          image.format() == QImage::Format_RGBA8888_Premultiplied) &&
         image.textKeys().isEmpty() && !image.colorSpace().isValid();
}

bool WritePng(int fd, const QImage& image, int level, bool bottomUp) {
  if (level >= 1 && level <= 8) {
    try {
      return WriteDeflated(fd, image, level, bottomUp);
    } catch (const std::bad_alloc&) {
      errno = 0;
      return false;
    }
  }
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
  const bool encoded = Encode(png, info, image, level, bottomUp, scratch.data());
  png_destroy_write_struct(&png, &info);
  const bool written = encoded && sink.Drain();
  errno = sink.writeError;
  return written;
}

}  // namespace pendrel::host
