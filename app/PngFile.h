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

// `picture` (Format_ARGB32 holding premultiplied colours, as drawn with
// premultiplied blending) as straight ARGB32.
QImage StraightFromPremultiplied(const QImage& picture);

}  // namespace pendrel::host
