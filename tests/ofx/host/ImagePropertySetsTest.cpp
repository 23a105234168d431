// The image handles over an ImageInstance, read through the property suite:
// bounds and data pointer of a CPU image for the plug-in's region, the
// origin from the clip's offset and region, the texture table of a GL image,
// and nothing a plug-in may write.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "ofx/host/ImageInstance.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/ImageInstancePropertySet_GL.h"
#include "tests/ofx/support/ClipWorld.h"

namespace OFX = kavo::pendrel::OFX;
using kavo::pendrel::ofxtest::ClipWorld;

namespace {

// Reads the CPU and GL image property sets built over an ImageInstance, through ClipWorld's
// property suite. MakeClipImage refreshes a clip and builds a 1920 x 1080 image on it whose rows
// are 2048 pixels wide. ReadImage then reads back bounds, region of definition, row bytes, render
// scale and, if asked, the data pointer. The table-driven tests follow how a plug-in's region is
// rounded and clamped, how the origin follows the output clip's region and aspect, and how a GL
// texture format sets depth, components and row bytes. The last test covers identifiers, kind
// bits, refused writes and ClearForRelease. kImageNaN and kImageInf feed the non-finite cases.
constexpr double kImageNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kImageInf = std::numeric_limits<double>::infinity();

// A 1920 x 1080 RGBA byte image in a 2048-wide allocation, over "Source"
// refreshed for a 1920 x 1080 frame at `aspect` under `outputRegion`.
std::shared_ptr<OFX::ImageInstance> MakeClipImage(ClipWorld& w, double aspect, const OfxRectD& outputRegion,
                                              float imageAspect, bool withPixels = true, bool output = false) {
  // The origin test needs the output clip, whose region places the image; the other tests use the
  // source.
  const auto& clip = output ? w.output : w.source;
  w.Update(*clip, 1920, 1080, aspect, outputRegion);
  auto image = std::make_shared<OFX::ImageInstance>(clip, 5.0, 5.0, 1.0f, imageAspect);
  // Texture name 7 is what the GL test expects back as the index for every known format.
  image->texture.name = 7;
  image->texture.internalFormat = GL_RGBA8;
  image->texture.allocatedWidth = 2048;
  image->texture.allocatedHeight = 1080;
  image->texture.contentWidth = 1920;
  image->texture.contentHeight = 1080;
  image->bytesPerPixel = 4;
  // Rows span the whole 2048-pixel allocation: 2048 × 4 = 8192 bytes, not 1920 × 4.
  image->rowBytes = 2048 * 4;
  // 8192 × 1080 zero bytes; the GL test skips this because it never reads a data pointer.
  if (withPixels) image->pixelBuffer.assign(static_cast<size_t>(image->rowBytes) * 1080, 0);
  return image;
}

struct ImageReadback {
  // Every field starts at -1 so a read that writes nothing shows up as a mismatch.
  int bounds[4] = {-1, -1, -1, -1};
  int rod[4] = {-1, -1, -1, -1};
  void* data = nullptr;
  int rowBytes = -1;
  double scale[2] = {-1, -1};
};

// Uses EXPECT, not ASSERT, so one failed read is reported and the remaining reads still run.
ImageReadback ReadImage(ClipWorld& w, OFX::PropertyMap& set, bool withData) {
  ImageReadback r;
  const OfxPropertySetHandle h = OFX::PropertySetHandleOf(&set);
  EXPECT_EQ(w.propertySuite.propGetIntN(h, kOfxImagePropBounds, 4, r.bounds), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetIntN(h, kOfxImagePropRegionOfDefinition, 4, r.rod), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxImagePropRowBytes, 0, &r.rowBytes), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetDoubleN(h, kOfxImageEffectPropRenderScale, 2, r.scale), kOfxStatOK);
  if (withData) {
    EXPECT_EQ(w.propertySuite.propGetPointer(h, kOfxImagePropData, 0, &r.data), kOfxStatOK);
  }
  return r;
}

struct RegionCase {
  const char* name;
  bool hasRegion;
  OfxRectD region;
  int bounds[4];
  // Byte offset of the expected data pointer from the start of pixelBuffer.
  long dataOffset;  // -1: null
};

