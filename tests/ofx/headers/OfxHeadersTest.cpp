// Our OpenFX declarations, compiled as C++ here and as C in OfxHeadersC.c,
// carry the published strings, codes and layouts.
#include <gtest/gtest.h>

#include <cstddef>
#include <climits>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxKeySyms.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxPixels.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"
#include "tests/ofx/headers/OfxHeadersC.h"

namespace {

#define E(macro, expected) OfxHeaderString{#macro, macro, expected},
const OfxHeaderString kStringsCpp[] = {
#include "tests/ofx/headers/OfxHeaderStrings.inc"
};
#undef E

TEST(OfxHeaders, StringsMatchTheStandardInCAndCpp) {
  // The loop below indexes the C array with the C++ index, so equal counts are checked first; a
  // shorter C list would otherwise be read past its end.
  ASSERT_EQ(kOfxHeaderStringsCCount, std::size(kStringsCpp));
  std::set<std::string> macros;
  for (std::size_t i = 0; i < std::size(kStringsCpp); ++i) {
    const OfxHeaderString& cpp = kStringsCpp[i];
    const OfxHeaderString& c = kOfxHeaderStringsC[i];
    EXPECT_STREQ(cpp.value, cpp.expected) << cpp.macro << " (C++)";
    EXPECT_STREQ(c.value, c.expected) << c.macro << " (C)";
    // Entry i of both lists must name the same macro, so the C and C++ lists stay in the same
    // order.
    EXPECT_STREQ(c.macro, cpp.macro);
    // std::set::insert reports false for a name it already holds, so an entry repeated in the .inc
    // file fails here.
    EXPECT_TRUE(macros.insert(cpp.macro).second) << cpp.macro << " listed twice";
  }
}

// Each expected string is the published spelling, misspellings included, and some differ from the
// macro's own name, so a header that corrects any of them fails this test.
TEST(OfxHeaders, PublishedQuirksAreKept) {
  EXPECT_STREQ(kOfxPropKeySym, "kOfxPropKeySym");
  EXPECT_STREQ(kOfxPropKeyString, "kOfxPropKeyString");
  EXPECT_STREQ(kOfxParamPropUseHostOverlayHandle, "kOfxParamPropUseHostOverlayHandle");
  EXPECT_STREQ(kOfxParamPropPersistant, "OfxParamPropPersistant");
  EXPECT_STREQ(kOfxParamPropInteractPreferedSize, "OfxParamPropInteractPreferedSize");
  EXPECT_STREQ(kOfxInteractPropViewportSize, "OfxInteractPropViewport");
  EXPECT_STREQ(kOfxImageEffectPropSupportsMultipleClipDepths, "OfxImageEffectPropMultipleClipDepths");
  EXPECT_STREQ(kOfxImageEffectPropProjectPixelAspectRatio, "OfxImageEffectPropPixelAspectRatio");
  EXPECT_STREQ(kOfxImageEffectFrameVarying, "OfxImageEffectFrameVarying");
  EXPECT_STREQ(kOfxParamPropCustomInterpCallbackV1, "OfxParamPropCustomCallbackV1");
  EXPECT_STREQ(kOfxImageEffectPluginRenderThreadSafety, "OfxImageEffectPluginRenderThreadSafety");
  // Detach has the leading "k", attach has not.
  EXPECT_STREQ(kOfxActionOpenGLContextDetached, "kOfxActionOpenGLContextDetached");
  EXPECT_STREQ(kOfxActionOpenGLContextAttached, "OfxActionOpenGLContextAttached");
}

TEST(OfxHeaders, StatusCodesAboveTheCoreOnesInCAndCpp) {
  // The three codes are expected at 1000, 1001 and 1002 in this order, matching i in the loop.
  const int cpp[3] = {kOfxStatErrImageFormat, kOfxStatGLOutOfMemory, kOfxStatGLRenderFailed};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cpp[i], 1000 + i);
    EXPECT_EQ(kOfxLargeStatusCodesC[i], 1000 + i);
  }
}

