/*
 * Maps OpenFX string constants to the host's enumerations and back, one table per enumeration, and
 * maps OpenGL internal formats to pixel depths. In each table an enum value is the index of its
 * string; Table wraps the plain arrays, the PENDREL_ENUM_TABLE macro gives each enumeration its
 * EnumStrings specialisation, and the named FromString wrappers forward to EnumFromString for
 * their type. EnumValueFromString and EnumValueToString do the lookups, and aliases are consulted
 * only when reading a string, never when writing one.
 */
#include "ofx/properties/Enumerations.h"

#include <cstring>
#include <iterator>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxKelvro.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"

namespace kavo::pendrel::OFX::Properties {

namespace {

// Takes the array's length as its count and leaves the alias fields empty, so only the array's own
// strings are recognised.
template <std::size_t N>
constexpr EnumStringTable Table(const char* const (&strings)[N]) {
  return EnumStringTable{strings, static_cast<int>(N), nullptr, nullptr, 0};
}

// In every array below the position is the enumeration value: EnumValueToString returns
// strings[value], so inserting or reordering entries changes which string each stored value stands
// for.
const char* const kObjectTypes[] = {kOfxTypeImageEffectHost,  kOfxTypeImageEffect, kOfxTypeImageEffectInstance,
                                    kOfxTypeParameter,        kOfxTypeParameterInstance,
                                    kOfxTypeClip,             kOfxTypeImage,
                                    kOfxTypeKelvroCamera,     kOfxTypeKelvroLights,
                                    kOfxTypeKelvroCameraTransform, kOfxTypeKelvroLightTransform,
                                    kOfxTypeKelvroClipTransform};

// This order fixes the number each context string reads as, and ContextTypeToString writes
// contexts back from this array.
const char* const kContexts[] = {kOfxImageEffectContextGenerator, kOfxImageEffectContextFilter,
                                 kOfxImageEffectContextTransition, kOfxImageEffectContextPaint,
                                 kOfxImageEffectContextRetimer,   kOfxImageEffectContextGeneral,
                                 kOfxImageEffectContextReader,    kOfxImageEffectContextWriter};

const char* const kThreadSafety[] = {kOfxImageEffectRenderUnsafe, kOfxImageEffectRenderInstanceSafe,
                                     kOfxImageEffectRenderFullySafe};

const char* const kPixelDepths[] = {kOfxBitDepthNone, kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthFloat};
// Alternative spellings read as the plain depths: each alias maps to the value at the same
// position in kPixelDepthAliasValues, so the two arrays must keep the same length and order.
const char* const kPixelDepthAliases[] = {kOfxKelvroBitDepthByteBGR, kOfxKelvroBitDepthShortBGR,
                                          kOfxKelvroBitDepthFloatBGR};
const int32_t kPixelDepthAliasValues[] = {BitDepthByte, BitDepthShort, BitDepthFloat};

// A separate enumeration that has a half-float entry, which PixelDepth lacks.
const char* const kOpenGLPixelDepths[] = {kOfxBitDepthByte, kOfxBitDepthShort, kOfxBitDepthHalf, kOfxBitDepthFloat};

const char* const kComponents[] = {kOfxImageComponentNone, kOfxImageComponentRGBA, kOfxImageComponentRGB,
                                   kOfxImageComponentAlpha};

const char* const kParamTypes[] = {kOfxParamTypeInteger,   kOfxParamTypeDouble,   kOfxParamTypeBoolean,
                                   kOfxParamTypeChoice,    kOfxParamTypeRGBA,     kOfxParamTypeRGB,
                                   kOfxParamTypeDouble2D,  kOfxParamTypeInteger2D, kOfxParamTypeDouble3D,
                                   kOfxParamTypeInteger3D, kOfxParamTypeString,   kOfxParamTypeCustom,
                                   kOfxParamTypeGroup,     kOfxParamTypePage,     kOfxParamTypePushButton};

const char* const kCacheInvalidation[] = {kOfxParamInvalidateValueChange, kOfxParamInvalidateValueChangeToEnd,
                                          kOfxParamInvalidateAll};

const char* const kStringModes[] = {kOfxParamStringIsSingleLine, kOfxParamStringIsMultiLine,
                                    kOfxParamStringIsFilePath, kOfxParamStringIsDirectoryPath,
                                    kOfxParamStringIsLabel};

const char* const kDoubleTypes[] = {kOfxParamDoubleTypePlain,
                                    kOfxParamDoubleTypeAngle,
                                    kOfxParamDoubleTypeScale,
                                    kOfxParamDoubleTypeTime,
                                    kOfxParamDoubleTypeAbsoluteTime,
                                    kOfxParamDoubleTypeNormalisedX,
                                    kOfxParamDoubleTypeNormalisedXAbsolute,
                                    kOfxParamDoubleTypeNormalisedY,
                                    kOfxParamDoubleTypeNormalisedYAbsolute,
                                    kOfxParamDoubleTypeNormalisedXY,
                                    kOfxParamDoubleTypeNormalisedXYAbsolute,
                                    kOfxParamDoubleTypeX,
                                    kOfxParamDoubleTypeXAbsolute,
                                    kOfxParamDoubleTypeY,
                                    kOfxParamDoubleTypeYAbsolute,
                                    kOfxParamDoubleTypeXY,
                                    kOfxParamDoubleTypeXYAbsolute};

const char* const kCoordinateSystems[] = {kOfxParamCoordinatesCanonical, kOfxParamCoordinatesNormalised};

// kFieldOrder and kImageFields share their first three strings, so the same string gives the same
// number in both; kImageFields adds Both at position 3, while kFieldExtraction puts Both at
// position 0.
const char* const kFieldExtraction[] = {kOfxImageFieldBoth, kOfxImageFieldSingle, kOfxImageFieldDoubled};
const char* const kFieldOrder[] = {kOfxImageFieldNone, kOfxImageFieldLower, kOfxImageFieldUpper};
const char* const kImageFields[] = {kOfxImageFieldNone, kOfxImageFieldLower, kOfxImageFieldUpper,
                                    kOfxImageFieldBoth};

const char* const kPreMultiplication[] = {kOfxImageOpaque, kOfxImagePreMultiplied, kOfxImageUnPreMultiplied};

const char* const kOpenGLRenderSupported[] = {kOfxKelvroOpenGLRenderSupportedFalse,
                                              kOfxKelvroOpenGLRenderSupportedTrue,
                                              kOfxKelvroOpenGLRenderSupportedNeeded};

// The host's own undo/redo reason comes after the standard OpenFX reasons.
const char* const kChangeReasons[] = {kOfxChangeUserEdited, kOfxChangePluginEdited, kOfxChangeTime,
                                      kOfxKelvroChangeUndoRedo};

const char* const kLightTypes[] = {kOfxKelvroLightAmbient, kOfxKelvroLightPoint, kOfxKelvroLightSpot,
                                   kOfxKelvroLightDirectional};

const char* const kLightFalloffs[] = {kOfxKelvroLightFalloffNone, kOfxKelvroLightFalloffLinear,
                                      kOfxKelvroLightFalloffQuadratic};

}  // namespace

// Each specialisation keeps its table in a function-local static constexpr, built at compile time,
// so the returned reference stays valid for the whole program.
#define PENDREL_ENUM_TABLE(Enum, strings)     \
  template <>                                 \
  const EnumStringTable& EnumStrings<Enum>() { \
    static constexpr EnumStringTable table = Table(strings); \
    return table;                             \
  }

// PixelDepth is specialised by hand below because its table carries aliases.
PENDREL_ENUM_TABLE(ObjectType, kObjectTypes)
PENDREL_ENUM_TABLE(ContextType, kContexts)
PENDREL_ENUM_TABLE(ThreadSafetyType, kThreadSafety)
PENDREL_ENUM_TABLE(OpenGLPixelDepthEnum, kOpenGLPixelDepths)
PENDREL_ENUM_TABLE(ImageComponent, kComponents)
PENDREL_ENUM_TABLE(ParamTypeEnum, kParamTypes)
PENDREL_ENUM_TABLE(ParamCacheInvalidationEnum, kCacheInvalidation)
PENDREL_ENUM_TABLE(ParamStringModeEnum, kStringModes)
PENDREL_ENUM_TABLE(ParamDoubleTypeEnum, kDoubleTypes)
PENDREL_ENUM_TABLE(ParamDefaultCoordinateSystemEnum, kCoordinateSystems)
PENDREL_ENUM_TABLE(ImageClipFieldExtractionEnum, kFieldExtraction)
PENDREL_ENUM_TABLE(ImageClipFieldOrderEnum, kFieldOrder)
PENDREL_ENUM_TABLE(ImageFieldEnum, kImageFields)
PENDREL_ENUM_TABLE(ImageEffectPreMultiplicationEnum, kPreMultiplication)
PENDREL_ENUM_TABLE(ImageEffectOpenGLRenderSupportedEnum, kOpenGLRenderSupported)
PENDREL_ENUM_TABLE(PropChangeReasonEnum, kChangeReasons)
PENDREL_ENUM_TABLE(KelvroLightTypeEnum, kLightTypes)
PENDREL_ENUM_TABLE(KelvroLightFalloffTypeEnum, kLightFalloffs)

#undef PENDREL_ENUM_TABLE

template <>
const EnumStringTable& EnumStrings<PixelDepth>() {
  // The alias count comes from kPixelDepthAliases, and kPixelDepthAliasValues is read at the same
  // positions. For example kOfxKelvroBitDepthShortBGR reads as BitDepthShort, but BitDepthShort is
  // written back as kOfxBitDepthShort.
  static constexpr EnumStringTable table{kPixelDepths, static_cast<int>(std::size(kPixelDepths)), kPixelDepthAliases,
                                         kPixelDepthAliasValues, static_cast<int>(std::size(kPixelDepthAliases))};
  return table;
}

// Matches are exact and case-sensitive; primary strings are tried before aliases, and a null or
// unknown string gives -1.
int32_t EnumValueFromString(const EnumStringTable& table, const char* text) {
  if (text == nullptr) return -1;
  for (int i = 0; i < table.count; ++i) {
    if (std::strcmp(text, table.strings[i]) == 0) return i;
  }
  for (int i = 0; i < table.aliasCount; ++i) {
    if (std::strcmp(text, table.aliasStrings[i]) == 0) return table.aliasValues[i];
  }
  return -1;
}

// Only primary strings are returned; a negative or too large value gives null instead of reading
// past the array.
const char* EnumValueToString(const EnumStringTable& table, int32_t value) {
  if (value < 0 || value >= table.count) return nullptr;
  return table.strings[value];
}

// Named entry points for each enumeration, each forwarding to EnumFromString for its type.
ObjectType ObjectTypeFromString(const char* text) { return EnumFromString<ObjectType>(text); }
ContextType ContextTypeFromString(const char* text) { return EnumFromString<ContextType>(text); }
ThreadSafetyType ThreadSafetyFromString(const char* text) { return EnumFromString<ThreadSafetyType>(text); }
PixelDepth PixelDepthFromString(const char* text) { return EnumFromString<PixelDepth>(text); }
OpenGLPixelDepthEnum OpenGLPixelDepthFromString(const char* text) {
  return EnumFromString<OpenGLPixelDepthEnum>(text);
}
ImageComponent ImageComponentFromString(const char* text) { return EnumFromString<ImageComponent>(text); }
ParamTypeEnum ParamTypeFromString(const char* text) { return EnumFromString<ParamTypeEnum>(text); }
ParamCacheInvalidationEnum CacheInvalidationFromString(const char* text) {
  return EnumFromString<ParamCacheInvalidationEnum>(text);
}
ParamStringModeEnum StringModeFromString(const char* text) { return EnumFromString<ParamStringModeEnum>(text); }
ParamDoubleTypeEnum DoubleTypeFromString(const char* text) { return EnumFromString<ParamDoubleTypeEnum>(text); }
ParamDefaultCoordinateSystemEnum CoordinateSystemFromString(const char* text) {
  return EnumFromString<ParamDefaultCoordinateSystemEnum>(text);
}
ImageClipFieldExtractionEnum FieldExtractionFromString(const char* text) {
  return EnumFromString<ImageClipFieldExtractionEnum>(text);
}
ImageClipFieldOrderEnum FieldOrderFromString(const char* text) {
  return EnumFromString<ImageClipFieldOrderEnum>(text);
}
ImageFieldEnum ImageFieldFromString(const char* text) { return EnumFromString<ImageFieldEnum>(text); }
ImageEffectPreMultiplicationEnum PreMultiplicationFromString(const char* text) {
  return EnumFromString<ImageEffectPreMultiplicationEnum>(text);
}
ImageEffectOpenGLRenderSupportedEnum OpenGLRenderSupportedFromString(const char* text) {
  return EnumFromString<ImageEffectOpenGLRenderSupportedEnum>(text);
}
PropChangeReasonEnum ChangeReasonFromString(const char* text) { return EnumFromString<PropChangeReasonEnum>(text); }
KelvroLightTypeEnum LightTypeFromString(const char* text) { return EnumFromString<KelvroLightTypeEnum>(text); }
KelvroLightFalloffTypeEnum LightFalloffFromString(const char* text) {
  return EnumFromString<KelvroLightFalloffTypeEnum>(text);
}

// Context types are the only enumeration with a named to-string wrapper here.
const char* ContextTypeToString(ContextType value) { return EnumToString(value); }

// Groups OpenGL internal formats by the per-channel depth the host treats them as: 8-bit formats,
// sRGB and signed normalised ones included, give BitDepthByte; 16-bit integer and 16-bit float
// formats both give BitDepthShort; 32-bit float formats give BitDepthFloat.
PixelDepth PixelDepthFromGLFormat(int32_t glInternalFormat) {
  switch (glInternalFormat) {
    // Unsized base formats count as byte depth.
    case 0x1903:  // GL_RED
    case 0x1907:  // GL_RGB
    case 0x1908:  // GL_RGBA
    case 0x8051:  // GL_RGB8
    case 0x8058:  // GL_RGBA8
    case 0x8229:  // GL_R8
    case 0x8C41:  // GL_SRGB8
    case 0x8C43:  // GL_SRGB8_ALPHA8
    case 0x8F94:  // GL_R8_SNORM
    case 0x8F96:  // GL_RGB8_SNORM
    case 0x8F97:  // GL_RGBA8_SNORM
      return BitDepthByte;
    case 0x805B:  // GL_RGBA16
    case 0x822A:  // GL_R16
    case 0x822D:  // GL_R16F
    case 0x881A:  // GL_RGBA16F
    case 0x881B:  // GL_RGB16F
    case 0x8F98:  // GL_R16_SNORM
    case 0x8F9A:  // GL_RGB16_SNORM
      return BitDepthShort;
    case 0x822E:  // GL_R32F
    case 0x8814:  // GL_RGBA32F
    case 0x8815:  // GL_RGB32F
      return BitDepthFloat;
    // Any format not listed gives PixelDepthInvalid.
    default:
      return PixelDepthInvalid;
  }
}

}  // namespace kavo::pendrel::OFX::Properties