TEST(ImageInstancePropertySet, BoundsAndDataForThePluginsRegion) {
  const long row = 2048 * 4;
  // Widening floors the low edges and ceils the high ones: {10.2, 20.7, 99.1, 50.0} becomes {10,
  // 20, 100, 50}, and the data pointer lands at 20 × 8192 + 10 × 4 = 163880. In these cases the
  // pointer is null only where the bottom edge is clamped to row 1080, one past the last row; a
  // zero-width region at row 0 still gets the buffer start.
  const RegionCase cases[] = {
      {"whole image", false, {}, {0, 0, 1920, 1080}, 0},
      {"widened to whole pixels", true, {10.2, 20.7, 99.1, 50.0}, {10, 20, 100, 50}, 20 * row + 10 * 4},
      {"left of the image", true, {-500, 0, -100, 50}, {0, 0, 0, 50}, 0},
      {"above the image", true, {10, 2000, 20, 3000}, {10, 1080, 20, 1080}, -1},
      {"NaN side", true, {kImageNaN, 0, 10, 10}, {0, 0, 0, 0}, 0},
      {"huge sides", true, {-1e300, -1e300, 1e300, 1e300}, {0, 0, 1920, 1080}, 0},
      {"infinite sides", true, {-kImageInf, 5, kImageInf, 6}, {0, 5, 1920, 6}, 5 * row},
      {"beyond int", true, {3e9, 3e9, 4e9, 4e9}, {1920, 1080, 1920, 1080}, -1},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClipWorld w;
    auto image = MakeClipImage(w, 1.0, {}, 1.0f);
    // A null region means the plug-in asked for none, so the whole image is used.
    OFX::ImageInstancePropertySet set(image.get(), c.hasRegion ? &c.region : nullptr);
    const ImageReadback r = ReadImage(w, set, true);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.bounds[i], c.bounds[i]) << i;
    const int full[4] = {0, 0, 1920, 1080};
    // The region of definition is the full image whatever region was asked for.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.rod[i], full[i]) << i;
    EXPECT_EQ(r.rowBytes, row) << "rows as wide as the allocation";
    if (c.dataOffset < 0) {
      EXPECT_EQ(r.data, nullptr);
    } else {
      EXPECT_EQ(static_cast<uint8_t*>(r.data), image->pixelBuffer.data() + c.dataOffset);
    }
  }
}

