// TGA pictures through our own decoder: every layout model files' maps come
// in, checked against the pixels a separate encoder wrote; damaged files
// refused with their reason; files and embedded bytes read as TGA by name,
// by footer, or by a header Qt's readers would take for an icon.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/TgaImage.h"
#include "tests/support/TempDir.h"
#include "tests/support/TgaFile.h"

namespace {

using kavo::project::DecodeTga;
using kavo::project::ImageAsset;
using kavo::project::TgaInfo;
using kavo::project::TgaPicture;
using pendrel::test::EncodeTga;
using pendrel::test::RGBA8;
using pendrel::test::TgaExpected;
using pendrel::test::TgaLayout;

// The pixel-count cap passed to every header read and decode here, the same limit ImageAsset uses.
constexpr int64_t kTgaLimit = ImageAsset::kMaxPixelCount;

// 5 x 3, rows top first: runs within rows and across row ends, translucent,
// clear and opaque pixels, colours whose low bits differ.
const std::vector<RGBA8> kTgaPixels = [] {
  // a, c and f are opaque, d is fully clear, and b, e and g are translucent, so a layout that
  // keeps alpha has pixels that need it.
  const RGBA8 a{250, 10, 20, 255}, b{12, 200, 31, 128}, c{40, 60, 222, 255}, d{255, 255, 255, 0},
      e{131, 77, 9, 200}, f{3, 4, 5, 255}, g{90, 180, 45, 64};
  // Rows read a a a b c, then c c d e e, then f g g g g: the run of c crosses the first row end
  // and the run of g ends the picture.
  return std::vector<RGBA8>{a, a, a, b, c, c, c, d, e, e, f, g, g, g, g};
}();
constexpr int kTgaWidth = 5, kTgaHeight = 3;

// Reinterprets without copying, so the pointer is good only while the string lives and is
// unchanged.
const uint8_t* TgaBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Fields not set here keep TgaLayout's own defaults, such as origin, ID, footer and attributes.
TgaLayout TgaLayoutOf(int type, int depth, int alphaBits, int mapEntryBits = 24) {
  TgaLayout l;
  l.imageType = type;
  l.depth = depth;
  l.alphaBits = alphaBits;
  l.mapEntryBits = mapEntryBits;
  return l;
}

TEST(TgaImage, EveryLayoutDecodesToThePixelsItHolds) {
  struct Case {
    const char* what;
    TgaLayout layout;
  };
  std::vector<Case> cases = {
      {"true colour 24", TgaLayoutOf(2, 24, 0)},
      {"true colour 32 with alpha", TgaLayoutOf(2, 32, 8)},
      {"true colour 32, no alpha bits: opaque", TgaLayoutOf(2, 32, 0)},
      {"true colour 16 with its alpha bit", TgaLayoutOf(2, 16, 1)},
      {"true colour 16 without alpha", TgaLayoutOf(2, 16, 0)},
      {"true colour 15", TgaLayoutOf(2, 15, 0)},
      {"grey 8", TgaLayoutOf(3, 8, 0)},
      {"grey 16 with alpha", TgaLayoutOf(3, 16, 8)},
      {"mapped 8, entries of 24", TgaLayoutOf(1, 8, 0, 24)},
      {"mapped 8, entries of 32 with alpha", TgaLayoutOf(1, 8, 8, 32)},
      {"mapped 16, entries of 16 with alpha", TgaLayoutOf(1, 16, 1, 16)},
      {"mapped 8, entries of 15", TgaLayoutOf(1, 8, 0, 15)},
      {"run-length 24", TgaLayoutOf(10, 24, 0)},
      {"run-length 32 with alpha", TgaLayoutOf(10, 32, 8)},
      {"run-length 16 with alpha", TgaLayoutOf(10, 16, 1)},
      {"run-length 15", TgaLayoutOf(10, 15, 0)},
      {"run-length grey 8", TgaLayoutOf(11, 8, 0)},
      {"run-length grey 16", TgaLayoutOf(11, 16, 8)},
      {"run-length mapped 8", TgaLayoutOf(9, 8, 0, 24)},
      {"run-length mapped 16, entries of 32", TgaLayoutOf(9, 16, 8, 32)},
  };
  // Every origin, stored both ways.
  for (int type : {2, 10})
    for (int corner = 1; corner < 4; ++corner) {
      // Bit 0 of corner flips columns and bit 1 flips rows; corner 0, the default origin, is
      // already covered by the cases above.
      TgaLayout l = TgaLayoutOf(type, 32, 8);
      l.rightToLeft = corner & 1;
      l.topToBottom = corner & 2;
      cases.push_back({corner == 1 ? "right to left" : corner == 2 ? "top to bottom" : "top right", l});
    }
  TgaLayout mapped = TgaLayoutOf(1, 8, 0, 24);
  // Exercises a colour map whose first entry index is 7 rather than 0.
  mapped.mapFirst = 7;
  cases.push_back({"colour map starting at entry 7", mapped});
  TgaLayout extras = TgaLayoutOf(10, 24, 0);
  extras.id = "made by hand";
  extras.unusedMap = true;
  extras.footer = true;
  cases.push_back({"ID field, unused colour map and footer", extras});
  for (int attributes : {0, 2, 3, 4}) {
    // Attribute type 3 is paired with zero alpha bits; the others keep 8.
    TgaLayout l = TgaLayoutOf(2, 32, attributes == 3 ? 0 : 8);
    l.attributes = attributes;
    cases.push_back({attributes == 0   ? "extension: no alpha"
                     : attributes == 2 ? "extension: alpha undefined"
                     : attributes == 3 ? "extension: alpha without alpha bits"
                                       : "extension: premultiplied",
                     l});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = EncodeTga(kTgaPixels, kTgaWidth, kTgaHeight, c.layout);
    // Each file goes through the sniffing test, the header-only ReadTgaInfo and the full decode,
    // and the two alpha flags must agree.
    EXPECT_TRUE(kavo::project::LooksLikeTga(TgaBytes(file), file.size()));
    TgaInfo info;
    std::string reason;
    ASSERT_TRUE(kavo::project::ReadTgaInfo(TgaBytes(file), file.size(), kTgaLimit, info, &reason)) << reason;
    TgaPicture picture;
    ASSERT_TRUE(DecodeTga(TgaBytes(file), file.size(), kTgaLimit, picture, &reason)) << reason;
    EXPECT_EQ(picture.info.width, kTgaWidth);
    EXPECT_EQ(picture.info.height, kTgaHeight);
    EXPECT_EQ(info.alpha, picture.info.alpha);
    ASSERT_EQ(picture.bgra.size(), kTgaPixels.size() * 4);
    bool alphaSeen = false;
    for (size_t i = 0; i < kTgaPixels.size(); ++i) {
      // Compared against TgaExpected for this layout rather than the raw source pixel.
      const RGBA8 want = TgaExpected(kTgaPixels[i], c.layout);
      const uint8_t* got = &picture.bgra[i * 4];
      alphaSeen = alphaSeen || want[3] != 255;
      EXPECT_EQ(got[3], want[3]) << "alpha of pixel " << i;
      // Premultiplied files keep colour to within a level of colour x alpha.
      const int slack = c.layout.attributes == 4 ? (want[3] ? 255 / want[3] + 1 : 255) : 0;
      // got is BGRA, so red, green and blue of the expectation sit at got[2], got[1] and got[0].
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[2 - k], want[k], slack) << "pixel " << i << " channel " << k;
    }
    // Alpha must be reported exactly when some expected pixel is not opaque, so a 24-bit or
    // no-alpha layout must not claim it.
    EXPECT_EQ(picture.info.alpha, alphaSeen) << "alpha reported as the pixels use it";
  }
}

