// The enumeration tables: every string converts to its value and back, and
// nothing else converts.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "ofx/properties/Enumerations.h"

namespace P = kavo::pendrel::OFX::Properties;

namespace {

// One enumeration under test. Both converters are erased to int signatures so that all nineteen
// enumerations fit in one vector.
struct EnumCase {
  const char* enumeration;
  int (*fromString)(const char*);
  const char* (*toString)(int);
  std::vector<const char*> strings;  // indexed by value, transcribed from the host's tables
};

// Adapts a typed From converter to the shared signature. Because the tests expect -1 for unknown
// text, each enumeration's invalid value must equal -1 once cast to int.
template <class E, E (*From)(const char*)>
int FromAsInt(const char* text) {
  return static_cast<int>(From(text));
}

// Casts the int back to E unchecked, so EnumToString itself must reject out-of-range values such
// as -1 or 1 << 30 with nullptr.
template <class E>
const char* ToString(int value) {
  return P::EnumToString<E>(static_cast<E>(value));
}

// #E names the case for SCOPED_TRACE, and the remaining arguments fill strings in value order.
#define ENUM_CASE(E, From, ...) \
  EnumCase { #E, &FromAsInt<P::E, &P::From>, &ToString<P::E>, {__VA_ARGS__} }

// Built on first call as a function-local static and shared by every test below.
const std::vector<EnumCase>& Cases() {
  static const std::vector<EnumCase> cases = {
      ENUM_CASE(ObjectType, ObjectTypeFromString, "OfxTypeImageEffectHost", "OfxTypeImageEffect",
                "OfxTypeImageEffectInstance", "OfxTypeParameter", "OfxTypeParameterInstance", "OfxTypeClip",
                "OfxTypeImage", "OfxTypeKelvroCamera", "OfxTypeKelvroLights", "OfxTypeKelvroCameraTransform",
                "OfxTypeKelvroLightTransform", "OfxTypeKelvroClipTransform"),
      ENUM_CASE(ContextType, ContextTypeFromString, "OfxImageEffectContextGenerator", "OfxImageEffectContextFilter",
                "OfxImageEffectContextTransition", "OfxImageEffectContextPaint", "OfxImageEffectContextRetimer",
                "OfxImageEffectContextGeneral", "OfxImageEffectContextReader", "OfxImageEffectContextWriter"),
      ENUM_CASE(ThreadSafetyType, ThreadSafetyFromString, "OfxImageEffectRenderUnsafe",
                "OfxImageEffectRenderInstanceSafe", "OfxImageEffectRenderFullySafe"),
      ENUM_CASE(PixelDepth, PixelDepthFromString, "OfxBitDepthNone", "OfxBitDepthByte", "OfxBitDepthShort",
                "OfxBitDepthFloat"),
      ENUM_CASE(OpenGLPixelDepthEnum, OpenGLPixelDepthFromString, "OfxBitDepthByte", "OfxBitDepthShort",
                "OfxBitDepthHalf", "OfxBitDepthFloat"),
      ENUM_CASE(ImageComponent, ImageComponentFromString, "OfxImageComponentNone", "OfxImageComponentRGBA",
                "OfxImageComponentRGB", "OfxImageComponentAlpha"),
      ENUM_CASE(ParamTypeEnum, ParamTypeFromString, "OfxParamTypeInteger", "OfxParamTypeDouble",
                "OfxParamTypeBoolean", "OfxParamTypeChoice", "OfxParamTypeRGBA", "OfxParamTypeRGB",
                "OfxParamTypeDouble2D", "OfxParamTypeInteger2D", "OfxParamTypeDouble3D", "OfxParamTypeInteger3D",
                "OfxParamTypeString", "OfxParamTypeCustom", "OfxParamTypeGroup", "OfxParamTypePage",
                "OfxParamTypePushButton"),
      ENUM_CASE(ParamCacheInvalidationEnum, CacheInvalidationFromString, "OfxParamInvalidateValueChange",
                "OfxParamInvalidateValueChangeToEnd", "OfxParamInvalidateAll"),
      ENUM_CASE(ParamStringModeEnum, StringModeFromString, "OfxParamStringIsSingleLine",
                "OfxParamStringIsMultiLine", "OfxParamStringIsFilePath", "OfxParamStringIsDirectoryPath",
                "OfxParamStringIsLabel"),
      ENUM_CASE(ParamDoubleTypeEnum, DoubleTypeFromString, "OfxParamDoubleTypePlain", "OfxParamDoubleTypeAngle",
                "OfxParamDoubleTypeScale", "OfxParamDoubleTypeTime", "OfxParamDoubleTypeAbsoluteTime",
                "OfxParamDoubleTypeNormalisedX", "OfxParamDoubleTypeNormalisedXAbsolute",
                "OfxParamDoubleTypeNormalisedY", "OfxParamDoubleTypeNormalisedYAbsolute",
                "OfxParamDoubleTypeNormalisedXY", "OfxParamDoubleTypeNormalisedXYAbsolute", "OfxParamDoubleTypeX",
                "OfxParamDoubleTypeXAbsolute", "OfxParamDoubleTypeY", "OfxParamDoubleTypeYAbsolute",
                "OfxParamDoubleTypeXY", "OfxParamDoubleTypeXYAbsolute"),
      ENUM_CASE(ParamDefaultCoordinateSystemEnum, CoordinateSystemFromString, "OfxParamCoordinatesCanonical",
                "OfxParamCoordinatesNormalised"),
      ENUM_CASE(ImageClipFieldExtractionEnum, FieldExtractionFromString, "OfxFieldBoth", "OfxFieldSingle",
                "OfxFieldDoubled"),
      ENUM_CASE(ImageClipFieldOrderEnum, FieldOrderFromString, "OfxFieldNone", "OfxFieldLower", "OfxFieldUpper"),
      ENUM_CASE(ImageFieldEnum, ImageFieldFromString, "OfxFieldNone", "OfxFieldLower", "OfxFieldUpper",
                "OfxFieldBoth"),
      ENUM_CASE(ImageEffectPreMultiplicationEnum, PreMultiplicationFromString, "OfxImageOpaque",
                "OfxImageAlphaPremultiplied", "OfxImageAlphaUnPremultiplied"),
      ENUM_CASE(ImageEffectOpenGLRenderSupportedEnum, OpenGLRenderSupportedFromString, "false", "true", "needed"),
      ENUM_CASE(PropChangeReasonEnum, ChangeReasonFromString, "OfxChangeUserEdited", "OfxChangePluginEdited",
                "OfxChangeTime", "OfxChangeUndoRedo"),
      ENUM_CASE(KelvroLightTypeEnum, LightTypeFromString, "OfxKelvroLightAmbient", "OfxKelvroLightPoint",
                "OfxKelvroLightSpot", "OfxKelvroLightDirectional"),
      ENUM_CASE(KelvroLightFalloffTypeEnum, LightFalloffFromString, "OfxKelvroLightFalloffNone",
                "OfxKelvroLightFalloffLinear", "OfxKelvroLightFalloffQuadratic"),
  };
  return cases;
}

// Linear search giving -1 when the text is absent, the same answer the converters give, so it can
// serve as the expected value for arbitrary variants.
int IndexOf(const EnumCase& c, const std::string& text) {
  for (std::size_t i = 0; i < c.strings.size(); ++i) {
    if (text == c.strings[i]) return static_cast<int>(i);
  }
  return -1;
}

// One test per rule over all nineteen tables; failures name the enumeration.
TEST(EnumConverters, EveryStringRoundTrips) {
  for (const EnumCase& c : Cases()) {
    SCOPED_TRACE(c.enumeration);
    for (int value = 0; value < static_cast<int>(c.strings.size()); ++value) {
      // A copy, so the comparison is of bytes, not of addresses.
      const std::string text = c.strings[static_cast<std::size_t>(value)];
      // Converting the copy proves the lookup compares characters rather than matching the table's
      // own pointers.
      EXPECT_EQ(c.fromString(text.c_str()), value) << text;
      EXPECT_STREQ(c.toString(value), c.strings[static_cast<std::size_t>(value)]);
    }
    // Values one below, one past and far past each table must all give nullptr rather than reading
    // outside it.
    EXPECT_EQ(c.toString(-1), nullptr);
    EXPECT_EQ(c.toString(static_cast<int>(c.strings.size())), nullptr);
    EXPECT_EQ(c.toString(1 << 30), nullptr);
  }
}

// Matching is exact and case-sensitive, and a null pointer must give -1 rather than fail.
TEST(EnumConverters, NullEmptyCaseChangedAndPrefixStringsGiveMinusOne) {
  for (const EnumCase& c : Cases()) {
    SCOPED_TRACE(c.enumeration);
    EXPECT_EQ(c.fromString(nullptr), -1);
    EXPECT_EQ(c.fromString(""), -1);
    for (const char* original : c.strings) {
      std::string upper = original, lower = original;
      for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // A variant is checked only when the case change alters it; for "false", "true" and "needed"
      // lowercasing changes nothing, so that check is skipped.
      if (upper != original) {
        EXPECT_EQ(c.fromString(upper.c_str()), -1) << upper;
      }
      if (lower != original) {
        EXPECT_EQ(c.fromString(lower.c_str()), -1) << lower;
      }
      // A prefix or extension converts only when it is itself another entry
      // ("OfxImageComponentRGB" is a prefix of "OfxImageComponentRGBA").
      const std::string text = original;
      // The "2D" extension turns "OfxParamTypeDouble" into "OfxParamTypeDouble2D", which is itself
      // an entry, so IndexOf expects that entry's value (6) instead of -1.
      for (const std::string& variant : {text.substr(0, text.size() - 1), text + "X", text + " ", text + "2D"}) {
        EXPECT_EQ(c.fromString(variant.c_str()), IndexOf(c, variant)) << variant;
      }
    }
  }
}

// Keeps the count stated in the earlier comment true; adding a table to Cases() also means
// changing this number.
TEST(EnumConverterTables, ThereAreNineteen) { EXPECT_EQ(Cases().size(), 19u); }

// The BGR suffix is accepted on input for byte, short and float only. It maps to the plain value,
// so converting back yields the name without the suffix. Half is absent from the plain depth
// table, so it does not convert either.
TEST(EnumConverterTables, BlueFirstDepthsConvertOneWay) {
  EXPECT_EQ(P::PixelDepthFromString("OfxBitDepthByteBGR"), P::BitDepthByte);
  EXPECT_EQ(P::PixelDepthFromString("OfxBitDepthShortBGR"), P::BitDepthShort);
  EXPECT_EQ(P::PixelDepthFromString("OfxBitDepthFloatBGR"), P::BitDepthFloat);
  EXPECT_STREQ(P::EnumToString(P::PixelDepthFromString("OfxBitDepthFloatBGR")), "OfxBitDepthFloat");
  EXPECT_EQ(P::PixelDepthFromString("OfxBitDepthNoneBGR"), P::PixelDepthInvalid);
  EXPECT_EQ(P::PixelDepthFromString("OfxBitDepthHalf"), P::PixelDepthInvalid);
  // Only the plain depth enumeration takes the aliases.
  EXPECT_EQ(P::OpenGLPixelDepthFromString("OfxBitDepthByteBGR"), P::OpenGLPixelDepthNone);
}

// Value 8 is one past the eight context strings, and ContextTypeNone also has no string.
TEST(EnumConverterTables, ContextTypeToString) {
  EXPECT_STREQ(P::ContextTypeToString(P::ContextRetimer), "OfxImageEffectContextRetimer");
  EXPECT_STREQ(P::ContextTypeToString(P::ContextGeneral), "OfxImageEffectContextGeneral");
  EXPECT_EQ(P::ContextTypeToString(static_cast<P::ContextType>(8)), nullptr);
  EXPECT_EQ(P::ContextTypeToString(P::ContextTypeNone), nullptr);
}

// Expected depths use the PixelDepth table's numbering, where 1, 2 and 3 are byte, short and
// float. Sixteen-bit float formats such as GL_R16F count as 2. Two-channel formats, GL_RGB16,
// GL_RGBA16_SNORM, the depth format, zero and negative values give -1.
TEST(EnumConverterTables, OpenGLFormats) {
  struct Format {
    const char* name;
    int32_t format;
    int depth;
  };
  const Format formats[] = {
      {"GL_RED", 0x1903, 1},          {"GL_RGB", 0x1907, 1},         {"GL_RGBA", 0x1908, 1},
      {"GL_RGB8", 0x8051, 1},         {"GL_RGBA8", 0x8058, 1},       {"GL_R8", 0x8229, 1},
      {"GL_SRGB8", 0x8C41, 1},        {"GL_SRGB8_ALPHA8", 0x8C43, 1}, {"GL_R8_SNORM", 0x8F94, 1},
      {"GL_RGB8_SNORM", 0x8F96, 1},   {"GL_RGBA8_SNORM", 0x8F97, 1}, {"GL_RGBA16", 0x805B, 2},
      {"GL_R16", 0x822A, 2},          {"GL_R16F", 0x822D, 2},        {"GL_RGBA16F", 0x881A, 2},
      {"GL_RGB16F", 0x881B, 2},       {"GL_R16_SNORM", 0x8F98, 2},   {"GL_RGB16_SNORM", 0x8F9A, 2},
      {"GL_R32F", 0x822E, 3},         {"GL_RGBA32F", 0x8814, 3},     {"GL_RGB32F", 0x8815, 3},
      {"GL_RG8", 0x822B, -1},         {"GL_RG16", 0x822C, -1},       {"GL_RG16F", 0x822F, -1},
      {"GL_RG32F", 0x8230, -1},       {"GL_RG8_SNORM", 0x8F95, -1},  {"GL_RG16_SNORM", 0x8F99, -1},
      {"GL_RGB16", 0x8054, -1},       {"GL_RGBA16_SNORM", 0x8F9B, -1}, {"GL_DEPTH_COMPONENT", 0x1902, -1},
      {"zero", 0, -1},                {"negative", -1, -1},
  };
  for (const Format& f : formats) EXPECT_EQ(P::PixelDepthFromGLFormat(f.format), f.depth) << f.name;
}

}  // namespace

#undef ENUM_CASE
