// paramDefine and paramGetHandle on a parameter set: the type table, names
// in use, types the host does not serve, exact-name lookups, null pointers,
// and the one line each failure writes to standard output.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/params/BooleanParameter.h"
#include "ofx/params/ChoiceParameter.h"
#include "ofx/params/ColourRGBAParameter.h"
#include "ofx/params/ColourRGBParameter.h"
#include "ofx/params/CustomParameter.h"
#include "ofx/params/Double2DParameter.h"
#include "ofx/params/Double3DParameter.h"
#include "ofx/params/DoubleParameter.h"
#include "ofx/params/GroupParameter.h"
#include "ofx/params/Integer2DParameter.h"
#include "ofx/params/Integer3DParameter.h"
#include "ofx/params/IntegerParameter.h"
#include "ofx/params/PageParameter.h"
#include "ofx/params/ParamSet.h"
#include "ofx/params/PushButtonParameter.h"
#include "ofx/params/StringParameter.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The && short-circuit keeps typeid(*p) from being evaluated on a null pointer, which would throw
// std::bad_typeid. The typeid test rejects a subclass of T that dynamic_cast alone would accept.
template <class T>
bool Is(OFX::AbstractParameter* p) {
  return dynamic_cast<T*>(p) != nullptr && typeid(*p) == typeid(T);
}

// Every one of the fifteen served types builds a parameter of exactly its own class and reports
// its matching type code.
TEST(ParamDefine, EveryServedTypeMakesItsClassAsADescriptor) {
  const struct {
    const char* type;
    P::ParamTypeEnum code;
    bool (*isClass)(OFX::AbstractParameter*);
  } cases[] = {
      {kOfxParamTypeInteger, P::ParamTypeInteger, Is<OFX::IntegerParameter>},
      {kOfxParamTypeDouble, P::ParamTypeDouble, Is<OFX::DoubleParameter>},
      {kOfxParamTypeBoolean, P::ParamTypeBoolean, Is<OFX::BooleanParameter>},
      {kOfxParamTypeChoice, P::ParamTypeChoice, Is<OFX::ChoiceParameter>},
      {kOfxParamTypeRGBA, P::ParamTypeRGBA, Is<OFX::ColourRGBAParameter>},
      {kOfxParamTypeRGB, P::ParamTypeRGB, Is<OFX::ColourRGBParameter>},
      {kOfxParamTypeDouble2D, P::ParamTypeDouble2D, Is<OFX::Double2DParameter>},
      {kOfxParamTypeInteger2D, P::ParamTypeInteger2D, Is<OFX::Integer2DParameter>},
      {kOfxParamTypeDouble3D, P::ParamTypeDouble3D, Is<OFX::Double3DParameter>},
      {kOfxParamTypeInteger3D, P::ParamTypeInteger3D, Is<OFX::Integer3DParameter>},
      {kOfxParamTypeString, P::ParamTypeString, Is<OFX::StringParameter>},
      {kOfxParamTypeCustom, P::ParamTypeCustom, Is<OFX::CustomParameter>},
      {kOfxParamTypeGroup, P::ParamTypeGroup, Is<OFX::GroupParameter>},
      {kOfxParamTypePage, P::ParamTypePage, Is<OFX::PageParameter>},
      {kOfxParamTypePushButton, P::ParamTypePushButton, Is<OFX::PushButtonParameter>},
  };
  OFX::ParamSet set;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // Names p0, p1, ... are unique, so no define in this loop can hit kOfxStatErrExists.
    const std::string name = "p" + std::to_string(n++);
    OfxPropertySetHandle handle = nullptr;
    CaptureStdout();
    ASSERT_EQ(set.ParamDefine(c.type, name.c_str(), &handle), kOfxStatOK);
    // A successful define writes nothing to standard output.
    EXPECT_EQ(GetCapturedStdout(), "");
    // Each define appends exactly one parameter at the end of Parameters(), so back() is the one
    // just made.
    ASSERT_EQ(set.Parameters().size(), static_cast<size_t>(n));
    OFX::AbstractParameter* made = set.Parameters().back().get();
    EXPECT_TRUE(c.isClass(made));
    EXPECT_EQ(made->GetType(), c.code);
    // The handle is the parameter's property set, and a parameter handle.
    EXPECT_EQ(OFX::AcceptHandleAs<OFX::AbstractOFXPropertySet>(handle, OFX::HandleKindPropertySet),
              static_cast<OFX::AbstractOFXPropertySet*>(made));
    EXPECT_EQ(OFX::AcceptHandleAs<OFX::AbstractParameter>(handle, OFX::HandleKindParam), made);
    const char* text = nullptr;
    // kOfxParamPropType holds the type string passed to ParamDefine, while kOfxPropType marks the
    // object as a parameter descriptor.
    ASSERT_EQ(made->GetString(kOfxParamPropType, 0, &text), kOfxStatOK);
    EXPECT_STREQ(text, c.type);
    ASSERT_EQ(made->GetString(kOfxPropType, 0, &text), kOfxStatOK);
    EXPECT_STREQ(text, kOfxTypeParameter);
    ASSERT_EQ(made->GetString(kOfxPropName, 0, &text), kOfxStatOK);
    EXPECT_EQ(text, name);
    // The new parameter points back at the set that defined it.
    EXPECT_EQ(dynamic_cast<OFX::Parameter*>(made)->GetParamSet(), &set);
  }
}

