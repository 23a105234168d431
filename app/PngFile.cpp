#include "app/PngFile.h"

#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/JobError.h"
#include "app/OutputFile.h"
#include "app/PngEncode.h"

namespace pendrel::host {

void WritePngFile(const std::string& job, const QImage& image, const std::string& path, int level) {
  WriteNewFile(job, path, [&](int fd) {
    if (CanEncodePng(image)) return WritePng(fd, image, level);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
    QImageWriter writer(&file, "png");
    // Qt's PNG writer takes zlib's level as a quality: 100 is level 0, 9 is 9.
    writer.setQuality(100 - (level * 91 + 8) / 9);
    const bool written = writer.write(image) && file.flush();
    file.close();
    return written;
  });
}

void WriteImageFile(const std::string& job, const QImage& image, const std::string& path, int pngLevel) {
  RefuseFolder(job, path);
  const std::string format = OutputImageFormat(path);
  // Before the question below, which loads every image plug-in installed.
  if (format == "png") {
    WritePngFile(job, image, path, pngLevel);
    return;
  }
  if (!QImageWriter::supportedImageFormats().contains(QByteArray::fromStdString(format)))
    throw JobError(job + ": cannot write images of type '" + std::filesystem::path(path).extension().string() +
                       "': " + path,
                   1);
  const QImage out = format == "jpg" || format == "jpeg" ? image.convertToFormat(QImage::Format_RGB888) : image;
  WriteNewFile(job, path, [&](int fd) {
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) return false;
    QImageWriter writer(&file, format.c_str());
    const bool written = writer.write(out) && file.flush();
    file.close();
    return written;
  });
}

QImage StraightFromPremultiplied(QImage picture) {
  if (picture.isNull()) return picture;
  // In the picture's own memory: a caller that hands over its only
  // reference saves a copy of the whole picture.
  uchar* bits = picture.bits();
  if (!bits) return QImage();
  const int width = picture.width();
  const qsizetype bytesPerLine = picture.bytesPerLine();
  for (int y = 0; y < picture.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
    for (int x = 0; x < width; ++x) {
      const QRgb p = row[x];
      const unsigned a = static_cast<unsigned>(qAlpha(p));
      if (a == 255u) continue;
      if (a == 0u) {
        row[x] = 0u;
        continue;
      }
      // Nearest straight value; Qt's own conversion would wrap above 255.
      const auto channel = [a](int c) {
        return static_cast<int>(std::min(255u, (static_cast<unsigned>(c) * 255u + a / 2u) / a));
      };
      row[x] = qRgba(channel(qRed(p)), channel(qGreen(p)), channel(qBlue(p)), static_cast<int>(a));
    }
  }
  if (!picture.reinterpretAsFormat(QImage::Format_ARGB32)) return QImage();
  return picture;
}

}  // namespace pendrel::host