TEST(OfxHeaders, PixelTypesArePackedComponentsInCAndCpp) {
  // The pairs run sizeof then offsetof of the last component, per type: four RGBA, four RGB, then
  // three YUVA, 22 values in all.
  const std::size_t cpp[22] = {
      sizeof(OfxRGBAColourB), offsetof(OfxRGBAColourB, a), sizeof(OfxRGBAColourS), offsetof(OfxRGBAColourS, a),
      sizeof(OfxRGBAColourF), offsetof(OfxRGBAColourF, a), sizeof(OfxRGBAColourD), offsetof(OfxRGBAColourD, a),
      sizeof(OfxRGBColourB),  offsetof(OfxRGBColourB, b),  sizeof(OfxRGBColourS),  offsetof(OfxRGBColourS, b),
      sizeof(OfxRGBColourF),  offsetof(OfxRGBColourF, b),  sizeof(OfxRGBColourD),  offsetof(OfxRGBColourD, b),
      sizeof(OfxYUVAColourB), offsetof(OfxYUVAColourB, a), sizeof(OfxYUVAColourS), offsetof(OfxYUVAColourS, a),
      sizeof(OfxYUVAColourF), offsetof(OfxYUVAColourF, a)};
  // The expected numbers mean no padding, for example OfxRGBAColourF is 4 floats of 16 bytes with
  // a at 12, and OfxRGBColourD is 24 bytes with b at 16.
  const std::size_t expected[22] = {4, 3, 8, 6, 16, 12, 32, 24, 3, 2, 6, 4, 12, 8, 24, 16, 4, 3, 8, 6, 16, 12};
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(cpp[i], expected[i]) << i;
    EXPECT_EQ(kOfxPixelLayoutC[i], expected[i]) << i;
  }
  EXPECT_EQ(OfxHeadersCPixelSum(), 40);
  // A row of RGBA bytes read in place.
  const unsigned char row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Copying 8 bytes into two packed byte pixels makes the second pixel start at byte 4, so its r
  // is 5 and its a is 8; this holds only with the layout checked above.
  OfxRGBAColourB pixels[2];
  std::memcpy(pixels, row, sizeof row);
  EXPECT_EQ(pixels[1].r, 5);
  EXPECT_EQ(pixels[1].a, 8);
}

TEST(OfxHeaders, StatusCodesAreZeroToFourteenInCAndCpp) {
  // The array lists the codes in their published order, so each code must equal its position, from
  // kOfxStatOK at 0 to kOfxStatReplyDefault at 14.
  const int cpp[15] = {kOfxStatOK,          kOfxStatFailed,         kOfxStatErrFatal,   kOfxStatErrUnknown,
                       kOfxStatErrMissingHostFeature, kOfxStatErrUnsupported, kOfxStatErrExists,
                       kOfxStatErrFormat,   kOfxStatErrMemory,      kOfxStatErrBadHandle, kOfxStatErrBadIndex,
                       kOfxStatErrValue,    kOfxStatReplyYes,       kOfxStatReplyNo,    kOfxStatReplyDefault};
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(cpp[i], i);
    EXPECT_EQ(kOfxStatusCodesC[i], i);
  }
  EXPECT_EQ(kOfxFlagInfiniteMax, INT_MAX);
  EXPECT_EQ(kOfxFlagInfiniteMin, INT_MIN);
  EXPECT_EQ(kOfxImageEffectPluginApiVersion, 1);
  EXPECT_STREQ(kOfxImageEffectPluginApi, "OfxImageEffectPluginAPI");
}

// OfxHeadersCCallThrough calls through suite tables built in C, and its result must come back as
// kOfxStatErrUnknown.
TEST(OfxHeaders, CSuiteTablesCallThrough) { EXPECT_EQ(OfxHeadersCCallThrough(), kOfxStatErrUnknown); }

TEST(OfxHeaders, LayoutsAgreeBetweenCAndCpp) {
  const std::size_t cpp[8] = {sizeof(OfxHost),           sizeof(OfxPlugin),  sizeof(OfxPropertySuiteV1),
                              sizeof(OfxParameterSuiteV1), sizeof(OfxRangeD),  sizeof(OfxRectI),
                              offsetof(OfxPlugin, pluginVersionMajor), offsetof(OfxParameterSuiteV1, paramCopy)};
  // These numbers presume 8-byte pointers: OfxHost is two pointer-sized members, each 144-byte
  // suite is 18 function pointers, and paramCopy sits after 15 of them.
  const std::size_t expected[8] = {16, 48, 144, 144, 16, 16, 24, 15 * sizeof(void*)};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(cpp[i], expected[i]) << i;
    EXPECT_EQ(kOfxLayoutC[i], expected[i]) << i;
  }
}

// A suite filled from C++ functions with the published signatures calls
// through, so the member types take what plug-ins pass.
OfxStatus GetDimension(OfxPropertySetHandle, const char* name, int* count) {
  *count = static_cast<int>(std::strlen(name));
  return kOfxStatOK;
}

// The suite calls GetDimension through its member with a null handle, which that function ignores,
// and count becomes strlen("abc"), 3.
TEST(OfxHeaders, SuiteMembersTakeThePublishedArguments) {
  OfxPropertySuiteV1 suite{};
  suite.propGetDimension = &GetDimension;
  int count = 0;
  EXPECT_EQ(suite.propGetDimension(nullptr, "abc", &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  const char* const strings[] = {"a", "b"};
  // Assigning a pointer of exactly the published signature compiles only if the member's type
  // takes those arguments; the pointer stays null and is never called.
  OfxStatus (*setStringN)(OfxPropertySetHandle, const char*, int, const char* const*) = nullptr;
  suite.propSetStringN = setStringN;
  (void)strings;
  // The same compile-time check for paramCopy; the test only compares the stored pointer with
  // nullptr.
  OfxStatus (*copy)(OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) = nullptr;
  OfxParameterSuiteV1 params{};
  params.paramCopy = copy;
  EXPECT_EQ(params.paramCopy, nullptr);
}

}  // namespace
