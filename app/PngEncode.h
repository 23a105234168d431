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

// The row filters a file at `level` gets (libpng's PNG_FILTER_* bits).
// libpng's adaptive choice tries five filters on every row and costs more
// than deflating itself at level 1: levels 1 to 8 filter every row by Up,
// one cheap pass that codes footage and photos about as well (files within
// a few per cent, up to 9 % larger for flat graphics); level 9, the
// smallest file, keeps the adaptive choice; level 0 stores the rows
// unfiltered, as a filter would change nothing there.
int PngRowFilters(int level);

// Writes `image` to `fd` as a PNG file at compression `level` (0 to 9), as
// Qt's writer makes it but for the row filters (PngRowFilters) and, at
// levels 1 to 8, the image data, deflated whole by libdeflate at that level
// (under half zlib's time, a file a few per cent smaller); levels 0 and 9
// are zlib's through libpng, 9 byte for byte Qt's file. RGBA for ARGB32
// (and straight RGBA for premultiplied RGBA8888), RGB for RGB32, the
// image's resolution when it has one. False when the encoder or the write
// fails or memory runs out, errno then as the failed write left it (else 0).
// `bottomUp`: the image's last row is the picture's top (a frame read back
// in GL's row order); the file still starts at the top.
bool WritePng(int fd, const QImage& image, int level, bool bottomUp = false);

}  // namespace pendrel::host