TEST(ParamDefine, FailuresAddNothingAndSayWhy) {
  OFX::ParamSet set;
  // The out handle may be null; the parameter is still made.
  ASSERT_EQ(set.ParamDefine(kOfxParamTypeDouble, "gain", nullptr), kOfxStatOK) << "a null out pointer is allowed";
  ASSERT_EQ(set.Parameters().size(), 1u);

  const struct {
    const char* what;
    const char* type;
    const char* name;
    OfxStatus status;
    const char* message;
  } cases[] = {
      {"the same name again", kOfxParamTypeDouble, "gain", kOfxStatErrExists,
       "OFX parameter already exists: gain\n"},
      {"the same name as another type", kOfxParamTypeInteger, "gain", kOfxStatErrExists,
       "OFX parameter already exists: gain\n"},
      {"parametric parameters are not served", "OfxParamTypeParametric", "curve", kOfxStatErrUnknown,
       "OFX Invalid parameter type: OfxParamTypeParametric\n"},
      {"a type in another case", "ofxparamtypedouble", "other", kOfxStatErrUnknown,
       "OFX Invalid parameter type: ofxparamtypedouble\n"},
      {"an empty type", "", "other", kOfxStatErrUnknown, "OFX Invalid parameter type: \n"},
      {"no type", nullptr, "other", kOfxStatErrUnknown, ""},
      {"no name", kOfxParamTypeDouble, nullptr, kOfxStatErrUnknown, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sentinel is only compared, never dereferenced; an unchanged handle shows that a failure
    // writes nothing through the out pointer.
    auto* untouched = reinterpret_cast<OfxPropertySetHandle>(uintptr_t{0x1234});
    OfxPropertySetHandle handle = untouched;
    CaptureStdout();
    EXPECT_EQ(set.ParamDefine(c.type, c.name, &handle), c.status);
    // Type matching is case-sensitive, and an empty type is reported like any unknown one. A null
    // type or null name fails silently, with no line printed.
    EXPECT_EQ(GetCapturedStdout(), c.message);
    EXPECT_EQ(handle, untouched);
    // The set still holds only "gain", even when the name clash comes from a different type.
    EXPECT_EQ(set.Parameters().size(), 1u);
  }
}

// The duplicate-name check does not apply between pages, but a non-page parameter is refused a
// name already taken by a page.
TEST(ParamDefine, PagesMayShareANameWithEachOtherAndWithParameters) {
  OFX::ParamSet set;
  OfxPropertySetHandle first = nullptr, second = nullptr;
  ASSERT_EQ(set.ParamDefine(kOfxParamTypePage, "Main", &first), kOfxStatOK);
  CaptureStdout();
  ASSERT_EQ(set.ParamDefine(kOfxParamTypePage, "Main", &second), kOfxStatOK);
  EXPECT_EQ(GetCapturedStdout(), "");
  // Two pages with one name are two distinct parameters with distinct handles.
  EXPECT_NE(first, second);
  EXPECT_EQ(set.Parameters().size(), 2u);
  // A parameter may not take a page's name.
  CaptureStdout();
  EXPECT_EQ(set.ParamDefine(kOfxParamTypeGroup, "Main", nullptr), kOfxStatErrExists);
  EXPECT_EQ(GetCapturedStdout(), "OFX parameter already exists: Main\n");
}

// ParamGetHandle matches names exactly and returns the first parameter defined with that name.
// Either out pointer may be null, and a miss leaves both outputs untouched.
TEST(ParamGetHandle, FindsTheFirstOfExactlyThatName) {
  OFX::ParamSet set;
  OfxPropertySetHandle page = nullptr, gain = nullptr;
  ASSERT_EQ(set.ParamDefine(kOfxParamTypePage, "Main", &page), kOfxStatOK);
  ASSERT_EQ(set.ParamDefine(kOfxParamTypePage, "Main", nullptr), kOfxStatOK);
  ASSERT_EQ(set.ParamDefine(kOfxParamTypeDouble, "gain", &gain), kOfxStatOK);

  OfxParamHandle param = nullptr;
  OfxPropertySetHandle properties = nullptr;
  CaptureStdout();
  ASSERT_EQ(set.ParamGetHandle("gain", &param, &properties), kOfxStatOK);
  EXPECT_EQ(GetCapturedStdout(), "");
  // The parameter handle and the property-set handle share the address returned by ParamDefine.
  EXPECT_EQ(static_cast<const void*>(param), static_cast<const void*>(gain));
  EXPECT_EQ(properties, gain);
  EXPECT_NE(OFX::AcceptHandleAs<OFX::DoubleParameter>(param, OFX::HandleKindParam), nullptr);
  ASSERT_EQ(set.ParamGetHandle("Main", &param, nullptr), kOfxStatOK);
  EXPECT_EQ(static_cast<const void*>(param), static_cast<const void*>(page)) << "the first page of that name";
  // Both out pointers null still succeeds for a name that exists.
  ASSERT_EQ(set.ParamGetHandle("gain", nullptr, nullptr), kOfxStatOK);

  const struct {
    const char* name;
    const char* message;
  } misses[] = {
      {"Gain", "OFX parameter not found: Gain\n"},
      {"gain ", "OFX parameter not found: gain \n"},
      {"", "OFX parameter not found: \n"},
      {nullptr, ""},
  };
  for (const auto& miss : misses) {
    SCOPED_TRACE(miss.message);
    auto* untouchedParam = reinterpret_cast<OfxParamHandle>(uintptr_t{0x10});
    auto* untouchedSet = reinterpret_cast<OfxPropertySetHandle>(uintptr_t{0x20});
    param = untouchedParam;
    properties = untouchedSet;
    CaptureStdout();
    EXPECT_EQ(set.ParamGetHandle(miss.name, &param, &properties), kOfxStatErrUnknown);
    EXPECT_EQ(GetCapturedStdout(), miss.message);
    EXPECT_EQ(param, untouchedParam);
    EXPECT_EQ(properties, untouchedSet);
  }
}

}  // namespace
