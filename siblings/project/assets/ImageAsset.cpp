#include "siblings/project/assets/ImageAsset.h"

#include <Imath/half.h>
#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPixelFormat>
#include <QString>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "siblings/project/assets/JpegCheck.h"
#include "siblings/project/assets/PartialPictureCheck.h"
#include "siblings/project/assets/TgaImage.h"

namespace kavo::project {

namespace {

int32_t ChannelCount(ZyChannelOrder order) {
  return order == ZyChannelOrder_BGR || order == ZyChannelOrder_RGB ? 3 : 4;
}

int32_t ElementBytes(int32_t dataType) {
  switch (dataType) {
    case ZyChannelDataType_Float16: return 2;
    case ZyChannelDataType_Float32: return 4;
    default: return 1;
  }
}

bool SixteenBit(QImage::Format format) {
  return format == QImage::Format_RGBX64 || format == QImage::Format_RGBA64 ||
         format == QImage::Format_RGBA64_Premultiplied || format == QImage::Format_Grayscale16;
}

// Palette and one-bit pictures tell their alpha only in their colour table.
bool FormatTellsAlpha(QImage::Format format) {
  return format != QImage::Format_Invalid && format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
         format != QImage::Format_MonoLSB;
}

bool TooLarge(int64_t width, int64_t height) {
  return width <= 0 || height <= 0 || width * height > ImageAsset::kMaxPixelCount;
}

// The largest size within the limits (0 or less: none) with the aspect kept.
QSize FitWithin(QSize size, int32_t maxWidth, int32_t maxHeight) {
  double s = 1.0;
  if (maxWidth > 0 && size.width() > maxWidth) s = std::min(s, static_cast<double>(maxWidth) / size.width());
  if (maxHeight > 0 && size.height() > maxHeight) s = std::min(s, static_cast<double>(maxHeight) / size.height());
  if (s >= 1.0) return size;
  return QSize(std::max(1, static_cast<int>(size.width() * s)), std::max(1, static_cast<int>(size.height() * s)));
}

// Checked before a reader opens the path: a FIFO blocks the open until a
// writer comes, a device is read without end.
bool IsRegularFile(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

// No TGA picture within the pixel limit takes more: four bytes a pixel,
// run-length packets' heads, a colour map and the areas after the pixels.
constexpr int64_t kMaxTgaFileBytes = ImageAsset::kMaxPixelCount * 5;

bool ReadWholeFile(const std::wstring& path, QByteArray& bytes, std::string* problem) {
  QFile file(QString::fromStdWString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    if (problem) *problem = "cannot be opened";
    return false;
  }
  if (file.size() > kMaxTgaFileBytes) {
    if (problem) *problem = "too large (" + std::to_string(file.size()) + " bytes)";
    return false;
  }
  bytes = file.readAll();
  if (bytes.size() != file.size()) {
    if (problem) *problem = "cannot be read";
    return false;
  }
  return true;
}

// Qt's readers take a footerless TGA for an icon, or for nothing.
bool QtMayMistakeTga(const QByteArray& format) {
  return format.isEmpty() || format == "ico" || format == "cur" || format == "tga";
}

QImage ImageFromTga(const TgaPicture& picture) {
  const int w = picture.info.width;
  QImage image(w, picture.info.height, picture.info.alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return image;
  // Qt's 32-bit formats hold b, g, r, a bytes on this little-endian machine.
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(image.scanLine(y), picture.bgra.data() + static_cast<size_t>(y) * w * 4, static_cast<size_t>(w) * 4);
  return image;
}

// The picture of a TGA file; null with `problem` set.
QImage ReadTgaFile(const std::wstring& path, std::string* problem) {
  QByteArray bytes;
  if (!ReadWholeFile(path, bytes, problem)) return QImage();
  TgaPicture picture;
  if (!DecodeTga(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()),
                 ImageAsset::kMaxPixelCount, picture, problem))
    return QImage();
  bytes.clear();
  QImage image = ImageFromTga(picture);
  if (image.isNull() && problem) *problem = "out of memory for the picture";
  return image;
}

// Whether a file is read as TGA: by its name, or by its bytes (the footer,
// or a header that reads as TGA) where Qt's readers know them as no other
// kind. Only the ends of the file are read.
bool FileIsTga(const std::wstring& path) {
  if (NamedTga(path)) return true;
  {
    QImageReader reader(QString::fromStdWString(path));
    if (!QtMayMistakeTga(reader.format())) return false;
  }
  QFile file(QString::fromStdWString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(18);
  const qint64 size = file.size();
  // The footer's signature, within as many bytes as a file with one holds.
  constexpr qint64 kTail = 44;
  if (size >= kTail && file.seek(size - kTail)) {
    const QByteArray tail = file.read(kTail);
    if (HasTgaFooter(reinterpret_cast<const uint8_t*>(tail.constData()), static_cast<size_t>(tail.size())))
      return true;
  }
  return LooksLikeTgaHead(reinterpret_cast<const uint8_t*>(head.constData()), static_cast<size_t>(head.size()),
                          static_cast<uint64_t>(size));
}

std::wstring LastComponent(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// 16-bit rows as half or float values over 65535, `channels` of RGBA, or of
// BGRA when `bgra`.
ImageAsset::PixelBuffer WideBuffer(const QImage& rgba64, int32_t channels, bool bgra, int32_t dataType) {
  ImageAsset::PixelBuffer buffer;
  const int32_t e = ElementBytes(dataType);
  const int w = rgba64.width();
  const int h = rgba64.height();
  buffer.rowBytes = w * channels * e;
  buffer.byteSize = static_cast<int64_t>(buffer.rowBytes) * h;
  buffer.pixels.reset(new uint8_t[static_cast<size_t>(buffer.byteSize)]);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const uint16_t*>(rgba64.constScanLine(y));
    uint8_t* row = buffer.pixels.get() + static_cast<int64_t>(y) * buffer.rowBytes;
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < channels; ++k) {
        const int from = bgra && k < 3 ? 2 - k : k;
        const float v = static_cast<float>(src[4 * x + from]) / 65535.0f;
        uint8_t* at = row + (static_cast<int64_t>(x) * channels + k) * e;
        if (dataType == ZyChannelDataType_Float16) {
          const uint16_t bits = Imath::half(v).bits();
          std::memcpy(at, &bits, sizeof bits);
        } else {
          std::memcpy(at, &v, sizeof v);
        }
      }
    }
  }
  buffer.width = w;
  buffer.height = h;
  buffer.dataType = static_cast<ZyChannelDataType>(dataType);
  buffer.status = ImagePixels_Read;
  return buffer;
}

}  // namespace

ImageAsset::ImageAsset(const zytl::ZyID& id, std::wstring name, int width, int height, std::wstring path)
    : AbstractAsset(id, std::move(name)),
      width_(width < 0 ? 0 : width),
      height_(height < 0 ? 0 : height),
      path_(std::move(path)) {}

std::shared_ptr<ImageAsset> ImageAsset::Create(const std::wstring& path) {
  auto asset = std::make_shared<ImageAsset>(zytl::ZyID(), LastComponent(path), 0, 0, path);
  asset->fromFile_ = true;
  asset->status_ = ImageAssetStatus_Offline;
  if (!IsRegularFile(path)) {
    asset->problem_ = "missing or no regular file";
    return asset;
  }
  if (FileIsTga(path)) {
    // Decoded whole once here, so that a damaged file is refused now, with
    // its reason, rather than drawn as nothing later.
    const QImage image = ReadTgaFile(path, &asset->problem_);
    if (image.isNull()) return asset;
    asset->tga_ = true;
    asset->width_ = image.width();
    asset->height_ = image.height();
    const bool alpha = image.hasAlphaChannel();
    asset->channelOrder_ = alpha ? ZyChannelOrder_BGRA : ZyChannelOrder_RGB;
    asset->alpha_ = alpha ? ImageAlphaMode_Straight : ImageAlphaMode_None;
    asset->problem_.clear();
    asset->status_ = ImageAssetStatus_Online;
    return asset;
  }
  asset->problem_ = "no picture Qt's image readers know";
  QImageReader reader(QString::fromStdWString(path));
  if (!reader.canRead()) return asset;
  if (reader.format() == "jpeg" && JpegFileCutShort(QFile::encodeName(QString::fromStdWString(path)).toStdString())) {
    asset->problem_ = kJpegCutShort;
    return asset;
  }
  // Damaged scan data, a GIF or BMP cut short: read only in part, refused.
  {
    const int fd = ::open(QFile::encodeName(QString::fromStdWString(path)).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const std::string part = fd >= 0 ? PictureReadInPart(fd, reader.format().toStdString()) : std::string();
    if (fd >= 0) ::close(fd);
    if (!part.empty()) {
      asset->problem_ = part;
      return asset;
    }
  }
  QSize size = reader.size();
  // Qt's JPEG reader leaves the format unset when its header read fails:
  // asked only of a header that gave a size.
  QImage::Format format = size.isValid() ? reader.imageFormat() : QImage::Format_Invalid;
  bool alpha = false;
  if (FormatTellsAlpha(format)) {
    alpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
  } else if (!TooLarge(size.width(), size.height()) || !size.isValid()) {
    // The header does not say: read the picture once.
    const QImage image = reader.read();
    if (image.isNull()) return asset;
    size = image.size();
    format = image.format();
    alpha = image.hasAlphaChannel();
  }
  if (TooLarge(size.width(), size.height())) {
    asset->problem_ = "too large";
    return asset;
  }
  asset->width_ = size.width();
  asset->height_ = size.height();
  asset->dataType_ = SixteenBit(format) ? ZyChannelDataType_Float16 : ZyChannelDataType_UInt8;
  // BGRA is how Qt holds 8-bit pictures with alpha: no conversion.
  asset->channelOrder_ = alpha ? ZyChannelOrder_BGRA : ZyChannelOrder_RGB;
  asset->alpha_ = alpha ? ImageAlphaMode_Straight : ImageAlphaMode_None;
  asset->problem_.clear();
  asset->status_ = ImageAssetStatus_Online;
  return asset;
}

std::shared_ptr<ImageAsset> ImageAsset::FromBytes(const uint8_t* data, size_t size, const std::string& formatHint,
                                                  std::wstring name, std::string* problem) {
  auto fail = [&](const std::string& why) {
    if (problem) *problem = why;
    return std::shared_ptr<ImageAsset>();
  };
  if (!data || size == 0) return fail("no bytes");
  if (size > static_cast<size_t>(INT32_MAX)) return fail("too large (" + std::to_string(size) + " bytes)");
  if (JpegCutShort(data, size)) return fail(kJpegCutShort);
  QByteArray hint = QByteArray::fromStdString(formatHint).toLower();
  if (hint == "jpeg") hint = "jpg";
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QImage image;
  bool tga = hint == "tga" || HasTgaFooter(data, size);
  if (!tga) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    tga = QtMayMistakeTga(reader.format()) && LooksLikeTga(data, size);
    if (!tga) {
      // The hint first, for kinds without a signature; then the content.
      buffer.seek(0);
      QImageReader hinted(&buffer, hint);
      hinted.setDecideFormatFromContent(true);
      const QSize declared = hinted.size();
      if (declared.isValid() && TooLarge(declared.width(), declared.height())) return fail("too large");
      image = hinted.read();
      if (image.isNull() && !hint.isEmpty()) {
        buffer.seek(0);
        QImageReader guess(&buffer);
        image = guess.read();
      }
      if (image.isNull()) return fail("no picture Qt's image readers know");
    }
  }
  if (tga) {
    TgaPicture picture;
    std::string why;
    if (!DecodeTga(data, size, kMaxPixelCount, picture, &why)) return fail(why);
    image = ImageFromTga(picture);
    if (image.isNull()) return fail("out of memory for the picture");
  }
  if (TooLarge(image.width(), image.height())) return fail("too large");
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return fail("out of memory for the picture");
  PixelBuffer pixels;
  pixels.channelOrder = ZyChannelOrder_BGRA;  // Qt's ARGB32
  pixels.dataType = ZyChannelDataType_UInt8;
  pixels.width = image.width();
  pixels.height = image.height();
  pixels.rowBytes = pixels.width * 4;
  pixels.byteSize = int64_t{pixels.rowBytes} * pixels.height;
  pixels.pixels.reset(new uint8_t[static_cast<size_t>(pixels.byteSize)]);
  for (int y = 0; y < pixels.height; ++y)
    std::memcpy(pixels.pixels.get() + int64_t{y} * pixels.rowBytes, image.constScanLine(y),
                static_cast<size_t>(pixels.rowBytes));
  pixels.status = ImagePixels_Read;
  auto asset = Create(name, pixels.width, pixels.height, name);
  asset->SetPixels(std::move(pixels));
  return asset;
}

int32_t ImageAsset::PixelBitCount() const { return ChannelCount(channelOrder_) * 8 * ElementBytes(dataType_); }

void ImageAsset::SetPixels(PixelBuffer pixels) {
  if (pixels.status == ImagePixels_Read) {
    width_ = std::max(0, pixels.width);
    height_ = std::max(0, pixels.height);
  }
  channelOrder_ = pixels.channelOrder;
  dataType_ = pixels.dataType;
  alpha_ = ChannelCount(channelOrder_) == 4 ? ImageAlphaMode_Straight : ImageAlphaMode_None;
  memoryPixels_ = std::make_shared<const PixelBuffer>(std::move(pixels));
}

ImageAsset::PixelBuffer ImageAsset::GetPixels(int32_t dataType, int32_t maxWidth, int32_t maxHeight, bool) const {
  PixelBuffer unreadable;
  unreadable.channelOrder = channelOrder_;
  if (!fromFile_) {
    if (!memoryPixels_) return unreadable;
    // A copy: the caller converts the pixels in place.
    PixelBuffer copy = *memoryPixels_;
    if (copy.pixels && copy.byteSize > 0) {
      copy.pixels.reset(new uint8_t[static_cast<size_t>(copy.byteSize)]);
      std::memcpy(copy.pixels.get(), memoryPixels_->pixels.get(), static_cast<size_t>(copy.byteSize));
    }
    return copy;
  }
  if (status_ != ImageAssetStatus_Online || !IsRegularFile(path_)) return unreadable;
  QImage image;
  if (tga_) {
    image = ReadTgaFile(path_, nullptr);
  } else {
    QImageReader reader(QString::fromStdWString(path_));
    const QSize declared = reader.size();
    if (declared.isValid() && TooLarge(declared.width(), declared.height())) return unreadable;
    // Cut since it was opened: drawn as nothing rather than half grey.
    if (reader.format() == "jpeg" && JpegFileCutShort(QFile::encodeName(QString::fromStdWString(path_)).toStdString()))
      return unreadable;
    image = reader.read();
  }
  if (image.isNull() || TooLarge(image.width(), image.height())) return unreadable;

  const int32_t channels = ChannelCount(channelOrder_);
  const bool wide = dataType == ZyChannelDataType_Float16 || dataType == ZyChannelDataType_Float32;
  // Scaled in a format that keeps the precision asked for, then brought to
  // the order the asset reports.
  const QImage::Format rgba = wide ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
  image = image.convertToFormat(rgba);
  const QSize fitted = FitWithin(image.size(), maxWidth, maxHeight);
  if (fitted != image.size())
    image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(rgba);
  if (image.isNull()) return unreadable;

  PixelBuffer buffer;
  if (wide) {
    buffer = WideBuffer(image, channels, channelOrder_ == ZyChannelOrder_BGRA, dataType);
  } else {
    if (channels == 3) image = image.convertToFormat(QImage::Format_RGB888);
    auto holder = std::make_shared<QImage>(std::move(image));
    uint8_t* bits = holder->bits();  // the holder's own copy, writable
    if (!bits) return unreadable;
    buffer.pixels = std::shared_ptr<uint8_t[]>(holder, bits);
    buffer.width = holder->width();
    buffer.height = holder->height();
    buffer.rowBytes = static_cast<int32_t>(holder->bytesPerLine());
    buffer.byteSize = static_cast<int64_t>(holder->sizeInBytes());
    buffer.dataType = ZyChannelDataType_UInt8;
    buffer.status = ImagePixels_Read;
  }
  buffer.channelOrder = channelOrder_;
  buffer.linear = false;
  return buffer;
}

}  // namespace kavo::project
