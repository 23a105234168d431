#include "app/PngFile.h"

#include <QFile>
#include <QImageWriter>

#include "app/OutputFile.h"

namespace pendrel::host {

void WritePngFile(const std::string& job, const QImage& image, const std::string& path, int level) {
  WriteNewFile(job, path, [&](int fd) {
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

QImage StraightFromPremultiplied(const QImage& picture) {
  const QImage premultiplied(picture.constBits(), picture.width(), picture.height(), picture.bytesPerLine(),
                             QImage::Format_ARGB32_Premultiplied);
  return premultiplied.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace pendrel::host
