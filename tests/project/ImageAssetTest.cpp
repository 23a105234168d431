// The project stand-in's image assets read from files through Qt.
#include <Imath/half.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "siblings/project/assets/ImageAsset.h"
#include "tests/support/TempDir.h"

namespace {

using kavo::project::ImageAsset;

std::wstring ImageAssetWide(const std::string& s) { return QString::fromStdString(s).toStdWString(); }

// Each row names a file and what the asset should report. Rows with status 1 are checked only for
// availability, filename, a zero size and a failing GetPixels, because the loop continues before
// the format fields.
TEST(ImageAssetTest, FilesReportWhatTheyHold) {
  pendrel::test::TempDir dir;
  // The alpha of 128 makes the PNG keep an alpha channel, so the row expects alpha 1 and 32 bits.
  QImage rgba(40, 20, QImage::Format_ARGB32);
  rgba.fill(QColor(10, 20, 30, 128));
  // JPEG stores no alpha, so this row expects 24 bits and alpha 0.
  QImage rgb(7, 3, QImage::Format_RGB32);
  rgb.fill(QColor(200, 100, 50));
  // RGBA64 saved as PNG keeps 16 bits per channel, so the row expects 64 bits and data type 50.
  QImage wide(6, 4, QImage::Format_RGBA64);
  wide.fill(QColor::fromRgba64(65535, 32768, 0, 65535));
  struct Case {
    const char* what;
    std::string path;
    int status, width, height, dataType, order, bits, alpha;
  } cases[] = {
      {"8-bit RGBA PNG", dir.File("rgba.png"), 0, 40, 20, 10, 2, 32, 1},
      {"8-bit RGB JPEG", dir.File("rgb.jpg"), 0, 7, 3, 10, 1, 24, 0},
      {"16-bit PNG", dir.File("wide.png"), 0, 6, 4, 50, 2, 64, 1},
      {"missing file", dir.File("missing.png"), 1, 0, 0, 10, 4, 32, 1},
      {"not a picture", dir.Write("text.png", "PNG? no"), 1, 0, 0, 10, 4, 32, 1},
      {"a folder", dir.Path(), 1, 0, 0, 10, 4, 32, 1},
  };
  // Only the first three rows need saving. The missing file is never created, dir.Write already
  // wrote the text file, and the folder row is the temporary directory itself.
  ASSERT_TRUE(rgba.save(QString::fromStdString(cases[0].path)));
  ASSERT_TRUE(rgb.save(QString::fromStdString(cases[1].path)));
  ASSERT_TRUE(wide.save(QString::fromStdString(cases[2].path)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto asset = ImageAsset::Create(ImageAssetWide(c.path));
    // Create returns an object even for unreadable paths, and failure shows only through Status.
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->Status(), c.status);
    EXPECT_EQ(asset->IsAvailable(), c.status == 0);
    EXPECT_EQ(asset->Filename(), ImageAssetWide(c.path));
    EXPECT_EQ(asset->Width(), c.width);
    EXPECT_EQ(asset->Height(), c.height);
    if (c.status != 0) {
      // A failed asset answers a pixel request with a nonzero status instead of throwing.
      EXPECT_NE(asset->GetPixels(10, 0, 0, false).status, 0);
      continue;
    }
    EXPECT_EQ(asset->PixelChannelDataType(), c.dataType);
    EXPECT_EQ(asset->PixelChannelOrder(), c.order);
    EXPECT_EQ(asset->PixelBitCount(), c.bits);
    EXPECT_EQ(asset->Alpha(), c.alpha);
    EXPECT_EQ(asset->PixelAspectRatio(), 1.0);
  }
}

// Each case gives limits and the size expected from the 400 x 100 image. A zero or negative limit
// means no limit, and a large limit never enlarges. For {100, 100}, width is the tighter limit:
// 100/400 = 0.25, so the height is 25. For {1, 1}, the height would be 0.25, yet 1 is expected, so
// neither side drops below one pixel.
TEST(ImageAssetTest, PixelsAreScaledWithinTheLimitsWithTheAspectKept) {
  pendrel::test::TempDir dir;
  QImage image(400, 100, QImage::Format_ARGB32);
  image.fill(QColor(255, 128, 0, 255));
  const std::string path = dir.File("wide.png");
  ASSERT_TRUE(image.save(QString::fromStdString(path)));
  const auto asset = ImageAsset::Create(ImageAssetWide(path));
  struct Case {
    int maxWidth, maxHeight, width, height;
  } cases[] = {{0, 0, 400, 100}, {-5, 0, 400, 100}, {1000, 1000, 400, 100}, {200, 0, 200, 50},
               {0, 10, 40, 10},  {100, 100, 100, 25}, {1, 1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxWidth << " x " << c.maxHeight);
    const ImageAsset::PixelBuffer buffer = asset->GetPixels(10, c.maxWidth, c.maxHeight, false);
    ASSERT_EQ(buffer.status, 0);
    EXPECT_EQ(buffer.width, c.width);
    EXPECT_EQ(buffer.height, c.height);
    EXPECT_EQ(buffer.channelOrder, kavo::project::ZyChannelOrder_BGRA);
    // Rows may be padded beyond width * 4, so the centre address below steps by rowBytes and not
    // by width.
    EXPECT_GE(buffer.rowBytes, buffer.width * 4);
    EXPECT_GE(buffer.byteSize, static_cast<int64_t>(buffer.rowBytes) * buffer.height);
    const uint8_t* centre = buffer.pixels.get() + (buffer.height / 2) * buffer.rowBytes + (buffer.width / 2) * 4;
    // In BGRA order, the fill colour (255, 128, 0, 255) comes back as 0, 128, 255, 255.
    EXPECT_EQ(centre[0], 0);
    EXPECT_EQ(centre[1], 128);
    EXPECT_EQ(centre[2], 255);
    EXPECT_EQ(centre[3], 255);
  }
}

TEST(ImageAssetTest, WidePixelsComeAsHalfOrFloatAndNarrowRowsArePadded) {
  pendrel::test::TempDir dir;
  QImage wide(3, 2, QImage::Format_RGBA64);
  wide.fill(QColor::fromRgba64(65535, 32768, 0, 16384));
  const std::string widePath = dir.File("wide.png");
  ASSERT_TRUE(wide.save(QString::fromStdString(widePath)));
  const auto asset = ImageAsset::Create(ImageAssetWide(widePath));
  // Type 50 yields 2-byte halves and type 60 yields 4-byte floats; e is the byte count per
  // channel.
  for (int type : {50, 60}) {
    SCOPED_TRACE(type);
    const ImageAsset::PixelBuffer buffer = asset->GetPixels(type, 0, 0, false);
    ASSERT_EQ(buffer.status, 0);
    EXPECT_EQ(buffer.dataType, type);
    EXPECT_FALSE(buffer.linear);
    const int e = type == 50 ? 2 : 4;
    // Three pixels of four channels with no padding give 24 bytes for halves and 48 for floats.
    ASSERT_EQ(buffer.rowBytes, 3 * 4 * e);
    float v[4];
    for (int k = 0; k < 4; ++k) {
      // This reads the second row (offset rowBytes), third pixel (index 2), channel k. For halves
      // and k = 1, the offset is 24 + 9 * 2 = 42.
      const uint8_t* at = buffer.pixels.get() + buffer.rowBytes + (2 * 4 + k) * e;
      if (type == 50) {
        uint16_t bits;
        std::memcpy(&bits, at, 2);
        Imath::half h;
        h.setBits(bits);
        v[k] = h;
      } else {
        std::memcpy(&v[k], at, 4);
      }
    }
    EXPECT_NEAR(v[0], 0.0f, 1e-3f);  // BGRA
    // Green stays near 0.5 although alpha is near 0.25, so the channels are neither multiplied by
    // alpha nor passed through a transfer curve.
    EXPECT_NEAR(v[1], 32768.0f / 65535.0f, 1e-3f);
    EXPECT_NEAR(v[2], 1.0f, 1e-3f);
    EXPECT_NEAR(v[3], 16384.0f / 65535.0f, 1e-3f);
  }
  // Three channels of an odd width: rows padded to four bytes, as Qt keeps
  // them.
  QImage rgb(5, 2, QImage::Format_RGB32);
  // Five three-byte pixels need 15 bytes per row, which are padded to 16.
  rgb.fill(QColor(1, 2, 3));
  const std::string rgbPath = dir.File("rgb.png");
  ASSERT_TRUE(rgb.save(QString::fromStdString(rgbPath)));
  const ImageAsset::PixelBuffer narrow = ImageAsset::Create(ImageAssetWide(rgbPath))->GetPixels(10, 0, 0, false);
  ASSERT_EQ(narrow.status, 0);
  EXPECT_EQ(narrow.channelOrder, kavo::project::ZyChannelOrder_RGB);
  EXPECT_EQ(narrow.rowBytes, 16);
  // The second row starts at byte 16, and pixel 4 starts 12 bytes into it. In RGB order, byte 12
  // is red (1) and byte 14 is blue (3).
  EXPECT_EQ(narrow.pixels[16 + 12], 1);
  EXPECT_EQ(narrow.pixels[16 + 14], 3);
}

TEST(ImageAssetTest, PicturesInMemoryHandBackACopyOfTheirPixels) {
  // A picture built in memory with a size counts as available before it holds any pixels.
  ImageAsset asset(zytl::ZyID(), L"memory", 2, 2);
  EXPECT_TRUE(asset.IsAvailable());
  EXPECT_NE(asset.GetPixels(10, 0, 0, false).status, 0);  // none given yet
  ImageAsset::PixelBuffer buffer;
  buffer.status = 0;
  buffer.width = 1;
  buffer.height = 1;
  buffer.channelOrder = kavo::project::ZyChannelOrder_BGR;
  buffer.rowBytes = 3;
  buffer.byteSize = 3;
  buffer.pixels.reset(new uint8_t[3]{7, 8, 9});
  // SetPixels takes its size from the buffer: 2 x 2 becomes 1 x 1. A BGR channel order makes the
  // asset report no alpha and 24 bits.
  asset.SetPixels(buffer);
  EXPECT_EQ(asset.Width(), 1);
  EXPECT_EQ(asset.Alpha(), 0);
  EXPECT_EQ(asset.PixelBitCount(), 24);
  ImageAsset::PixelBuffer got = asset.GetPixels(10, 0, 0, false);
  ASSERT_EQ(got.status, 0);
  // The stored pixels stay at 7 because each GetPixels call returns its own copy, which the caller
  // may overwrite.
  got.pixels[0] = 99;  // the caller converts in place
  EXPECT_EQ(asset.GetPixels(10, 0, 0, false).pixels[0], 7);
}

}  // namespace
