// Every class of the property catalogue against a table transcribed from the
// host's property list: name, element type, dimension, and what Reset
// answers and restores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "ofx/catalogue/PropertyCatalogue.h"

namespace P = kavo::pendrel::OFX::Properties;
using kavo::pendrel::OFX::AbstractOFXProperty;

namespace {

// Element kinds: i int, b bool, d double, p pointer, s string, u UTF-8
// string, e enumeration, E list of an enumeration, O list of an enumeration
// that keeps any string.
struct Row {
  // Stringised class name from the R and RE macros, shown by SCOPED_TRACE when a row fails.
  const char* className;
  // The Check instantiation for this class, and for its enumeration when there is one, chosen at
  // compile time by the macros.
  void (*check)(const Row&);
  // Left null by the macros; the table test copies the row and fills this in from Named before
  // calling check.
  const char* name;
  // One of the letters listed above. Check compares it with KindOf, or with the enumeration base
  // classes for enumeration rows.
  char kind;
  // Variable rows must start with dimension 0 and get three elements written before Reset.
  int dimension;  // -1: variable
  // What Reset must return. Rows with any status other than kOfxStatOK have no element values
  // checked after Reset.
  int resetStatus;
  // Element values expected after Reset, one per element. After a successful Reset the dimension
  // must equal its size, so an empty list means the property must reset to no elements.
  std::vector<const char*> reset;  // values after Reset; "null" is a null string
};

// Spelled words map to numeric limits, and anything else goes through strtod, which yields 0 for
// text it cannot read. "intmin" is the smallest int as a double, so casting it back to int in
// Check is exact.
double Number(const char* text) {
  const std::string t = text;
  if (t == "lowest") return std::numeric_limits<double>::lowest();
  if (t == "highest") return std::numeric_limits<double>::max();
  if (t == "intmin") return std::numeric_limits<int>::min();
  if (t == "intmax") return std::numeric_limits<int>::max();
  return std::strtod(text, nullptr);
}

// Order matters: bool properties are checked before AbstractOFXProperty<int> because Check writes
// bool rows through the int interface, so they would otherwise report 'i'. Anything that falls
// through to '?' is a string or an enumeration, told apart in Check by the enumeration template
// argument.
template <class C>
constexpr char KindOf() {
  if constexpr (std::is_base_of_v<P::Bool1, C> || std::is_base_of_v<P::SharedBool1, C>) return 'b';
  if constexpr (std::is_base_of_v<P::Simple_utf8_property, C>) return 'u';
  if constexpr (std::is_base_of_v<AbstractOFXProperty<int>, C>) return 'i';
  if constexpr (std::is_base_of_v<AbstractOFXProperty<double>, C>) return 'd';
  if constexpr (std::is_base_of_v<AbstractOFXProperty<void*>, C>) return 'p';
  return '?';  // strings and enumerations, told apart by behaviour below
}

template <class C, class E = void>
void Check(const Row& row) {
  SCOPED_TRACE(row.className);
  // Each catalogued class must be default-constructible; a fresh instance is checked for its
  // starting dimension before anything is written.
  C property;
  EXPECT_STREQ(property.Name(), row.name);
  int dimension = -1;
  ASSERT_EQ(property.GetDimension(&dimension), kOfxStatOK);
  // A variable-dimension class must start empty, with GetDimension giving 0.
  EXPECT_EQ(dimension, row.dimension < 0 ? 0 : row.dimension);

  constexpr char kind = KindOf<C>();
  // For enumeration rows exactly one of the three base checks below may be true, so the row's
  // letter must name the base class the property actually uses: E for a variable list, O for an
  // open list, e for a single value.
  if constexpr (!std::is_void_v<E>) {
    static_assert(std::is_base_of_v<AbstractOFXProperty<const char*>, C>, "enumerations are strings");
    EXPECT_TRUE(row.kind == 'e' || row.kind == 'E' || row.kind == 'O');
    EXPECT_EQ(row.kind == 'E', (std::is_base_of_v<P::EnumBasedVariableDimProperty<E>, C>));
    EXPECT_EQ(row.kind == 'O', (std::is_base_of_v<P::OpenEnumListProperty<E>, C>));
    EXPECT_EQ(row.kind == 'e',
              (std::is_base_of_v<P::EnumBasedProperty<E>, C> || std::is_base_of_v<P::Shared_enum_property<E>, C>));
  } else if constexpr (kind == '?') {
    static_assert(std::is_base_of_v<AbstractOFXProperty<const char*>, C>, "strings");
    // Plain strings land here; the check that C is not a UTF-8 property makes sure a 'u' row
    // cannot pass as 's'.
    EXPECT_EQ(row.kind, 's');
    EXPECT_FALSE((std::is_base_of_v<P::Simple_utf8_property, C>));
  } else {
    EXPECT_EQ(row.kind, kind);
  }

  // Change every element (or grow a list) so that Reset has work to do.
  const int n = row.dimension < 0 ? 3 : row.dimension;
  if constexpr (std::is_base_of_v<AbstractOFXProperty<int>, C>) {
    // Bool rows get the opposite of their reset value: reset "1" means 0 is written, and reset "0"
    // or no reset value means 1 is written. Other int rows get 12345, which matches none of the
    // table's reset values.
    std::vector<int> values(static_cast<std::size_t>(n), row.kind == 'b' ? (row.reset.empty() || Number(row.reset[0]) == 0 ? 1 : 0) : 12345);
    ASSERT_EQ(property.SetValueN(n, values.data()), kOfxStatOK);
  } else if constexpr (std::is_base_of_v<AbstractOFXProperty<double>, C>) {
    std::vector<double> values(static_cast<std::size_t>(n), 12345.5);
    ASSERT_EQ(property.SetValueN(n, values.data()), kOfxStatOK);
  } else if constexpr (std::is_base_of_v<AbstractOFXProperty<void*>, C>) {
    // A non-null marker, so that a Reset back to null can be told apart from never having been
    // set.
    std::vector<void*> values(static_cast<std::size_t>(n), reinterpret_cast<void*>(uintptr_t{0x1234}));
    ASSERT_EQ(property.SetValueN(n, values.data()), kOfxStatOK);
  } else if constexpr (!std::is_void_v<E>) {
    const auto& table = P::EnumStrings<E>();
    // The last string of the enumeration's table fills every element. The non-OK Reset branch
    // later expects this same string to remain.
    std::vector<const char*> values(static_cast<std::size_t>(n), table.strings[table.count - 1]);
    ASSERT_EQ(property.SetValueN(n, values.data()), kOfxStatOK);
    // Only an open list keeps a string outside its table. Other enumerations must refuse it with
    // kOfxStatErrValue, which leaves element 0 holding the table string written just before.
    if (row.kind == 'O') {
      const char* kept = nullptr;
      EXPECT_EQ(property.SetValue(0, "not a value"), kOfxStatOK);
      ASSERT_EQ(property.GetValue(0, &kept), kOfxStatOK);
      EXPECT_STREQ(kept, "not a value");
    } else {
      EXPECT_EQ(property.SetValue(0, "not a value"), kOfxStatErrValue);
    }
  } else {
    std::vector<const char*> values(static_cast<std::size_t>(n), "perturbed");
    ASSERT_EQ(property.SetValueN(n, values.data()), kOfxStatOK);
  }

  ASSERT_EQ(property.Reset(), row.resetStatus);
  // Read the dimension again, since Reset may shrink a list or leave a single-value property
  // empty.
  ASSERT_EQ(property.GetDimension(&dimension), kOfxStatOK);
  if (row.resetStatus != kOfxStatOK) {
    // Nothing restored: the value set above stays.
    const char* value = nullptr;
    // For a failed Reset only enumeration classes have a value check, confirming the earlier write
    // survived. Other kinds just return.
    if constexpr (!std::is_void_v<E>) {
      ASSERT_EQ(property.GetValue(0, &value), kOfxStatOK);
      const auto& table = P::EnumStrings<E>();
      EXPECT_STREQ(value, table.strings[table.count - 1]);
    }
    return;
  }
  ASSERT_EQ(dimension, static_cast<int>(row.reset.size()));
  for (int i = 0; i < dimension; ++i) {
    SCOPED_TRACE(i);
    const char* expected = row.reset[static_cast<std::size_t>(i)];
    if constexpr (std::is_base_of_v<AbstractOFXProperty<int>, C>) {
      int value = -1;
      ASSERT_EQ(property.GetValue(i, &value), kOfxStatOK);
      // Ints round-trip through Number, so "intmax" compares against the int maximum exactly.
      EXPECT_EQ(value, static_cast<int>(Number(expected)));
    } else if constexpr (std::is_base_of_v<AbstractOFXProperty<double>, C>) {
      double value = -1;
      ASSERT_EQ(property.GetValue(i, &value), kOfxStatOK);
      EXPECT_EQ(value, Number(expected));
    } else if constexpr (std::is_base_of_v<AbstractOFXProperty<void*>, C>) {
      // Starts pointing at a local, so a GetValue that wrote nothing would fail the null check.
      void* value = &dimension;
      ASSERT_EQ(property.GetValue(i, &value), kOfxStatOK);
      EXPECT_EQ(value, nullptr);
    } else {
      // A non-null starting value, so the null expectation for "null" rows fails unless GetValue
      // actually writes null.
      const char* value = "sentinel";
      ASSERT_EQ(property.GetValue(i, &value), kOfxStatOK);
      // The table uses the word "null" for a null pointer, as for the light type rows. An empty
      // string "" instead expects a real empty C string.
      if (std::string(expected) == "null") {
        EXPECT_EQ(value, nullptr);
      } else {
        EXPECT_STREQ(value, expected);
      }
    }
  }
}

// The variadic tail becomes the reset list; with no extra arguments it is an empty vector. The
// name field stays null here and comes from N.
#define R(Class, kind, dim, status, ...) \
  Row { #Class, &Check<P::Class>, nullptr, kind, dim, status, {__VA_ARGS__} }
// Like R, but instantiates Check with the enumeration so the enumeration base-class checks and
// table strings are used.
#define RE(Class, Enum, kind, dim, status, ...) \
  Row { #Class, &Check<P::Class, P::Enum>, nullptr, kind, dim, status, {__VA_ARGS__} }

// Names are filled in from the second column below, so the table reads as
// the catalogue does.
struct Named {
  // The property name the class must report, placed first so the table reads like the catalogue.
  // Several rows share one name, such as OfxParamPropDefault, across different classes.
  const char* name;
  Row row;
};

// Pairs a name with a row built by R or RE.
#define N(name, row) Named{name, row}

const std::vector<Named>& Catalogue() {
  // A function-local static, so the table is built once on first use and shared by both tests that
  // read it.
  static const std::vector<Named> rows = {
      // Identity and general.
      N("OfxPropType", RE(Type, ObjectType, 'e', 1, 9)),
      N("OfxPropName", R(PropName, 's', 1, 0, "")),
      N("OfxPropLabel", R(Label, 'u', 1, 0, "")),
      N("OfxPropShortLabel", R(ShortLabel, 'u', 1, 0, "")),
      N("OfxPropLongLabel", R(LongLabel, 'u', 1, 0, "")),
      N("OfxPropIcon", R(Icon, 's', 2, 0, "", "")),
      N("OfxPropVersion", R(Version, 'i', -1, 0)),
      N("OfxPropVersionLabel", R(VersionLabel, 's', 1, 0, "")),
      N("OfxPropAPIVersion", R(APIVersion, 'i', -1, 0)),
      N("OfxPropPluginDescription", R(PluginDescription, 'u', 1, 0, "")),
      N("OfxPluginPropFilePath", R(PluginFilePath, 's', 1, 0, "")),
      N("OfxKelvroPropKeywords", R(Keywords, 'u', 1, 0, "")),
      N("OfxPropTime", R(Time, 'd', 1, 0, "0")),
      N("OfxPropChangeReason", RE(ChangeReason, PropChangeReasonEnum, 'e', 1, 9)),
      N("OfxPropIsInteractive", R(IsInteractive, 'b', 1, 0, "0")),
      N("OfxPropEffectInstance", R(EffectInstance, 'p', 1, 0, "null")),
      N("OfxPropInstanceData", R(InstanceData, 'p', 1, 0, "null")),
      N("OfxPropHostOSHandle", R(HostOSHandle, 'p', 1, 0, "null")),
      // Host capabilities.
      N("OfxImageEffectHostPropIsBackground", R(ImageEffectHostIsBackground, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSupportsOverlays", R(ImageEffectSupportsOverlays, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSupportsMultiResolution", R(ImageEffectSupportsMultiResolution, 'b', 1, 0, "1")),
      N("OfxImageEffectPropSupportsTiles", R(ImageEffectSupportsTiles, 'b', 1, 0, "1")),
      N("OfxImageEffectPropTemporalClipAccess", R(ImageEffectTemporalClipAccess, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSupportedComponents", RE(ImageEffectSupportedComponents, ImageComponent, 'O', -1, 0)),
      N("OfxImageEffectPropSupportedContexts", RE(ImageEffectSupportedContexts, ContextType, 'O', -1, 0)),
      N("OfxImageEffectPropSupportedPixelDepths", RE(ImageEffectSupportedPixelDepths, PixelDepth, 'O', -1, 0)),
      N("OfxImageEffectPropMultipleClipDepths", R(ImageEffectSupportsMultipleClipDepths, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSupportsMultipleClipPARs", R(ImageEffectSupportsMultipleClipPARs, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSetableFrameRate", R(ImageEffectSetableFrameRate, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSetableFielding", R(ImageEffectSetableFielding, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsCustomInteract", R(ParamHostSupportsCustomInteract, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsStringAnimation", R(ParamHostSupportsStringAnimation, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsChoiceAnimation", R(ParamHostSupportsChoiceAnimation, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsBooleanAnimation", R(ParamHostSupportsBooleanAnimation, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsCustomAnimation", R(ParamHostSupportsCustomAnimation, 'b', 1, 0, "0")),
      N("OfxParamHostPropSupportsParametricAnimation", R(ParamHostSupportsParametricAnimation, 'b', 1, 0, "0")),
      N("OfxParamHostPropMaxParameters", R(ParamHostMaxParameters, 'i', 1, 0, "-1")),
      N("OfxParamHostPropMaxPages", R(ParamHostMaxPages, 'i', 1, 0, "-1")),
      N("OfxParamHostPropPageRowColumnCount", R(ParamHostPageRowColumnCount, 'i', 2, 0, "0", "0")),
      N("OfxImageEffectInstancePropSequentialRender", R(ImageEffectInstanceSequentialRender, 'i', 1, 0, "0")),
      N("OfxImageEffectPropOpenGLRenderSupported",
        RE(ImageEffectOpenGLRenderSupported, ImageEffectOpenGLRenderSupportedEnum, 'e', 1, 9)),
      // Plug-in descriptor.
      N("OfxImageEffectPluginPropGrouping", R(ImageEffectPluginGrouping, 'u', 1, 0, "")),
      N("OfxImageEffectPluginPropSingleInstance", R(ImageEffectPluginSingleInstance, 'b', 1, 0, "0")),
      N("OfxImageEffectPluginPropHostFrameThreading", R(ImageEffectPluginHostFrameThreading, 'b', 1, 0, "1")),
      N("OfxImageEffectPluginPropFieldRenderTwiceAlways",
        R(ImageEffectPluginFieldRenderTwiceAlways, 'b', 1, 0, "1")),
      N("OfxImageEffectPluginRenderThreadSafety",
        RE(ImageEffectPluginRenderThreadSafety, ThreadSafetyType, 'e', 1, 9)),
      N("OfxImageEffectPluginPropOverlayInteractV1", R(ImageEffectPluginOverlayInteractV1, 'p', 1, 0, "null")),
      N("OfxImageEffectPropClipPreferencesSlaveParam", R(ImageEffectClipPreferencesSlaveParam, 's', -1, 0)),
      N("OfxOpenGLPropPixelDepth", RE(OpenGLPixelDepth, OpenGLPixelDepthEnum, 'E', -1, 0)),
      // Instance and action arguments.
      N("OfxImageEffectPropContext", RE(ImageEffectContext, ContextType, 'e', 1, 9)),
      N("OfxImageEffectPropFrameRate", R(ImageEffectFrameRate, 'd', 1, 0, "1")),
      N("OfxImageEffectPropProjectSize", R(ImageEffectProjectSize, 'd', 2, 0, "0", "0")),
      N("OfxImageEffectPropProjectOffset", R(ImageEffectProjectOffset, 'd', 2, 0, "0", "0")),
      N("OfxImageEffectPropProjectExtent", R(ImageEffectProjectExtent, 'd', 2, 0, "0", "0")),
      N("OfxImageEffectPropPixelAspectRatio", R(ImageEffectProjectPAR, 'd', 1, 0, "1")),
      N("OfxImageEffectPropPluginHandle", R(ImageEffectPluginHandle, 'p', 1, 0, "null")),
      N("OfxImageEffectInstancePropEffectDuration", R(ImageEffectInstanceEffectDuration, 'd', 1, 0, "1")),
      N("OfxImageEffectPropRenderScale", R(ImageEffectRenderScale, 'd', 2, 0, "1", "1")),
      N("OfxImageEffectPropRegionOfDefinition", R(ImageEffectRegionOfDefinition, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxImageEffectPropRegionOfInterest", R(ImageEffectRegionOfInterest, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxImageEffectPropRenderWindow", R(ImageEffectRenderWindow, 'i', 4, 0, "0", "0", "0", "0")),
      N("OfxImageEffectPropFieldToRender", RE(ImageEffectFieldToRender, ImageFieldEnum, 'e', 1, 9)),
      N("OfxImageEffectPropFrameRange", R(ImageEffectFrameRange, 'd', 2, 0, "0", "0")),
      N("OfxImageEffectPropFrameStep", R(ImageEffectFrameStep, 'd', 1, 0, "1")),
      N("OfxImageEffectFrameVarying", R(ImageEffectFrameVarying, 'b', 1, 0, "0")),
      N("OfxImageEffectPropOpenGLEnabled", R(ImageEffectOpenGLEnabled, 'b', 1, 0, "0")),
      N("OfxImageEffectPropSequentialRenderStatus", R(ImageEffectSequentialRenderStatus, 'b', 1, 0, "0")),
      N("OfxImageEffectPropInteractiveRenderStatus", R(ImageEffectInteractiveRenderStatus, 'b', 1, 0, "0")),
      N("OfxImageEffectPropPreMultiplication",
        RE(ImageEffectPreMultiplication, ImageEffectPreMultiplicationEnum, 'e', 1, 9)),
      // Clips.
      N("OfxImageClipPropOptional", R(ImageClipOptional, 'b', 1, 0, "0")),
      N("OfxImageClipPropIsMask", R(ImageClipIsMask, 'b', 1, 0, "0")),
      N("OfxImageClipPropConnected", R(ImageClipConnected, 'b', 1, 0, "0")),
      N("OfxImageClipPropContinuousSamples", R(ImageClipContinuousSamples, 'b', 1, 0, "0")),
      N("OfxImageClipPropFieldExtraction", RE(ImageClipFieldExtraction, ImageClipFieldExtractionEnum, 'e', 1, 9)),
      N("OfxImageClipPropFieldOrder", RE(ImageClipFieldOrder, ImageClipFieldOrderEnum, 'e', 1, 9)),
      N("OfxImageEffectPropComponents", RE(ImageEffectComponents, ImageComponent, 'e', 1, 9)),
      N("OfxImageEffectPropPixelDepth", RE(ImageEffectPixelDepth, PixelDepth, 'e', 1, 0, "OfxBitDepthNone")),
      N("OfxImageClipPropUnmappedComponents", RE(ImageClipUnmappedComponents, ImageComponent, 'e', 1, 9)),
      N("OfxImageClipPropUnmappedPixelDepth",
        RE(ImageClipUnmappedPixelDepth, PixelDepth, 'e', 1, 0, "OfxBitDepthNone")),
      N("OfxImageEffectPropUnmappedFrameRate", R(ImageEffectUnmappedFrameRate, 'd', 1, 0, "1")),
      N("OfxImageEffectPropUnmappedFrameRange", R(ImageEffectUnmappedFrameRange, 'd', 2, 0, "0", "0")),
      N("OfxKelvroImageClipPropIs3D", R(KelvroImageClipIs3D, 'b', 1, 0, "0")),
      N("OfxKelvroProp3DTransformMatrix", R(Kelvro3DTransformMatrix, 'd', 16, 0, "1", "0", "0", "0", "0", "1", "0",
                                            "0", "0", "0", "1", "0", "0", "0", "0", "1")),
      // Images.
      N("OfxImagePropData", R(ImageData, 'p', 1, 0, "null")),
      N("OfxImagePropBounds", R(ImageBounds, 'i', 4, 0, "0", "0", "0", "0")),
      N("OfxImagePropRegionOfDefinition", R(ImageRegionOfDefinition, 'i', 4, 0, "0", "0", "0", "0")),
      N("OfxImagePropRowBytes", R(ImageRowBytes, 'i', 1, 0, "0")),
      N("OfxImagePropPixelAspectRatio", R(ImagePixelAspectRatio, 'd', 1, 0, "1")),
      N("OfxImagePropField", RE(ImageField, ImageFieldEnum, 'e', 1, 9)),
      N("OfxImagePropUniqueIdentifier", R(ImageUniqueIdentifier, 's', 1, 0, "")),
      N("OfxImageEffectPropOpenGLTextureIndex", R(ImageEffectOpenGLTextureIndex, 'i', 1, 0, "0")),
      N("OfxImageEffectPropOpenGLTextureTarget", R(ImageEffectOpenGLTextureTarget, 'i', 1, 0, "0")),
      // Parameters: every parameter, sets, pages and groups.
      N("OfxParamPropType", RE(ParamType, ParamTypeEnum, 'e', 1, 9)),
      N("OfxParamPropHint", R(ParamHint, 'u', 1, 0, "")),
      N("OfxParamPropScriptName", R(ParamScriptName, 's', 1, 0, "")),
      N("OfxParamPropParent", R(ParamParent, 's', 1, 0, "")),
      N("OfxParamPropEnabled", R(ParamEnabled, 'b', 1, 0, "1")),
      N("OfxParamPropSecret", R(ParamSecret, 'b', 1, 0, "0")),
      N("OfxParamPropCanUndo", R(ParamCanUndo, 'b', 1, 0, "1")),
      N("OfxParamPropDataPtr", R(ParamDataPtr, 'p', 1, 0, "null")),
      N("OfxParamPropGroupOpen", R(ParamGroupOpen, 'b', 1, 0, "1")),
      N("OfxParamPropPageChild", R(ParamPageChild, 's', -1, 0)),
      N("OfxPluginPropParamPageOrder", R(PluginPropParamPageOrder, 's', -1, 0)),
      N("OfxPropParamSetNeedsSyncing", R(ParamSetNeedsSyncing, 'b', 1, 0, "0")),
      // Parameters: interact-capable and value parameters.
      N("OfxParamPropInteractV1", R(ParamInteractV1, 'p', 1, 0, "null")),
      N("OfxParamPropInteractSize", R(ParamInteractSize, 'd', 2, 0, "0", "0")),
      N("OfxParamPropInteractSizeAspect", R(ParamInteractSizeAspect, 'd', 1, 0, "1")),
      N("OfxParamPropInteractMinimumSize", R(ParamInteractMinimumSize, 'i', 2, 0, "10", "10")),
      N("OfxParamPropInteractPreferedSize", R(ParamInteractPreferedSize, 'i', 2, 0, "10", "10")),
      N("OfxParamPropHasHostOverlayHandle", R(ParamHasHostOverlayHandle, 'b', 1, 0, "0")),
      N("kOfxParamPropUseHostOverlayHandle", R(ParamUseHostOverlayHandle, 'b', 1, 0, "0")),
      N("OfxParamPropAnimates", R(ParamAnimates, 'b', 1, 0, "1")),
      N("OfxParamPropIsAnimating", R(ParamIsAnimating, 'b', 1, 0, "1")),
      N("OfxParamPropIsAutoKeying", R(ParamIsAutoKeying, 'b', 1, 0, "1")),
      N("OfxParamPropPersistant", R(ParamPersistant, 'b', 1, 0, "1")),
      N("OfxParamPropEvaluateOnChange", R(ParamEvaluateOnChange, 'b', 1, 0, "1")),
      N("OfxParamPropPluginMayWrite", R(ParamPluginMayWrite, 'b', 1, 0, "0")),
      N("OfxParamPropCacheInvalidation", RE(ParamCacheInvalidation, ParamCacheInvalidationEnum, 'e', 1, 9)),
      // Parameters by type.
      N("OfxParamPropDefault", R(ParamDefault_Boolean, 'b', 1, 0, "0")),
      N("OfxParamPropDefault", R(ParamDefault_Choice, 'i', 1, 0, "0")),
      N("OfxParamPropChoiceOption", R(ParamChoiceOption, 's', -1, 0)),
      N("OfxParamPropDefault", R(ParamDefault_String, 's', 1, 0, "")),
      N("OfxParamPropStringMode", RE(ParamStringMode, ParamStringModeEnum, 'e', 1, 9)),
      N("OfxParamPropStringFilePathExists", R(ParamStringFilePathExists, 'b', 1, 0, "1")),
      N("OfxParamPropDefault", R(ParamDefault_Custom, 's', 1, 0, "")),
      N("OfxParamPropCustomCallbackV1", R(ParamCustomInterpCallbackV1, 'p', 1, 0, "null")),
      N("OfxParamPropDefault", R(ParamDefault_RGB, 'd', 3, 0, "0", "0", "0")),
      N("OfxParamPropDefault", R(ParamDefault_RGBA, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxParamPropMin", R(ParamMin_RGB, 'd', 3, 0, "lowest", "lowest", "lowest")),
      N("OfxParamPropMax", R(ParamMax_RGB, 'd', 3, 0, "highest", "highest", "highest")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_RGB, 'd', 3, 0, "0", "0", "0")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_RGB, 'd', 3, 0, "1", "1", "1")),
      N("OfxParamPropDimensionLabel", R(ParamDimensionLabel_RGB, 's', 3, 0, "r", "g", "b")),
      N("OfxParamPropMin", R(ParamMin_RGBA, 'd', 4, 0, "lowest", "lowest", "lowest", "lowest")),
      N("OfxParamPropMax", R(ParamMax_RGBA, 'd', 4, 0, "highest", "highest", "highest", "highest")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_RGBA, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_RGBA, 'd', 4, 0, "1", "1", "1", "1")),
      N("OfxParamPropDimensionLabel", R(ParamDimensionLabel_RGBA, 's', 4, 0, "r", "g", "b", "a")),
      N("OfxParamPropDefault", R(ParamDefault_Double, 'd', 1, 0, "0")),
      N("OfxParamPropMin", R(ParamMin_Double, 'd', 1, 0, "lowest")),
      N("OfxParamPropMax", R(ParamMax_Double, 'd', 1, 0, "highest")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Double, 'd', 1, 0, "lowest")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Double, 'd', 1, 0, "highest")),
      N("OfxParamPropDefault", R(ParamDefault_Double2D, 'd', 2, 0, "0", "0")),
      N("OfxParamPropMin", R(ParamMin_Double2D, 'd', 2, 0, "lowest", "lowest")),
      N("OfxParamPropMax", R(ParamMax_Double2D, 'd', 2, 0, "highest", "highest")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Double2D, 'd', 2, 0, "lowest", "lowest")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Double2D, 'd', 2, 0, "highest", "highest")),
      N("OfxParamPropDefault", R(ParamDefault_Double3D, 'd', 3, 0, "0", "0", "0")),
      N("OfxParamPropMin", R(ParamMin_Double3D, 'd', 3, 0, "lowest", "lowest", "lowest")),
      N("OfxParamPropMax", R(ParamMax_Double3D, 'd', 3, 0, "highest", "highest", "highest")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Double3D, 'd', 3, 0, "lowest", "lowest", "lowest")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Double3D, 'd', 3, 0, "highest", "highest", "highest")),
      N("OfxParamPropIncrement", R(ParamIncrement, 'd', 1, 0, "1")),
      N("OfxParamPropDigits", R(ParamDigits, 'i', 1, 0, "2")),
      N("OfxParamPropDoubleType", RE(ParamDoubleType, ParamDoubleTypeEnum, 'e', 1, 9)),
      N("OfxParamPropDefaultCoordinateSystem",
        RE(ParamDefaultCoordinateSystem, ParamDefaultCoordinateSystemEnum, 'e', 1, 9)),
      N("OfxParamPropShowTimeMarker", R(ParamShowTimeMarker, 'b', 1, 0, "0")),
      N("OfxParamPropDimensionLabel", R(ParamDimensionLabel, 's', 3, 0, "x", "y", "z")),
      N("OfxParamPropDefault", R(ParamDefault_Integer, 'i', 1, 0, "0")),
      N("OfxParamPropMin", R(ParamMin_Integer, 'i', 1, 0, "intmin")),
      N("OfxParamPropMax", R(ParamMax_Integer, 'i', 1, 0, "intmax")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Integer, 'i', 1, 0, "intmin")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Integer, 'i', 1, 0, "intmax")),
      N("OfxParamPropDefault", R(ParamDefault_Integer2D, 'i', 2, 0, "0", "0")),
      N("OfxParamPropMin", R(ParamMin_Integer2D, 'i', 2, 0, "intmin", "intmin")),
      N("OfxParamPropMax", R(ParamMax_Integer2D, 'i', 2, 0, "intmax", "intmax")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Integer2D, 'i', 2, 0, "intmin", "intmin")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Integer2D, 'i', 2, 0, "intmax", "intmax")),
      N("OfxParamPropDefault", R(ParamDefault_Integer3D, 'i', 3, 0, "0", "0", "0")),
      N("OfxParamPropMin", R(ParamMin_Integer3D, 'i', 3, 0, "intmin", "intmin", "intmin")),
      N("OfxParamPropMax", R(ParamMax_Integer3D, 'i', 3, 0, "intmax", "intmax", "intmax")),
      N("OfxParamPropDisplayMin", R(ParamDisplayMin_Integer3D, 'i', 3, 0, "intmin", "intmin", "intmin")),
      N("OfxParamPropDisplayMax", R(ParamDisplayMax_Integer3D, 'i', 3, 0, "intmax", "intmax", "intmax")),
      // Interacts.
      N("OfxInteractPropSlaveToParam", R(InteractSlaveToParam, 's', -1, 0)),
      N("OfxInteractPropBackgroundColour", R(InteractBackgroundColour, 'd', 3, 0, "0", "0", "0")),
      N("OfxInteractPropSuggestedColour", R(InteractSuggestedColour, 'd', 3, 0, "0", "0", "0")),
      N("OfxInteractPropPixelScale", R(InteractPixelScale, 'd', 2, 0, "0", "0")),
      N("OfxInteractPropViewport", R(InteractViewportSize, 'i', 2, 0, "0", "0")),
      N("OfxInteractPropBitDepth", R(InteractBitDepth, 'i', 1, 0, "0")),
      N("OfxInteractPropHasAlpha", R(InteractHasAlpha, 'i', 1, 0, "0")),
      N("OfxInteractPropPenPosition", R(InteractPenPosition, 'd', 2, 0, "0", "0")),
      N("OfxInteractPropPenPressure", R(InteractPenPressure, 'd', 1, 0, "0")),
      N("OfxInteractPropPenViewportPosition", R(InteractViewportPosition, 'i', 2, 0, "0", "0")),
      N("kOfxPropKeySym", R(KeySym, 'i', 1, 0, "0")),
      N("kOfxPropKeyString", R(KeyString, 'u', 1, 0, "")),
      // Camera and lights extension.
      N("OfxKelvroCameraPropOptional", R(KelvroCameraOptional, 'b', 1, 0, "1")),
      N("OfxKelvroCameraPropConnected", R(KelvroCameraConnected, 'b', 1, 0, "0")),
      N("OfxKelvroCameraPropMatrix", R(KelvroCameraMatrix, 'd', 16, 0, "1", "0", "0", "0", "0", "1", "0", "0", "0",
                                       "0", "1", "0", "0", "0", "0", "1")),
      N("OfxKelvroCameraPropFOV", R(KelvroCameraFOV, 'd', 2, 0, "0", "0")),
      N("OfxKelvroCameraPropZoom", R(KelvroCameraZoom, 'd', 1, 0, "1")),
      N("OfxKelvroCameraPropFocusDistance", R(KelvroCameraFocusDistance, 'd', 1, 0, "0")),
      N("OfxKelvroCameraPropAperture", R(KelvroCameraAperture, 'd', 1, 0, "0")),
      N("OfxKelvroCameraPropBlurLevel", R(KelvroCameraBlurLevel, 'd', 1, 0, "0")),
      N("OfxKelvroLightsPropNumberOfLights", R(KelvroLightsNumberOfLights, 'i', 1, 0, "0")),
      N("OfxKelvroLightPropEnabled", R(KelvroLightEnabled, 'b', 1, 0, "1")),
      N("OfxKelvroLightPropType", RE(KelvroLightType, KelvroLightTypeEnum, 'e', 1, 0, "null")),
      N("OfxKelvroLightPropColor", R(KelvroLightColor, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxKelvroLightPropIntensity", R(KelvroLightIntensity, 'd', 1, 0, "0")),
      N("OfxKelvroLightPropConeAngle", R(KelvroLightConeAngle, 'd', 1, 0, "0")),
      N("OfxKelvroLightPropConeFeather", R(KelvroLightConeFeather, 'd', 1, 0, "0")),
      N("OfxKelvroLightPropFalloffType", RE(KelvroLightFalloffType, KelvroLightFalloffTypeEnum, 'e', 1, 0, "null")),
      N("OfxKelvroLightPropFalloffStart", R(KelvroLightFalloffStart, 'd', 1, 0, "0")),
      N("OfxKelvroLightPropFalloffDistance", R(KelvroLightFalloffDistance, 'd', 1, 0, "0")),
      N("OfxKelvroLightPropCastsShadows", R(KelvroLightCastsShadows, 'b', 1, 0, "1")),
      N("OfxKelvroLightPropShadowColor", R(KelvroLightShadowColor, 'd', 4, 0, "0", "0", "0", "0")),
      N("OfxKelvroLightPropShadowDiffusion", R(KelvroLightShadowDiffusion, 'd', 1, 0, "0")),
  };
  return rows;
}

// One test over the whole table: each row reports its class name on failure.
TEST(Catalogue, EveryClassHasItsNameTypeDimensionAndReset) {
  // Rows are copied because the table is const and the name has to be written into the row before
  // its check runs.
  for (const Named& named : Catalogue()) {
    Row row = named.row;
    row.name = named.name;
    row.check(row);
  }
}

// Pins the table's size, so a row added or removed without updating this count fails here.
TEST(Catalogue, HasEveryClass) {
  // 207 fixed-name classes here and 5 per-clip classes below.
  EXPECT_EQ(Catalogue().size(), 207u);
}

// The per-clip classes take a clip name and an optional starting value. Their property name is the
// fixed prefix, an underscore, and the clip name, so "Source" gives "OfxImageClipPropRoI_Source".
TEST(Catalogue, PerClipNamesAreBuiltOnceAndStayValid) {
  std::string clip = "Source";
  P::ClipRegionOfInterest roi(clip.c_str(), 2.5);
  P::ImageClipPAR par(clip.c_str(), 0.9);
  P::ImageClipFrameRange range(clip.c_str());
  P::ImageClipComponents components(clip.c_str());
  P::ImageClipDepth depth(clip.c_str());
  const char* name = roi.Name();
  // Reassigning to a longer string reallocates the caller's buffer. The names must still read
  // correctly afterwards, which shows each class holds its own copy of the name.
  clip.assign("a much longer clip name that reallocates the caller's string");
  EXPECT_STREQ(name, "OfxImageClipPropRoI_Source");
  // Repeated calls must return the same pointer, so callers may keep it.
  EXPECT_EQ(roi.Name(), name) << "the same storage every time";
  EXPECT_STREQ(par.Name(), "OfxImageClipPropPAR_Source");
  EXPECT_STREQ(range.Name(), "OfxImageClipPropFrameRange_Source");
  EXPECT_STREQ(components.Name(), "OfxImageClipPropComponents_Source");
  EXPECT_STREQ(depth.Name(), "OfxImageClipPropDepth_Source");

  double values[4] = {};
  // The constructor's 2.5 fills all four region elements, and Reset zeroes them.
  ASSERT_EQ(roi.GetValueN(4, values), kOfxStatOK);
  for (double v : values) EXPECT_EQ(v, 2.5);
  ASSERT_EQ(roi.Reset(), kOfxStatOK);
  ASSERT_EQ(roi.GetValueN(4, values), kOfxStatOK);
  for (double v : values) EXPECT_EQ(v, 0.0);

  double ratio = 0;
  // The ratio starts at the constructor's 0.9 and resets to 1.0.
  ASSERT_EQ(par.GetValue(0, &ratio), kOfxStatOK);
  EXPECT_EQ(ratio, 0.9);
  ASSERT_EQ(par.Reset(), kOfxStatOK);
  ASSERT_EQ(par.GetValue(0, &ratio), kOfxStatOK);
  EXPECT_EQ(ratio, 1.0);

  int count = -1;
  // The frame range starts with no elements.
  ASSERT_EQ(range.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 0);
  const char* text = "sentinel";
  // Components has one element read back as null before any write. Reset on components and depth
  // must return 9, not kOfxStatOK.
  ASSERT_EQ(components.GetValue(0, &text), kOfxStatOK);
  EXPECT_EQ(text, nullptr) << "starts with no value";
  EXPECT_EQ(components.Reset(), 9);
  EXPECT_EQ(depth.Reset(), 9);

  // A null clip name still builds a name, with nothing after the underscore.
  P::ClipRegionOfInterest nullClip(nullptr, 0.0);
  EXPECT_STREQ(nullClip.Name(), "OfxImageClipPropRoI_");
}

TEST(Catalogue, SpecialClasses) {
  // The API version list refuses the single set but takes the list form.
  P::APIVersion api;
  // The single-element setter must return 9, while SetValueN with two elements succeeds and sets
  // the dimension to 2.
  EXPECT_EQ(api.SetValue(0, 1), 9);
  const int version[] = {1, 4};
  EXPECT_EQ(api.SetValueN(2, version), kOfxStatOK);
  int count = 0;
  ASSERT_EQ(api.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 2);

  // The overlay entry point is handed back to the host.
  P::ImageEffectPluginOverlayInteractV1 overlay;
  // Any non-null marker will do; OverlayInteractMainEntry must return exactly what was stored.
  void* entry = reinterpret_cast<void*>(uintptr_t{0x4000});
  ASSERT_EQ(overlay.SetValue(0, entry), kOfxStatOK);
  EXPECT_EQ(overlay.OverlayInteractMainEntry(), entry);

  // Dimension labels start as "x", "y", "z", three of them for 2D too.
  P::ParamDimensionLabel labels;
  // Three labels are read even for this class, all valid right after construction.
  const char* xyz[3] = {};
  ASSERT_EQ(labels.GetValueN(3, xyz), kOfxStatOK);
  EXPECT_STREQ(xyz[0], "x");
  EXPECT_STREQ(xyz[1], "y");
  EXPECT_STREQ(xyz[2], "z");

  // The colour classes start from their reset values, without a holder
  // writing them.
  P::ParamDimensionLabel_RGBA rgba;
  const char* channels[4] = {};
  ASSERT_EQ(rgba.GetValueN(4, channels), kOfxStatOK);
  EXPECT_STREQ(channels[3], "a");
  P::ParamMax_RGB max;
  // operator[] reads an element straight from a freshly built property, showing its defaults are
  // in place before any Reset.
  EXPECT_EQ(max[2], std::numeric_limits<double>::max());
  P::ParamDisplayMax_RGBA displayMax;
  EXPECT_EQ(displayMax[3], 1.0);

  // A capability list keeps every string and gives the host what it knows.
  P::ImageEffectSupportedPixelDepths depths;
  // Four inputs: two standard depth constants, a null, and a string outside the constants. The
  // null must read back as an empty string, and the unknown string must be kept as written.
  const char* given[] = {kOfxBitDepthHalf, kOfxBitDepthFloat, nullptr, "OfxBitDepthByteBGR"};
  ASSERT_EQ(depths.SetValueN(4, given), kOfxStatOK);
  ASSERT_EQ(depths.GetDimension(&count), kOfxStatOK);
  EXPECT_EQ(count, 4);
  const char* read[4] = {};
  ASSERT_EQ(depths.GetValueN(4, read), kOfxStatOK);
  EXPECT_STREQ(read[0], kOfxBitDepthHalf);
  EXPECT_STREQ(read[2], "");
  EXPECT_STREQ(read[3], "OfxBitDepthByteBGR");
  // KnownValues must give exactly Float then Byte for this input, in that order.
  EXPECT_EQ(depths.KnownValues(), (std::vector<P::PixelDepth>{P::BitDepthFloat, P::BitDepthByte}));
  depths.SetKnownValues({P::BitDepthShort});
  // SetKnownValues replaces the stored strings: after setting Short alone, element 0 reads back as
  // the Short constant. Passing the array writes into read[0].
  ASSERT_EQ(depths.GetValue(0, read), kOfxStatOK);
  EXPECT_STREQ(read[0], kOfxBitDepthShort);

  // Resetting a light type leaves no value, read back as null.
  P::KelvroLightType type;
  ASSERT_EQ(type.SetValue(0, "OfxKelvroLightSpot"), kOfxStatOK);
  // Reset succeeds yet leaves no value, so element 0 reads back as null rather than a table
  // string.
  ASSERT_EQ(type.Reset(), kOfxStatOK);
  const char* text = "sentinel";
  ASSERT_EQ(type.GetValue(0, &text), kOfxStatOK);
  EXPECT_EQ(text, nullptr);
}

}  // namespace

#undef R
#undef RE
#undef N