TEST(TgaImage, LongRunsSplitIntoPacketsOfAtMost128) {
  // Only pixel 299 differs, so the identical pixels on either side run far past 128.
  std::vector<RGBA8> pixels(300 * 2, RGBA8{9, 8, 7, 255});
  pixels[299] = RGBA8{1, 2, 3, 255};  // a raw packet between runs
  const std::string file = EncodeTga(pixels, 300, 2, TgaLayoutOf(10, 24, 0));
  TgaPicture picture;
  std::string reason;
  ASSERT_TRUE(DecodeTga(TgaBytes(file), file.size(), kTgaLimit, picture, &reason)) << reason;
  for (size_t i = 0; i < pixels.size(); ++i)
    ASSERT_EQ(picture.bgra[i * 4 + 2], pixels[i][0]) << "pixel " << i;
}

// A good file, changed by `damage`.
std::string TgaDamaged(const TgaLayout& layout, void (*damage)(std::string&)) {
  std::string file = EncodeTga(kTgaPixels, kTgaWidth, kTgaHeight, layout);
  damage(file);
  return file;
}

// Stores v low byte first, the order TGA uses for 16-bit header fields.
void TgaSetU16(std::string& f, size_t at, unsigned v) {
  f[at] = static_cast<char>(v & 0xff);
  f[at + 1] = static_cast<char>(v >> 8);
}