TEST(ImageInstancePropertySet, OriginFromTheClipsOffsetAndRegion) {
  struct Row {
    const char* name;
    double clipAspect;
    OfxRectD outputRegion;
    float imageAspect;
    int origin[2];
    double scale[2];
  };
  // The output placed with its region's corner at (-100, -50): its image
  // starts there (inputs keep their own place, whatever the output's).
  const Row rows[] = {
      // At aspect 2 the corner is halved across; scales 1.
      {"aspect 2", 2.0, {-100, -50, 3740, 1030}, 2.0f, {-50, -50}, {1, 1}},
      {"aspect 1", 1.0, {-100, -50, 1820, 1030}, 1.0f, {-100, -50}, {1, 1}},
      // An image aspect of 0 divides nothing: taken as 1.
      {"aspect 0 taken as 1", 2.0, {-100, -50, 3740, 1030}, 0.0f, {-50, -50}, {0.5, 1}},
      {"non-finite aspect taken as 1", 2.0, {-100, -50, 3740, 1030}, std::numeric_limits<float>::infinity(),
       {-50, -50}, {0.5, 1}},
      // An offset beyond any int: clamped, not undefined.
      {"huge offset", 1.0, {-1e300, -1e300, 0, 0}, 1.0f, {-(1 << 29), -(1 << 29)}, {1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ClipWorld w;
    auto image = MakeClipImage(w, row.clipAspect, row.outputRegion, row.imageAspect, true, true);
    OFX::ImageInstancePropertySet set(image.get(), nullptr);
    const ImageReadback r = ReadImage(w, set, true);
    EXPECT_EQ(r.rod[0], row.origin[0]);
    EXPECT_EQ(r.rod[1], row.origin[1]);
    // The image keeps its 1920 × 1080 size from wherever its origin lands.
    EXPECT_EQ(r.rod[2], row.origin[0] + 1920);
    EXPECT_EQ(r.rod[3], row.origin[1] + 1080);
    EXPECT_EQ(r.bounds[0], row.origin[0]);
    EXPECT_DOUBLE_EQ(r.scale[0], row.scale[0]);
    EXPECT_DOUBLE_EQ(r.scale[1], row.scale[1]);
    // No region is passed, so the data pointer is the start of the buffer.
    EXPECT_EQ(static_cast<uint8_t*>(r.data), image->pixelBuffer.data());
  }
}

TEST(ImageInstancePropertySet_GL, TextureFormatTable) {
  struct Row {
    int format;
    unsigned name;
    int index;
    const char* depth;
    const char* components;
    int rowBytes;
  };
  // Row bytes follow the allocation width times the format's components and component size: 2048 ×
  // 4 × 2 = 16384 for GL_RGBA16F, and 2048 × 3 × 4 = 24576 for GL_RGB32F.
  const Row rows[] = {
      {GL_RGBA8, 7, 7, kOfxBitDepthByte, kOfxImageComponentRGBA, 2048 * 4},
      {GL_RGBA16F, 7, 7, kOfxBitDepthShort, kOfxImageComponentRGBA, 2048 * 4 * 2},
      {GL_RGB32F, 7, 7, kOfxBitDepthFloat, kOfxImageComponentRGB, 2048 * 3 * 4},
      {GL_R8, 7, 7, kOfxBitDepthByte, kOfxImageComponentAlpha, 2048},
      {GL_R16F, 7, 7, kOfxBitDepthShort, kOfxImageComponentAlpha, 2048 * 2},
      {GL_SRGB8_ALPHA8, 7, 7, kOfxBitDepthByte, kOfxImageComponentRGBA, 2048 * 4},
      // Known to neither table: texture 0, no depth, no components.
      {GL_RGB16, 7, 0, kOfxBitDepthNone, kOfxImageComponentNone, 0},
      {GL_RG8, 7, 0, kOfxBitDepthNone, kOfxImageComponentNone, 0},
      {0, 0, 0, kOfxBitDepthNone, kOfxImageComponentNone, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    ClipWorld w;
    // A GL image needs no CPU pixels.
    auto image = MakeClipImage(w, 1.0, {}, 1.0f, false);
    image->texture.internalFormat = row.format;
    image->texture.name = row.name;
    OFX::ImageInstancePropertySet_GL set(image.get());
    const OfxPropertySetHandle h = OFX::PropertySetHandleOf(&set);
    int index = -1, target = -1;
    char* depth = nullptr;
    char* components = nullptr;
    ASSERT_EQ(w.propertySuite.propGetInt(h, kOfxImageEffectPropOpenGLTextureIndex, 0, &index), kOfxStatOK);
    ASSERT_EQ(w.propertySuite.propGetInt(h, kOfxImageEffectPropOpenGLTextureTarget, 0, &target), kOfxStatOK);
    ASSERT_EQ(w.propertySuite.propGetString(h, kOfxImageEffectPropPixelDepth, 0, &depth), kOfxStatOK);
    ASSERT_EQ(w.propertySuite.propGetString(h, kOfxImageEffectPropComponents, 0, &components), kOfxStatOK);
    EXPECT_EQ(index, row.index);
    // The target is GL_TEXTURE_2D for every row, even when the format is unknown.
    EXPECT_EQ(target, GL_TEXTURE_2D);
    EXPECT_STREQ(depth, row.depth);
    EXPECT_STREQ(components, row.components);
    const ImageReadback r = ReadImage(w, set, false);
    EXPECT_EQ(r.rowBytes, row.rowBytes);
    const int full[4] = {0, 0, 1920, 1080};
    // An index of 0 marks the rows whose format is known to neither table; for those, bounds and
    // region of definition read as all zero.
    const bool known = row.index != 0;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(r.bounds[i], known ? full[i] : 0) << i << ": 1920 wide in a 2048 allocation";
      EXPECT_EQ(r.rod[i], known ? full[i] : 0) << i;
    }
  }
}

TEST(ImageInstancePropertySet, EveryImageHasItsOwnIdentifierAndNothingIsWritable) {
  ClipWorld w;
  auto first = MakeClipImage(w, 1.0, {}, 1.0f);
  auto second = MakeClipImage(w, 1.0, {}, 1.0f);
  OFX::ImageInstancePropertySet a(first.get(), nullptr);
  OFX::ImageInstancePropertySet b(first.get(), nullptr);
  OFX::ImageInstancePropertySet c(second.get(), nullptr);
  OFX::ImageInstancePropertySet_GL g(first.get());
  const auto identifier = [&](OFX::PropertyMap& set) {
    char* text = nullptr;
    EXPECT_EQ(w.propertySuite.propGetString(OFX::PropertySetHandleOf(&set), kOfxImagePropUniqueIdentifier, 0, &text),
              kOfxStatOK);
    // A null result becomes an empty string, so a failed read fails the comparisons instead of
    // building a std::string from null.
    return std::string(text != nullptr ? text : "");
  };
  // The identifier is 36 characters long, and is not the text of a default-constructed ZyID.
  EXPECT_EQ(identifier(a).size(), 36u);
  EXPECT_NE(identifier(a), zytl::ZyID().ToString());
  // The identifier follows the ImageInstance: two CPU sets and the GL set over the first image
  // agree, and the second image's differs.
  EXPECT_EQ(identifier(a), identifier(b)) << "one image, one identifier";
  EXPECT_EQ(identifier(a), identifier(g));
  EXPECT_NE(identifier(a), identifier(c));

  // The CPU image's kind bits, and every write refused.
  EXPECT_TRUE(a.kind.load() & OFX::HandleKindCPUImage);
  EXPECT_TRUE(a.kind.load() & OFX::HandleKindPropertySet);
  EXPECT_TRUE(g.kind.load() & OFX::HandleKindGLImage);
  const OfxPropertySetHandle h = OFX::PropertySetHandleOf(&a);
  const OfxPropertySetHandle gh = OFX::PropertySetHandleOf(&g);
  for (const char* name : {kOfxPropType, kOfxImageEffectPropPixelDepth, kOfxImageEffectPropComponents,
                           kOfxImageEffectPropPreMultiplication, kOfxImagePropField, kOfxImagePropUniqueIdentifier})
    EXPECT_EQ(w.propertySuite.propSetString(h, name, 0, "x"), kOfxStatErrBadHandle) << name;
  for (const char* name : {kOfxImageEffectPropRenderScale, kOfxImagePropPixelAspectRatio})
    EXPECT_EQ(w.propertySuite.propSetDouble(h, name, 0, 2.0), kOfxStatErrBadHandle) << name;
  for (const char* name : {kOfxImagePropBounds, kOfxImagePropRegionOfDefinition, kOfxImagePropRowBytes})
    EXPECT_EQ(w.propertySuite.propSetInt(h, name, 0, 3), kOfxStatErrBadHandle) << name;
  EXPECT_EQ(w.propertySuite.propSetPointer(h, kOfxImagePropData, 0, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(w.propertySuite.propReset(h, kOfxImagePropBounds), kOfxStatErrBadHandle);
  for (const char* name : {kOfxImageEffectPropOpenGLTextureIndex, kOfxImageEffectPropOpenGLTextureTarget,
                           kOfxImagePropBounds, kOfxImagePropRowBytes})
    EXPECT_EQ(w.propertySuite.propSetInt(gh, name, 0, 3), kOfxStatErrBadHandle) << name;

  // Released: no pointer into the pixels stays.
  a.ClearForRelease();
  // data starts as its own, non-null address so the null read back is known to have been written.
  void* data = &data;
  int rowBytes = -1;
  EXPECT_EQ(w.propertySuite.propGetPointer(h, kOfxImagePropData, 0, &data), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxImagePropRowBytes, 0, &rowBytes), kOfxStatOK);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(rowBytes, 0);
}

}  // namespace
