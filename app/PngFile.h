#pragma once
// Pictures the drawing jobs write: a PNG at a zlib level, through a new file
// (see OutputFile.h), and GL's premultiplied read-back made straight.
#include <QImage>

#include <string>

namespace pendrel::host {

// Writes `image` as a PNG at zlib `level` (0 none to 9 smallest); failures
// are JobErrors whose text starts with `job`.
void WritePngFile(const std::string& job, const QImage& image, const std::string& path, int level);

// Writes `image` in the format the suffix of `path` names (.png, .jpg, .bmp,
// ...; JPEG without alpha), a PNG at zlib `pngLevel`; failures are JobErrors
// whose text starts with `job`.
void WriteImageFile(const std::string& job, const QImage& image, const std::string& path, int pngLevel);

// `picture` (a 32-bit 0xAARRGGBB picture holding premultiplied colours, as
// the engine draws them) as straight Format_ARGB32, as files hold colour.
// Opaque pixels keep their values; colour above its alpha (which a plug-in
// may leave) is clamped to white rather than wrapped, and fully transparent
// pixels become transparent black. Converted in place when the caller
// moves its only reference in; null when memory runs out.
QImage StraightFromPremultiplied(QImage picture);

}  // namespace pendrel::host
