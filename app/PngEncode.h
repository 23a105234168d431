#pragma once
// PNG files written with libpng itself rather than through QImageWriter,
// which loads every image plug-in installed (and the libraries they need)
// before it settles on Qt's own PNG writer, some 20 ms at every start.
#include <QImage>

namespace pendrel::host {

// Whether EncodePng takes `image`: Format_ARGB32, Format_RGB32 or
// Format_RGBA8888_Premultiplied (a frame as read back, written as straight
// colour), without text or a colour space to carry along. Others go through
// Qt.
bool CanEncodePng(const QImage& image);

// The row filters a file at zlib `level` gets (libpng's PNG_FILTER_* bits).
// libpng's adaptive choice tries five filters on every row and costs more
// than zlib itself at level 1: levels 1 to 8 filter every row by Up, one
// cheap pass that codes footage and photos about as well (files within a
// few per cent, up to 9 % larger for flat graphics); level 9, the
// smallest file, keeps the adaptive choice; level 0
// stores the rows unfiltered, as a filter would change nothing there.
int PngRowFilters(int level);

// Writes `image` to `fd` as a PNG file at zlib `level` (0 to 9), as Qt's
// writer makes it but for the row filters (PngRowFilters): RGBA for ARGB32
// (and straight RGBA for premultiplied RGBA8888), RGB for RGB32, the
// image's resolution when it has one. False when libpng or the write fails or memory runs out,
// errno then as the failed write left it (else 0).
bool WritePng(int fd, const QImage& image, int level);

}  // namespace pendrel::host
