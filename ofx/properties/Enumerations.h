#pragma once
// The host's small-integer forms of the OpenFX enumerated strings, and the
// conversions at the plug-in boundary. -1 is "no value" in every enumeration:
// the answer for a null, unknown or differently spelled string, and it reads
// back as a null string.
#include <cstdint>

namespace kavo::pendrel::OFX::Properties {

enum ObjectType : int32_t {
  ObjectTypeNone = -1,
  ObjectTypeImageEffectHost = 0,
  ObjectTypeImageEffect = 1,
  ObjectTypeImageEffectInstance = 2,
  ObjectTypeParameter = 3,
  ObjectTypeParameterInstance = 4,
  ObjectTypeClip = 5,
  ObjectTypeImage = 6,
  ObjectTypeKelvroCamera = 7,
  ObjectTypeKelvroLights = 8,
  ObjectTypeKelvroCameraTransform = 9,
  ObjectTypeKelvroLightTransform = 10,
  ObjectTypeKelvroClipTransform = 11,
};

enum ContextType : int32_t {
  ContextTypeNone = -1,
  ContextGenerator = 0,
  ContextFilter = 1,
  ContextTransition = 2,
  ContextPaint = 3,
  ContextRetimer = 4,
  ContextGeneral = 5,
  ContextReader = 6,
  ContextWriter = 7,
};

enum ThreadSafetyType : int32_t {
  ThreadSafetyNone = -1,
  RenderUnsafe = 0,
  RenderInstanceSafe = 1,
  RenderFullySafe = 2,
};

enum PixelDepth : int32_t {
  PixelDepthInvalid = -1,
  BitDepthNone = 0,
  BitDepthByte = 1,
  BitDepthShort = 2,
  BitDepthFloat = 3,
};

// Numbers Byte from 0 and has a half-float value, unlike PixelDepth.
enum OpenGLPixelDepthEnum : int32_t {
  OpenGLPixelDepthNone = -1,
  OpenGLBitDepthByte = 0,
  OpenGLBitDepthShort = 1,
  OpenGLBitDepthHalf = 2,
  OpenGLBitDepthFloat = 3,
};

enum ImageComponent : int32_t {
  ImageComponentInvalid = -1,
  ImageComponentNone = 0,
  ImageComponentRGBA = 1,
  ImageComponentRGB = 2,
  ImageComponentAlpha = 3,
};

enum ParamTypeEnum : int32_t {
  ParamTypeNone = -1,
  ParamTypeInteger = 0,
  ParamTypeDouble = 1,
  ParamTypeBoolean = 2,
  ParamTypeChoice = 3,
  ParamTypeRGBA = 4,
  ParamTypeRGB = 5,
  ParamTypeDouble2D = 6,
  ParamTypeInteger2D = 7,
  ParamTypeDouble3D = 8,
  ParamTypeInteger3D = 9,
  ParamTypeString = 10,
  ParamTypeCustom = 11,
  ParamTypeGroup = 12,
  ParamTypePage = 13,
  ParamTypePushButton = 14,
};

enum ParamCacheInvalidationEnum : int32_t {
  CacheInvalidationNone = -1,
  InvalidateValueChange = 0,
  InvalidateValueChangeToEnd = 1,
  InvalidateAll = 2,
};

enum ParamStringModeEnum : int32_t {
  StringModeNone = -1,
  StringIsSingleLine = 0,
  StringIsMultiLine = 1,
  StringIsFilePath = 2,
  StringIsDirectoryPath = 3,
  StringIsLabel = 4,
};

enum ParamDoubleTypeEnum : int32_t {
  DoubleTypeNone = -1,
  DoubleTypePlain = 0,
  DoubleTypeAngle = 1,
  DoubleTypeScale = 2,
  DoubleTypeTime = 3,
  DoubleTypeAbsoluteTime = 4,
  DoubleTypeNormalisedX = 5,
  DoubleTypeNormalisedXAbsolute = 6,
  DoubleTypeNormalisedY = 7,
  DoubleTypeNormalisedYAbsolute = 8,
  DoubleTypeNormalisedXY = 9,
  DoubleTypeNormalisedXYAbsolute = 10,
  DoubleTypeX = 11,
  DoubleTypeXAbsolute = 12,
  DoubleTypeY = 13,
  DoubleTypeYAbsolute = 14,
  DoubleTypeXY = 15,
  DoubleTypeXYAbsolute = 16,
};

enum ParamDefaultCoordinateSystemEnum : int32_t {
  CoordinatesNone = -1,
  CoordinatesCanonical = 0,
  CoordinatesNormalised = 1,
};

enum ImageClipFieldExtractionEnum : int32_t {
  FieldExtractionNone = -1,
  FieldExtractionBoth = 0,
  FieldExtractionSingle = 1,
  FieldExtractionDoubled = 2,
};

enum ImageClipFieldOrderEnum : int32_t {
  FieldOrderInvalid = -1,
  FieldOrderNone = 0,
  FieldOrderLower = 1,
  FieldOrderUpper = 2,
};

// The field strings once more, with a numbering of their own.
enum ImageFieldEnum : int32_t {
  ImageFieldInvalid = -1,
  ImageFieldNone = 0,
  ImageFieldLower = 1,
  ImageFieldUpper = 2,
  ImageFieldBoth = 3,
};

enum ImageEffectPreMultiplicationEnum : int32_t {
  PreMultiplicationNone = -1,
  ImageOpaque = 0,
  ImageAlphaPremultiplied = 1,
  ImageAlphaUnPremultiplied = 2,
};

enum ImageEffectOpenGLRenderSupportedEnum : int32_t {
  OpenGLRenderSupportedNone = -1,
  OpenGLRenderSupportedFalse = 0,
  OpenGLRenderSupportedTrue = 1,
  OpenGLRenderSupportedNeeded = 2,
};

enum PropChangeReasonEnum : int32_t {
  ChangeReasonNone = -1,
  ChangeUserEdited = 0,
  ChangePluginEdited = 1,
  ChangeTime = 2,
  ChangeUndoRedo = 3,
};

enum KelvroLightTypeEnum : int32_t {
  LightTypeNone = -1,
  LightAmbient = 0,
  LightPoint = 1,
  LightSpot = 2,
  LightDirectional = 3,
};

enum KelvroLightFalloffTypeEnum : int32_t {
  LightFalloffInvalid = -1,
  LightFalloffNone = 0,
  LightFalloffLinear = 1,
  LightFalloffQuadratic = 2,
};

// From-string conversions: exact, case-sensitive comparison of the whole
// string; null and unknown strings give -1.
ObjectType ObjectTypeFromString(const char* text);
ContextType ContextTypeFromString(const char* text);
ThreadSafetyType ThreadSafetyFromString(const char* text);
// Also accepts the blue-first spellings of Byte, Short and Float.
PixelDepth PixelDepthFromString(const char* text);
OpenGLPixelDepthEnum OpenGLPixelDepthFromString(const char* text);
ImageComponent ImageComponentFromString(const char* text);
ParamTypeEnum ParamTypeFromString(const char* text);
ParamCacheInvalidationEnum CacheInvalidationFromString(const char* text);
ParamStringModeEnum StringModeFromString(const char* text);
ParamDoubleTypeEnum DoubleTypeFromString(const char* text);
ParamDefaultCoordinateSystemEnum CoordinateSystemFromString(const char* text);
ImageClipFieldExtractionEnum FieldExtractionFromString(const char* text);
ImageClipFieldOrderEnum FieldOrderFromString(const char* text);
ImageFieldEnum ImageFieldFromString(const char* text);
ImageEffectPreMultiplicationEnum PreMultiplicationFromString(const char* text);
ImageEffectOpenGLRenderSupportedEnum OpenGLRenderSupportedFromString(const char* text);
PropChangeReasonEnum ChangeReasonFromString(const char* text);
KelvroLightTypeEnum LightTypeFromString(const char* text);
KelvroLightFalloffTypeEnum LightFalloffFromString(const char* text);

// The static string of a context, null for any value outside the table.
const char* ContextTypeToString(ContextType value);

// Pixel depth of an OpenGL internal texture format, -1 for formats a plug-in
// cannot be handed (two-channel formats among them). Half-float formats give
// Short, the depth with two-byte components.
PixelDepth PixelDepthFromGLFormat(int32_t glInternalFormat);

// The string tables behind the conversions, for the enumeration properties.
struct EnumStringTable {
  const char* const* strings;  // indexed by value
  int count;
  const char* const* aliasStrings;  // extra spellings accepted when converting from a string
  const int32_t* aliasValues;
  int aliasCount;
};

template <class E>
const EnumStringTable& EnumStrings();

int32_t EnumValueFromString(const EnumStringTable& table, const char* text);
const char* EnumValueToString(const EnumStringTable& table, int32_t value);

template <class E>
E EnumFromString(const char* text) {
  return static_cast<E>(EnumValueFromString(EnumStrings<E>(), text));
}

template <class E>
const char* EnumToString(E value) {
  return EnumValueToString(EnumStrings<E>(), static_cast<int32_t>(value));
}

template <> const EnumStringTable& EnumStrings<ObjectType>();
template <> const EnumStringTable& EnumStrings<ContextType>();
template <> const EnumStringTable& EnumStrings<ThreadSafetyType>();
template <> const EnumStringTable& EnumStrings<PixelDepth>();
template <> const EnumStringTable& EnumStrings<OpenGLPixelDepthEnum>();
template <> const EnumStringTable& EnumStrings<ImageComponent>();
template <> const EnumStringTable& EnumStrings<ParamTypeEnum>();
template <> const EnumStringTable& EnumStrings<ParamCacheInvalidationEnum>();
template <> const EnumStringTable& EnumStrings<ParamStringModeEnum>();
template <> const EnumStringTable& EnumStrings<ParamDoubleTypeEnum>();
template <> const EnumStringTable& EnumStrings<ParamDefaultCoordinateSystemEnum>();
template <> const EnumStringTable& EnumStrings<ImageClipFieldExtractionEnum>();
template <> const EnumStringTable& EnumStrings<ImageClipFieldOrderEnum>();
template <> const EnumStringTable& EnumStrings<ImageFieldEnum>();
template <> const EnumStringTable& EnumStrings<ImageEffectPreMultiplicationEnum>();
template <> const EnumStringTable& EnumStrings<ImageEffectOpenGLRenderSupportedEnum>();
template <> const EnumStringTable& EnumStrings<PropChangeReasonEnum>();
template <> const EnumStringTable& EnumStrings<KelvroLightTypeEnum>();
template <> const EnumStringTable& EnumStrings<KelvroLightFalloffTypeEnum>();

}  // namespace kavo::pendrel::OFX::Properties
