/*
 * Checks UnpackRowLength against a brute-force model of how GL steps from one unpacked row to the
 * next, then uploads padded rows through ZyPixelBufferWrite and reads them back. SteppedBytes is
 * the model: a row of L pixels occupies L * pixelBytes bytes rounded up to the unpack alignment.
 * The first test asks, for each pixel size and each row byte count up to 600, whether some length
 * reproduces the row bytes exactly, and requires UnpackRowLength to return a positive length
 * exactly when one exists. The second test relies on UploadTo applying such a row length and
 * restoring the unpack state afterwards.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/gl/ZyPixelBufferWrite.h"
#include "foundation/gl/ZyTexture.h"
#include "tests/support/Pixels.h"

namespace {

using zytl::gl::UnpackRowLength;

// GL's own stepping: a row of `length` pixels rounded up to the alignment
// chosen from the row bytes (8, 4, 2 or 1: the largest that divides them).
int64_t SteppedBytes(int32_t rowBytes, int32_t length, int32_t pixelBytes) {
  // Example: 12 row bytes give alignment 4, and 6 give 2; with 4-byte pixels no length then steps
  // exactly 6 bytes, since length 1 gives 4 and length 2 already needs 8.
  const int32_t alignment = rowBytes % 8 == 0 ? 8 : rowBytes % 4 == 0 ? 4 : rowBytes % 2 == 0 ? 2 : 1;
  // Widened to 64 bits before multiplying. Example: 20 row bytes, 3-byte pixels, alignment 4;
  // length 6 gives 18, rounded up to 20, an exact match.
  return (static_cast<int64_t>(length) * pixelBytes + alignment - 1) / alignment * alignment;
}

TEST(GlPixelBufferRows, RowLengthStepsExactlyTheRowBytesWheneverAnyLengthDoes) {
  for (int32_t pixelBytes : {1, 2, 3, 4, 6, 8, 12, 16}) {
    for (int32_t rowBytes = 1; rowBytes <= 600; ++rowBytes) {
      bool any = false;
      // Rounding only ever adds bytes, so once length * pixelBytes exceeds rowBytes no longer
      // length can match; the loop also stops at the first match.
      for (int32_t length = 1; length * pixelBytes <= rowBytes && !any; ++length)
        any = SteppedBytes(rowBytes, length, pixelBytes) == rowBytes;
      const int32_t length = UnpackRowLength(rowBytes, pixelBytes);
      SCOPED_TRACE(::testing::Message() << pixelBytes << " bytes a pixel, " << rowBytes << " a row");
      // ASSERT rather than EXPECT, so the first mismatch ends the test instead of flooding it with
      // failures for later sizes.
      ASSERT_EQ(length > 0, any);
      if (length > 0) {
        EXPECT_EQ(SteppedBytes(rowBytes, length, pixelBytes), rowBytes);
        EXPECT_LE(static_cast<int64_t>(length) * pixelBytes, rowBytes);
      }
    }
  }
  // A row byte count that is zero or negative, or a pixel size of zero, yields -1.
  EXPECT_EQ(UnpackRowLength(0, 4), -1);
  EXPECT_EQ(UnpackRowLength(-8, 4), -1);
  EXPECT_EQ(UnpackRowLength(16, 0), -1);
  EXPECT_EQ(zytl::gl::UnpackBytesPerPixel(GL_BGRA, GL_UNSIGNED_BYTE), 4);
  EXPECT_EQ(zytl::gl::UnpackBytesPerPixel(GL_RGB, GL_HALF_FLOAT), 6);
  EXPECT_EQ(zytl::gl::UnpackBytesPerPixel(GL_RGBA, GL_FLOAT), 16);
  // Only format and type pairs UnpackBytesPerPixel knows are counted; this one gives 0.
  EXPECT_EQ(zytl::gl::UnpackBytesPerPixel(GL_RGBA, GL_UNSIGNED_SHORT), 0);
}

TEST(GlPixelBufferRows, PaddedRowsUploadWithoutShear) {
  // Each row is 5 * 4 = 20 pixel bytes plus 12 bytes of padding, 32 bytes in all.
  const int w = 5, h = 4, rowBytes = w * 4 + 12;
  auto texture = zytl::gl::ZyTexture::MakeShared(
      new zytl::gl::ZyTexture(GL_RGBA, w, h, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr, GL_NEAREST));
  // Sized explicitly for the padded rows: 32 * 4 = 128 bytes.
  zytl::gl::ZyPixelBufferWrite buffer(texture, rowBytes * h);
  ASSERT_EQ(buffer.ByteSize(), static_cast<uint32_t>(rowBytes * h));
  auto* data = static_cast<uint8_t*>(buffer.Map());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t p[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255};
      std::memcpy(data + y * rowBytes + x * 4, p, 4);
    }
    // Padding is filled with 0xEE, so if the upload stepped rows by 20 bytes instead of 32,
    // padding bytes would be read as pixels and the comparison below would fail.
    std::memset(data + y * rowBytes + w * 4, 0xEE, 12);
  }
  buffer.Unmap();
  // With 32 row bytes and 4-byte pixels, the first test guarantees a row length whose stepped size
  // is exactly 32.
  buffer.UploadTo(texture, rowBytes);
  const auto back = pendrel::test::ReadTextureRGBA8(texture->Name(), w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(back[static_cast<size_t>(y) * w + x],
                (pendrel::test::RGBA8{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255}));
  GLint rowLength = -1, alignment = -1;
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // 0 and 4 are GL's defaults, so the upload put the unpack state back as it found it.
  EXPECT_EQ(rowLength, 0);
  EXPECT_EQ(alignment, 4);
}

}  // namespace
