// The example host's PNG writer: the file Qt's own writer makes of the same
// picture, byte for byte but for the rows' filters (one cheap filter below
// the smallest level), and a failed write said as one.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageWriter>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/PngEncode.h"

namespace pendrel::host {
namespace {

// Smooth shapes, noise and every kind of alpha (none, zero, partial),
// straight colour as files hold it.
QImage Picture(int width, int height, QImage::Format format, bool translucent) {
  QImage image(width, height, format);
  uint32_t seed = 7;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 31);
      const int alpha = translucent ? (x * 255 / std::max(1, width - 1) + noise) & 255 : 255;
      row[x] = qRgba((x * 7 + noise) & 255, (y * 13) & 255, (x * y + noise) & 255, alpha);
    }
  }
  return image;
}

std::string QtPng(const QImage& image, int level) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setQuality(100 - (level * 91 + 8) / 9);  // as the host asked Qt for a zlib level
  EXPECT_TRUE(writer.write(image));
  return buffer.data().toStdString();
}

std::string OurPng(const QImage& image, int level) {
  FILE* file = std::tmpfile();
  if (!file) return "no temporary file";
  const int fd = fileno(file);
  const bool written = WritePng(fd, image, level);
  std::string bytes;
  if (written) {
    char chunk[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, static_cast<size_t>(n));
  }
  std::fclose(file);
  return written ? bytes : "not written";
}

// The file's chunks, type and data; image data joined into one "IDAT".
std::vector<std::pair<std::string, std::string>> Chunks(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    const auto* p = reinterpret_cast<const unsigned char*>(png.data() + at);
    const size_t length = size_t{p[0]} << 24 | size_t{p[1]} << 16 | size_t{p[2]} << 8 | p[3];
    std::string type = png.substr(at + 4, 4), data = png.substr(at + 8, length);
    if (type == "IDAT" && !chunks.empty() && chunks.back().first == "IDAT")
      chunks.back().second += data;
    else
      chunks.emplace_back(std::move(type), std::move(data));
    at += 12 + length;
  }
  return chunks;
}