TEST(TgaImage, MalformedFilesAreRefusedWithTheirReason) {
  // Header offsets damaged below are byte 1 colour map type, byte 2 image type, bytes 5-6 map
  // length, byte 7 entry bits, bytes 12-13 width, bytes 14-15 height, byte 16 depth and byte 17
  // descriptor; with no ID or map the data starts at byte 18.
  const TgaLayout rgb = TgaLayoutOf(2, 24, 0), rle = TgaLayoutOf(10, 32, 8), mapped = TgaLayoutOf(1, 8, 0, 24);
  // Each packet header keeps its run flag in the top bit and pixel count minus one in the low
  // seven: 0x89 is a run of 10 and stops at 10 of 15, 0xff a run of 128 past 15, 0x0e a raw packet
  // of 15 needing 60 bytes where 8 remain. For 4000 x 4000, 16000000 pixels in runs of 128 costing
  // 5 bytes each need 625000 bytes.
  const struct {
    const char* what;
    std::string file;
    const char* reason;
  } cases[] = {
      {"no header", std::string(10, '\0'), "too short for a TGA header (10 bytes)"},
      {"no picture", TgaDamaged(rgb, [](std::string& f) { f[2] = 0; }), "holds no picture (image type 0)"},
      {"Huffman-coded type", TgaDamaged(rgb, [](std::string& f) { f[2] = 32; }), "image type 32 is not read"},
      {"type 4", TgaDamaged(rgb, [](std::string& f) { f[2] = 4; }), "image type 4 is not read"},
      {"colour map type 2", TgaDamaged(rgb, [](std::string& f) { f[1] = 2; }), "colour map type 2 is not read"},
      {"mapped without a map", TgaDamaged(mapped, [](std::string& f) { f[1] = 0; }), "a colour-mapped picture without a colour map"},
      {"map entries of 8 bits", TgaDamaged(mapped, [](std::string& f) { f[7] = 8; }), "colour map entries of 8 bits are not read"},
      {"empty map", TgaDamaged(mapped, [](std::string& f) { TgaSetU16(f, 5, 0); }), "an empty colour map"},
      {"12-bit pixels", TgaDamaged(rgb, [](std::string& f) { f[16] = 12; }), "12-bit pixels are not read in image type 2"},
      {"32-bit indexes", TgaDamaged(mapped, [](std::string& f) { f[16] = 32; }), "32-bit pixels are not read in image type 1"},
      {"no width", TgaDamaged(rgb, [](std::string& f) { TgaSetU16(f, 12, 0); }), "no pixels (0 x 3)"},
      {"past the pixel limit",
       TgaDamaged(rgb, [](std::string& f) { TgaSetU16(f, 12, 65535), TgaSetU16(f, 14, 65535); }), "too large (65535 x 65535 pixels)"},
      {"interleaved", TgaDamaged(rgb, [](std::string& f) { f[17] = static_cast<char>(0x40); }), "interleaved rows are not read"},
      {"map past the end", TgaDamaged(mapped, [](std::string& f) { TgaSetU16(f, 5, 60000); }),
       "the colour map passes the end of the file"},
      {"one byte short", TgaDamaged(rgb, [](std::string& f) { f.pop_back(); }), "the pixel data runs short: 5 x 3 pixels need 45 bytes, 44 remain"},
      {"run-length claims", TgaDamaged(rle, [](std::string& f) { TgaSetU16(f, 12, 4000), TgaSetU16(f, 14, 4000); }),
       "the pixel data runs short: 4000 x 4000 pixels need at least 625000 bytes, 39 remain"},
      {"runs end early",
       TgaDamaged(rle, [](std::string& f) { f = f.substr(0, 18) + "\x89" + std::string(4, 'x'); }),
       "the run-length data ends after 10 of 15 pixels"},
      {"run past the end",
       TgaDamaged(rle, [](std::string& f) { f = f.substr(0, 18) + "\xff" + std::string(8, 'x'); }),
       "a packet of 128 pixels passes the picture's end at pixel 0 of 15"},
      {"raw packet cut",
       TgaDamaged(rle, [](std::string& f) { f = f.substr(0, 18) + "\x0e" + std::string(8, 'x'); }),
       "the run-length data ends inside a packet at pixel 0 of 15"},
      {"index past the map", TgaDamaged(mapped, [](std::string& f) { f[f.size() - 1] = static_cast<char>(200); }),
       "colour index 200 lies outside the colour map (0 to 6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TgaPicture picture;
    std::string reason;
    EXPECT_FALSE(DecodeTga(TgaBytes(c.file), c.file.size(), kTgaLimit, picture, &reason));
    // The reader's own words, whole: no other reader's prefix.
    EXPECT_EQ(reason, c.reason);
    // A refused decode leaves no partial pixels behind.
    EXPECT_TRUE(picture.bgra.empty());
  }
}

// QString::fromStdString reads the bytes as UTF-8 before widening.
std::wstring TgaWide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// The straight BGRA bytes ImageAsset hands over for a TGA file, as the
// encoder's pixels.
void TgaExpectAssetPixels(const ImageAsset& asset, const TgaLayout& layout) {
  const auto buffer = asset.GetPixels(kavo::project::ZyChannelDataType_UInt8, 0, 0, false);
  ASSERT_EQ(buffer.status, kavo::project::ImagePixels_Read);
  ASSERT_EQ(buffer.width, kTgaWidth);
  ASSERT_EQ(buffer.height, kTgaHeight);
  // Translucent files come back as 4-byte BGRA and others as 3-byte RGB with implied opaque alpha,
  // so the offsets below follow the order.
  const bool bgra = asset.PixelChannelOrder() == kavo::project::ZyChannelOrder_BGRA;
  for (int y = 0; y < kTgaHeight; ++y)
    for (int x = 0; x < kTgaWidth; ++x) {
      const RGBA8 want = TgaExpected(kTgaPixels[static_cast<size_t>(y) * kTgaWidth + x], layout);
      // Rows are stepped by rowBytes, which need not equal width times pixel size.
      const uint8_t* got = buffer.pixels.get() + static_cast<size_t>(y) * buffer.rowBytes + x * (bgra ? 4 : 3);
      const RGBA8 seen = bgra ? RGBA8{got[2], got[1], got[0], got[3]} : RGBA8{got[0], got[1], got[2], 255};
      EXPECT_EQ(seen, want) << "pixel " << x << "," << y;
    }
}

TEST(TgaImage, FilesAreReadAsTgaByNameFooterOrHeader) {
  pendrel::test::TempDir dir;
  TgaLayout footerless = TgaLayoutOf(10, 32, 8);
  TgaLayout withFooter = TgaLayoutOf(2, 24, 0);
  withFooter.footer = true;
  TgaLayout cursorLike = TgaLayoutOf(2, 24, 0);  // starts 00 00 02 00, as a cursor file does
  const struct {
    const char* name;
    TgaLayout layout;
    int order;
  } cases[] = {
      {"map.tga", footerless, kavo::project::ZyChannelOrder_BGRA},
      {"MAP.TGA", withFooter, kavo::project::ZyChannelOrder_RGB},
      {"footer.img", withFooter, kavo::project::ZyChannelOrder_RGB},
      {"header.bin", footerless, kavo::project::ZyChannelOrder_BGRA},
      {"cursor-like", cursorLike, kavo::project::ZyChannelOrder_RGB},
  };
  // Each of the name, the footer or the header alone must route the file to the TGA reader. The
  // 32-bit run-length layout comes back BGRA with straight alpha, and the 24-bit layouts come back
  // RGB with no alpha.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.name, EncodeTga(kTgaPixels, kTgaWidth, kTgaHeight, c.layout));
    const auto asset = ImageAsset::Create(TgaWide(path));
    // On failure the asset's own problem text is printed.
    ASSERT_TRUE(asset->IsAvailable()) << asset->Problem();
    EXPECT_EQ(asset->Problem(), "");
    EXPECT_EQ(asset->Width(), kTgaWidth);
    EXPECT_EQ(asset->Height(), kTgaHeight);
    EXPECT_EQ(asset->PixelChannelOrder(), c.order);
    EXPECT_EQ(asset->Alpha(), c.order == kavo::project::ZyChannelOrder_BGRA ? kavo::project::ImageAlphaMode_Straight
                                                                           : kavo::project::ImageAlphaMode_None);
    TgaExpectAssetPixels(*asset, c.layout);
  }

  // A damaged map is offline with its reason; other pictures are Qt's still.
  const auto cut = ImageAsset::Create(TgaWide(dir.Write("cut.tga", TgaDamaged(TgaLayoutOf(2, 24, 0), [](std::string& f) {
    f.pop_back();
  }))));
  EXPECT_FALSE(cut->IsAvailable());
  // The decoder's reason reaches the asset's problem text.
  EXPECT_NE(cut->Problem().find("pixel data runs short"), std::string::npos) << cut->Problem();
  // A missing file also reports a problem.
  EXPECT_NE(ImageAsset::Create(TgaWide(dir.File("none.tga")))->Problem(), "");
  QImage png(3, 2, QImage::Format_ARGB32);
  png.fill(QColor(1, 2, 3, 100));
  // A real PNG written by Qt checks that non-TGA files still decode through Qt's readers.
  ASSERT_TRUE(png.save(QString::fromStdString(dir.File("plain.png"))));
  const auto plain = ImageAsset::Create(TgaWide(dir.File("plain.png")));
  EXPECT_TRUE(plain->IsAvailable());
  EXPECT_EQ(plain->Width(), 3);
}

TEST(TgaImage, BytesInMemoryAreReadAsTgaByHintFooterOrHeader) {
  QImage png(2, 2, QImage::Format_ARGB32);
  png.fill(QColor(200, 100, 50, 255));
  QByteArray pngBytes;
  QBuffer buffer(&pngBytes);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(png.save(&buffer, "PNG"));
  const std::string pngFile = pngBytes.toStdString();
  const std::string tga = EncodeTga(kTgaPixels, kTgaWidth, kTgaHeight, TgaLayoutOf(10, 32, 8));
  const struct {
    const char* what;
    std::string bytes;
    const char* hint;
    int width;
  } cases[] = {
      {"hinted tga", tga, "tga", kTgaWidth},
      {"unhinted footerless tga", tga, "", kTgaWidth},
      {"tga hinted as png", tga, "png", kTgaWidth},
      {"png", pngFile, "png", 2},
      {"png hinted as jpeg", pngFile, "jpeg", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string problem;
    // The hint does not override what the bytes are: a TGA hinted as png and a PNG hinted as jpeg
    // both still decode.
    const auto asset = ImageAsset::FromBytes(TgaBytes(c.bytes), c.bytes.size(), c.hint, L"embedded", &problem);
    ASSERT_TRUE(asset) << problem;
    EXPECT_EQ(asset->Width(), c.width);
    // Pixels are compared only for the TGA cases; the PNG cases check width alone.
    if (c.width == kTgaWidth) TgaExpectAssetPixels(*asset, TgaLayoutOf(10, 32, 8));
  }
  std::string problem;
  // Dropping three bytes cuts the last run-length packet, so even the hinted decode fails with the
  // run-length reason.
  const std::string cut = tga.substr(0, tga.size() - 3);
  EXPECT_FALSE(ImageAsset::FromBytes(TgaBytes(cut), cut.size(), "tga", L"embedded", &problem));
  EXPECT_NE(problem.find("run-length data"), std::string::npos) << problem;
  // Ten bytes of text are neither TGA nor anything Qt reads, and the failure must still carry a
  // reason.
  EXPECT_FALSE(ImageAsset::FromBytes(TgaBytes(std::string("no picture")), 10, "", L"embedded", &problem));
  EXPECT_NE(problem, "");
}

}  // namespace