// The filter byte of each row of the file's image data.
std::vector<int> RowFilters(const std::string& png, int width, int height, int channels) {
  std::string data;
  for (const auto& [type, bytes] : Chunks(png))
    if (type == "IDAT") data = bytes;
  const size_t row = 1 + static_cast<size_t>(width) * channels;
  std::string rows(row * height, '\0');
  uLongf length = static_cast<uLongf>(rows.size());
  if (uncompress(reinterpret_cast<Bytef*>(rows.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK ||
      length != rows.size())
    return {};
  std::vector<int> filters;
  for (int y = 0; y < height; ++y) filters.push_back(static_cast<unsigned char>(rows[y * row]));
  return filters;
}

TEST(PngEncode, WritesTheFileQtWouldWrite) {
  QImage dense = Picture(64, 48, QImage::Format_ARGB32, false);
  dense.setDotsPerMeterX(2835);
  dense.setDotsPerMeterY(5670);
  struct Case {
    const char* name;
    QImage image;
  } cases[] = {
      {"opaque ARGB32", Picture(37, 23, QImage::Format_ARGB32, false)},
      {"translucent ARGB32", Picture(37, 23, QImage::Format_ARGB32, true)},
      {"RGB32", Picture(37, 23, QImage::Format_RGB32, false)},
      {"its own resolution", dense},
      {"one pixel", Picture(1, 1, QImage::Format_ARGB32, true)},
      // Rows longer than a piece of the file, in a picture of several.
      {"wide", Picture(40000, 3, QImage::Format_ARGB32, true)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CanEncodePng(c.image)) << c.name;
    for (int level : {0, 1, 6, 9}) {
      const std::string ours = OurPng(c.image, level);
      const std::string qt = QtPng(c.image, level);
      if (level == 9) {
        // The smallest file: libpng's adaptive filters, as Qt leaves them.
        EXPECT_EQ(ours, qt) << c.name;
      } else {
        // Every chunk as Qt writes it but the image data, whose rows are
        // all filtered by Up (none, stored, at level 0; none in a picture
        // of one row, which has no row above).
        const auto ourChunks = Chunks(ours), qtChunks = Chunks(qt);
        ASSERT_EQ(ourChunks.size(), qtChunks.size()) << c.name << " at level " << level;
        for (size_t i = 0; i < ourChunks.size(); ++i) {
          EXPECT_EQ(ourChunks[i].first, qtChunks[i].first);
          if (ourChunks[i].first != "IDAT") EXPECT_EQ(ourChunks[i].second, qtChunks[i].second) << ourChunks[i].first;
        }
        const int channels = c.image.format() == QImage::Format_RGB32 ? 3 : 4;
        EXPECT_EQ(RowFilters(ours, c.image.width(), c.image.height(), channels),
                  std::vector<int>(c.image.height(), level == 0 || c.image.height() == 1 ? 0 : 2))
            << c.name << " at level " << level;
      }
      // And it reads back as the picture it was.
      const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(ours.data()), static_cast<int>(ours.size()),
                                           "png");
      EXPECT_EQ(back.convertToFormat(c.image.format()), c.image) << c.name << " at level " << level;
    }
  }
}

TEST(PngEncode, LeavesToQtWhatItDoesNotWrite) {
  const QImage plain = Picture(8, 8, QImage::Format_ARGB32, true);
  QImage text = plain;
  text.setText("Comment", "kept by Qt");
  QImage profiled = plain;
  profiled.setColorSpace(QColorSpace(QColorSpace::SRgb));
  const struct {
    const char* name;
    QImage image;
  } cases[] = {
      {"premultiplied", plain.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
      {"grey", plain.convertToFormat(QImage::Format_Grayscale8)},
      {"with text", text},
      {"with a colour space", profiled},
      {"null", QImage()},
  };
  for (const auto& c : cases) EXPECT_FALSE(CanEncodePng(c.image)) << c.name;
}

// A frame as read back (premultiplied RGBA bytes) is written as straight
// colour: every level, whichever encoder deflates it, holds the same
// pixels, each within a level of Qt's own division by alpha.
TEST(PngEncode, WritesAFrameAsStraightColourAtEveryLevel) {
  const QImage straight = Picture(301, 67, QImage::Format_ARGB32, true);
  const QImage frame = straight.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
  const QImage expected = frame.convertToFormat(QImage::Format_ARGB32);
  ASSERT_TRUE(CanEncodePng(frame));
  QImage first;
  for (int level = 0; level <= 9; ++level) {
    const std::string file = OurPng(frame, level);
    const QImage back = QImage::fromData(reinterpret_cast<const uchar*>(file.data()), static_cast<int>(file.size()),
                                         "png")
                            .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), frame.size()) << "level " << level;
    if (first.isNull()) first = back;
    EXPECT_EQ(back, first) << "level " << level;
    int worst = 0;
    for (int y = 0; y < back.height(); ++y)
      for (int x = 0; x < back.width(); ++x) {
        const QRgb a = back.pixel(x, y), b = expected.pixel(x, y);
        if (qAlpha(b) == 0) {
          EXPECT_EQ(qAlpha(a), 0);
          continue;
        }
        worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
      }
    EXPECT_LE(worst, 1) << "level " << level;
  }
}

TEST(PngEncode, AFailedWriteIsAFailure) {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Through libpng's zlib (0, 9) and through the whole-picture deflate.
  for (int level : {0, 1, 9}) {
    errno = 0;
    EXPECT_FALSE(WritePng(fd, Picture(300, 300, QImage::Format_ARGB32, true), level)) << "level " << level;
    EXPECT_EQ(errno, EBADF) << "level " << level;
  }
  ::close(fd);
}

}  // namespace
}  // namespace pendrel::host
