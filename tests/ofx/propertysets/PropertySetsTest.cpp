// Both property-set kinds answer the property suite by name and type and
// return what the property answered; PropertyMap adds read-only names and
// hooks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ofx/catalogue/PerClipProperties.h"
#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/handles/AcceptHandle.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofx/propertysets/PropertyMap.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;

namespace {

// The same six properties in either kind of set.
class TestMap : public OFX::PropertyMap {
 public:
  // Members are constructed before the constructor body runs, so the properties exist when they
  // are registered by address. Each is added as writable.
  TestMap() {
    AddIntProperty(&renderWindow, false);
    AddDoubleProperty(&regionOfDefinition, false);
    AddIntProperty(&enabled, false);
    AddStringProperty(&label, false);
    AddStringProperty(&depth, false);
    AddPointerProperty(&data, false);
  }
  P::ImageEffectRenderWindow renderWindow;        // int, 4
  P::ImageEffectRegionOfDefinition regionOfDefinition;  // double, 4
  P::ParamEnabled enabled;                        // bool
  P::Label label;                                 // string
  P::ImageEffectComponents depth;                 // enumeration without a default
  P::ImageData data;                              // pointer
};

// The set receives shared_ptrs, so a caller may keep its own holders of the same properties.
std::unique_ptr<OFX::AbstractOFXPropertySet> MakeGeneral() {
  auto set = std::make_unique<OFX::GeneralOFXPropertySet>();
  set->AddIntProperty(std::make_shared<P::ImageEffectRenderWindow>());
  set->AddDoubleProperty(std::make_shared<P::ImageEffectRegionOfDefinition>());
  set->AddIntProperty(std::make_shared<P::ParamEnabled>());
  set->AddStringProperty(std::make_shared<P::Label>());
  set->AddStringProperty(std::make_shared<P::ImageEffectComponents>());
  set->AddPointerProperty(std::make_shared<P::ImageData>());
  return set;
}

// The same, made by the set in its own room.
std::unique_ptr<OFX::AbstractOFXPropertySet> MakeGeneralInPlace() {
  // Emplace constructs each property inside the set itself, with no shared_ptr from the caller.
  auto set = std::make_unique<OFX::GeneralOFXPropertySet>();
  set->Emplace<P::ImageEffectRenderWindow>();
  set->Emplace<P::ImageEffectRegionOfDefinition>();
  set->Emplace<P::ParamEnabled>();
  set->Emplace<P::Label>();
  set->Emplace<P::ImageEffectComponents>();
  set->Emplace<P::ImageData>();
  return set;
}

enum class Kind { Map, General, GeneralInPlace };

// SetUp chooses the set from GetParam, so every TEST_P below runs against all three ways of
// building the same six properties.
class BothSetKinds : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Map) {
      set = std::make_unique<TestMap>();
    } else if (GetParam() == Kind::General) {
      set = MakeGeneral();
    } else {
      set = MakeGeneralInPlace();
    }
  }
  std::unique_ptr<OFX::AbstractOFXPropertySet> set;
};

// Values round-trip through the set by name: four ints, a non-ASCII label, an enumeration string,
// and a dimension.
TEST_P(BothSetKinds, AnswersByNameAndType) {
  const int window[] = {1, 2, 3, 4};
  ASSERT_EQ(set->SetIntN(kOfxImageEffectPropRenderWindow, 4, window), kOfxStatOK);
  int out[4] = {};
  ASSERT_EQ(set->GetIntN(kOfxImageEffectPropRenderWindow, 4, out), kOfxStatOK);
  EXPECT_EQ(out[3], 4);
  // The label's UTF-8 bytes are stored and returned unchanged.
  ASSERT_EQ(set->SetString(kOfxPropLabel, 0, "Größe"), kOfxStatOK);
  const char* label = nullptr;
  ASSERT_EQ(set->GetString(kOfxPropLabel, 0, &label), kOfxStatOK);
  EXPECT_STREQ(label, "Größe");
  ASSERT_EQ(set->SetString(kOfxImageEffectPropComponents, 0, kOfxImageComponentRGBA), kOfxStatOK);
  ASSERT_EQ(set->GetString(kOfxImageEffectPropComponents, 0, &label), kOfxStatOK);
  EXPECT_STREQ(label, kOfxImageComponentRGBA);
  int dimension = 0;
  ASSERT_EQ(set->GetDimension(kOfxImageEffectPropRegionOfDefinition, &dimension), kOfxStatOK);
  EXPECT_EQ(dimension, 4);
  // A name is compared as a whole byte string, not by address.
  const std::string copy = kOfxParamPropEnabled;
  int enabled = -1;
  // ParamEnabled reads 0 before any set, and Reset makes it 1. This shows that the value reset
  // restores differs from the initial one.
  ASSERT_EQ(set->GetInt(copy.c_str(), 0, &enabled), kOfxStatOK);
  EXPECT_EQ(enabled, 0);
  ASSERT_EQ(set->Reset(copy.c_str()), kOfxStatOK);
  ASSERT_EQ(set->GetInt(copy.c_str(), 0, &enabled), kOfxStatOK);
  EXPECT_EQ(enabled, 1);
  // Sets carry the property-set kind and pass the property suite's check.
  EXPECT_EQ(OFX::AcceptHandleAs<OFX::AbstractOFXPropertySet>(static_cast<OFX::AbstractHandle*>(set.get()),
                                                             OFX::HandleKindPropertySet),
            set.get());
}

TEST_P(BothSetKinds, FailureTable) {
  double d4[5] = {1, 2, 3, 4, 5};
  const double before[4] = {7, 7, 7, 7};
  // The region of definition is set to 7s first, so a refused write that changes anything is
  // visible afterwards.
  ASSERT_EQ(set->SetDoubleN(kOfxImageEffectPropRegionOfDefinition, 4, before), kOfxStatOK);
  int i = 0;
  double d = 0;
  void* p = nullptr;
  const char* s = nullptr;

  // Unknown names, for every typed operation: unknown (3), which plug-ins
  // take as "absent", never a bad handle.
  const char* unknown = "OfxNoSuchProperty";
  EXPECT_EQ(set->SetInt(unknown, 0, 1), 3);
  EXPECT_EQ(set->SetDouble(unknown, 0, 1), 3);
  EXPECT_EQ(set->SetPointer(unknown, 0, nullptr), 3);
  EXPECT_EQ(set->SetString(unknown, 0, "x"), 3);
  EXPECT_EQ(set->SetIntN(unknown, 1, &i), 3);
  EXPECT_EQ(set->SetStringN(unknown, 1, &s), 3);
  EXPECT_EQ(set->GetInt(unknown, 0, &i), 3);
  EXPECT_EQ(set->GetDoubleN(unknown, 1, &d), 3);
  EXPECT_EQ(set->GetPointer(unknown, 0, &p), 3);
  EXPECT_EQ(set->GetStringN(unknown, 1, &s), 3);
  EXPECT_EQ(set->Reset(unknown), 3);
  // Prefixes and extensions of a held name are other names.
  EXPECT_EQ(set->GetInt("OfxParamPropEnable", 0, &i), 3);
  EXPECT_EQ(set->GetInt("OfxParamPropEnabledX", 0, &i), 3);

  // A name known under another type: no conversion between types, and the
  // name is not unknown.
  EXPECT_EQ(set->GetDouble(kOfxParamPropEnabled, 0, &d), 9);
  EXPECT_EQ(set->SetInt(kOfxPropLabel, 0, 1), 9);
  EXPECT_EQ(set->GetPointer(kOfxImageEffectPropRenderWindow, 0, &p), 9);

  // The property's own refusals come back unchanged (a GeneralOFXPropertySet
  // used to answer 0 to all of them).
  EXPECT_EQ(set->SetInt(kOfxImageEffectPropRenderWindow, 4, 1), 10);
  EXPECT_EQ(set->GetIntN(kOfxImageEffectPropRenderWindow, 5, &i), 10);
  EXPECT_EQ(set->SetDoubleN(kOfxImageEffectPropRegionOfDefinition, 5, d4), 10);
  double after[4] = {};
  ASSERT_EQ(set->GetDoubleN(kOfxImageEffectPropRegionOfDefinition, 4, after), kOfxStatOK);
  // The refused five-element write left the sevens in place.
  EXPECT_EQ(after[0], 7) << "nothing changed";
  // A string the enumeration refuses comes back as the property's 11.
  EXPECT_EQ(set->SetString(kOfxImageEffectPropComponents, 0, "OfxImageComponentYUV"), 11);
  EXPECT_EQ(set->GetInt(kOfxParamPropEnabled, 0, nullptr), 3);
  EXPECT_EQ(set->GetString(kOfxPropLabel, 0, nullptr), 3);
  EXPECT_EQ(set->SetDoubleN(kOfxImageEffectPropRegionOfDefinition, 4, nullptr), 3);
  // The components property has no default, so its Reset gives 9 through the set.
  EXPECT_EQ(set->Reset(kOfxImageEffectPropComponents), 9) << "an enumeration without a default";
  EXPECT_EQ(set->GetDimension(kOfxPropLabel, nullptr), 3);

  // A null name is never read.
  EXPECT_EQ(set->SetInt(nullptr, 0, 1), 9);
  EXPECT_EQ(set->GetString(nullptr, 0, &s), 9);
  EXPECT_EQ(set->GetDoubleN(nullptr, 1, &d), 9);
  EXPECT_EQ(set->Reset(nullptr), 9);
  int count = -5;
  EXPECT_EQ(set->GetDimension(nullptr, &count), 9);
  // With a null name, the out count stays -5. With an unknown name, the count is set to 0.
  EXPECT_EQ(count, -5);

  // GetDimension of an unknown name: unknown with no elements in both kinds,
  // never written through a null pointer.
  count = -5;
  EXPECT_EQ(set->GetDimension(unknown, &count), 3);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(set->GetDimension(unknown, nullptr), 3);
}

// The name generator gives each instantiation a readable suffix instead of an index.
INSTANTIATE_TEST_SUITE_P(PropertySets, BothSetKinds,
                         ::testing::Values(Kind::Map, Kind::General, Kind::GeneralInPlace),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Map       ? "PropertyMap"
                                  : info.param == Kind::General ? "GeneralOFXPropertySet"
                                                                : "GeneralOFXPropertySetInPlace";
                         });

// ---------------------------------------------------------------------------
// PropertyMap: read-only names, replacement, hooks.

class HookedMap : public OFX::PropertyMap {
 public:
  // maxParameters is registered as read-only and the other two as writable. The hooks record every
  // call into log.
  HookedMap() {
    AddIntProperty(&maxParameters, true);
    AddDoubleProperty(&time, false);
    AddStringProperty(&context, false);
  }
  // Each get hook is logged as the name, the index or count, and whether the out pointer was null.
  void OnBeforeGet(const char* name, int indexOrCount, void* out) override {
    log.push_back("get " + std::string(name) + " " + std::to_string(indexOrCount) + (out ? " out" : " null"));
  }
  void OnPropertySet(const char* name) override { log.push_back("set " + std::string(name)); }

  P::ParamHostMaxParameters maxParameters;
  P::Time time;
  P::ImageEffectContext context;
  std::vector<std::string> log;
};

TEST(PropertyMap, ReadOnlyNamesRefuseSetsAndResetsButNotGets) {
  HookedMap map;
  // Writing the member directly bypasses the map, so no hook runs and only the GetInt below is
  // logged.
  map.maxParameters[0] = 42;
  EXPECT_EQ(map.SetInt(kOfxParamHostPropMaxParameters, 0, 1), 9);
  const int one[] = {1};
  EXPECT_EQ(map.SetIntN(kOfxParamHostPropMaxParameters, 1, one), 9);
  EXPECT_EQ(map.Reset(kOfxParamHostPropMaxParameters), 9);
  int value = 0;
  EXPECT_EQ(map.GetInt(kOfxParamHostPropMaxParameters, 0, &value), kOfxStatOK);
  EXPECT_EQ(value, 42);
  EXPECT_TRUE(map.IsReadOnly(kOfxParamHostPropMaxParameters));
  EXPECT_FALSE(map.IsReadOnly(kOfxPropTime));
  // A name that was never added is not read-only.
  EXPECT_FALSE(map.IsReadOnly("never added"));
  EXPECT_EQ(map.log, (std::vector<std::string>{"get OfxParamHostPropMaxParameters 0 out"}));
}

// Only the successful SetDouble, SetString and Reset(time) add "set" entries, while refused calls
// log nothing. "get" entries are logged even for an unknown name and a null out pointer.
TEST(PropertyMap, HooksRunAfterSuccessfulSetsAndResetsAndBeforeEveryGet) {
  HookedMap map;
  ASSERT_EQ(map.SetDouble(kOfxPropTime, 0, 12.5), kOfxStatOK);
  EXPECT_EQ(map.SetDouble(kOfxPropTime, 1, 1.0), 10);
  EXPECT_EQ(map.SetString(kOfxImageEffectPropContext, 0, "nonsense"), 11);
  ASSERT_EQ(map.SetString(kOfxImageEffectPropContext, 0, kOfxImageEffectContextFilter), kOfxStatOK);
  // The context enumeration has no default, so Reset gives 9 and no hook runs.
  EXPECT_EQ(map.Reset(kOfxImageEffectPropContext), 9);
  ASSERT_EQ(map.Reset(kOfxPropTime), kOfxStatOK);
  double d = 0;
  EXPECT_EQ(map.GetDouble("OfxUnknown", 3, &d), 3);
  EXPECT_EQ(map.GetDoubleN(kOfxPropTime, 1, nullptr), 3);
  const std::vector<std::string> expected = {
      "set OfxPropTime",
      "set OfxImageEffectPropContext",
      "set OfxPropTime",
      "get OfxUnknown 3 out",
      "get OfxPropTime 1 null",
  };
  EXPECT_EQ(map.log, expected);
}

TEST(PropertyMap, TheLastPropertyAddedUnderANameAnswersAndSetsItsFlag) {
  class Twice : public OFX::PropertyMap {
   public:
    // Both properties share one name. The second, with three elements, replaces the first's entry
    // and its read-only flag.
    Twice() {
      AddDoubleProperty(&first, true);
      AddDoubleProperty(&second, false);
    }
    P::ParamDefault_Double first;
    P::ParamDefault_RGB second;  // same name, three elements
  } map;
  int count = 0;
  ASSERT_EQ(map.GetDimension(kOfxParamPropDefault, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(map.SetDouble(kOfxParamPropDefault, 2, 0.5), kOfxStatOK) << "the later flag (writable) holds";
  // The write reached the second property, at its third element.
  EXPECT_EQ(map.second[2], 0.5);
}

// The map keeps no copy of a name: a property replaced under its name may
// go (with the name it was entered under) while the entry stays in use.
TEST(PropertyMap, APropertyReplacedUnderItsNameMayGoWhileTheNameStaysHeld) {
  class Replacing : public OFX::PropertyMap {
   public:
    // This exposes the protected AddDoubleProperty so the test can add properties after
    // construction.
    void Add(P::ImageClipPAR* property, bool readOnly) { AddDoubleProperty(property, readOnly); }
  } map;
  // The first property is on the heap so it can be destroyed while the map is still in use.
  auto first = std::make_unique<P::ImageClipPAR>("Source", 2.0);
  map.Add(first.get(), true);
  P::ImageClipPAR second("Source", 0.5);
  map.Add(&second, false);
  const std::string name = second.Name();
  ASSERT_NE(static_cast<const void*>(first->Name()), static_cast<const void*>(second.Name()));
  // After this the map must no longer read first's name, since that name went with first.
  first.reset();
  double value = 0;
  EXPECT_EQ(map.GetDouble(name.c_str(), 0, &value), kOfxStatOK);
  EXPECT_EQ(value, 0.5);
  EXPECT_TRUE(map.Holds(name.c_str()));
  EXPECT_FALSE(map.IsReadOnly(name.c_str())) << "the later flag holds";
  EXPECT_EQ(map.SetDouble(name.c_str(), 0, 1.5), kOfxStatOK);
  EXPECT_EQ(second[0], 1.5);
  // A name that differs from a held one is unknown.
  EXPECT_EQ(map.GetDouble("OfxImageClipPropPAR_Other", 0, &value), kOfxStatErrUnknown);
}

TEST(PropertyMap, ResetAndDimensionLookInPointerStringDoubleIntOrder) {
  class Mixed : public OFX::PropertyMap {
   public:
    // The int and string defaults share the name "OfxParamPropDefault".
    Mixed() {
      AddIntProperty(&asInt, false);
      AddStringProperty(&asString, false);
    }
    P::ParamDefault_Choice asInt;       // "OfxParamPropDefault", int
    P::ParamDefault_String asString;    // "OfxParamPropDefault", string
  } map;
  map.asInt[0] = 4;
  map.asString.SetDirect(0, "text");
  // Reset stops at the first entry it finds, and the string entry is found before the int one.
  ASSERT_EQ(map.Reset(kOfxParamPropDefault), kOfxStatOK);
  EXPECT_EQ(map.asString.Value(), "");
  EXPECT_EQ(map.asInt[0], 4) << "only the first hit, the string, is reset";
}

// The opposite of PropertyMap: here the first property added under a name answers, and
// FindDoubleProperty returns it.
TEST(GeneralOFXPropertySet, TheFirstPropertyOfANameKeepsAnswering) {
  OFX::GeneralOFXPropertySet set;
  auto first = std::make_shared<P::Time>();
  auto second = std::make_shared<P::Time>();
  set.AddDoubleProperty(first);
  set.AddDoubleProperty(second);
  ASSERT_EQ(set.SetDouble(kOfxPropTime, 0, 3.0), kOfxStatOK);
  EXPECT_EQ((*first)[0], 3.0);
  EXPECT_EQ((*second)[0], 0.0);
  EXPECT_EQ(set.FindDoubleProperty(kOfxPropTime), first.get());
}

// When the set goes, its share of each property is released. The first block's property is
// destroyed, and kept's count drops back to 1.
TEST(GeneralOFXPropertySet, OwnsItsPropertiesWithTheirOtherHolders) {
  std::weak_ptr<P::Time> weak;
  {
    OFX::GeneralOFXPropertySet set;
    auto time = std::make_shared<P::Time>();
    weak = time;
    set.AddDoubleProperty(time);
  }
  EXPECT_TRUE(weak.expired());
  auto kept = std::make_shared<P::Time>();
  {
    OFX::GeneralOFXPropertySet set;
    set.AddDoubleProperty(kept);
  }
  EXPECT_EQ(kept.use_count(), 1);
}

// A region-of-interest argument per clip, as an action makes them: past the
// set's in-place entries and past its own room (large clip counts), each
// name answers as a shared property of the same name and values does, the
// first of a repeated name wins, and every property made goes with the set.
TEST(GeneralOFXPropertySet, PropertiesMadeInTheSetAnswerAsSharedOnes) {
  // Counts live instances through the alive pointer, so the test can see whether the set destroys
  // what it made.
  struct CountedTime : P::Time {
    explicit CountedTime(int* alive) : alive_(alive) { ++*alive_; }
    ~CountedTime() override { --*alive_; }
    int* alive_;
  };
  // Each clip count runs in a fresh pair of sets, which are destroyed at the end of the inner
  // block.
  for (const int clips : {1, 7, 8, 9, 40}) {
    SCOPED_TRACE("clips " + std::to_string(clips));
    int alive = 0;
    {
      std::vector<std::string> clipNames;
      for (int i = 0; i < clips; ++i) clipNames.push_back("Clip" + std::to_string(i));
      // The last entry repeats the first clip name, so names holds clips+1 entries.
      clipNames.push_back(clipNames.front());  // a repeated name
      std::vector<std::string> names;
      for (const std::string& clip : clipNames) names.push_back(kOfxImageClipPropRoI_ + clip);
      OFX::GeneralOFXPropertySet made;
      OFX::GeneralOFXPropertySet shared;
      // Emplace returns a reference to the new property, so it can be given its value at once.
      made.Emplace<CountedTime>(&alive).SetValue(0, 2.5);
      // Add forwards constructor arguments, here the two render-scale values.
      made.Add<P::ImageEffectRenderScale>(0.5, 0.25);
      shared.AddDoubleProperty(std::make_shared<P::Time>());
      shared.SetDouble(kOfxPropTime, 0, 2.5);
      auto scale = std::make_shared<P::ImageEffectRenderScale>();
      (*scale)[0] = 0.5;
      (*scale)[1] = 0.25;
      shared.AddDoubleProperty(scale);
      for (std::size_t i = 0; i < names.size(); ++i) {
        const double v = static_cast<double>(i);
        const double values[4] = {v, v + 1, v + 2, v + 3};
        // The made set is given the full name through KeptName, and the shared one the clip name.
        // names is declared before made, so the strings passed through KeptName outlive the set.
        made.Emplace<P::ClipRegionOfInterest>(P::KeptName{names[i].c_str()}, 0.0).SetValueN(4, values);
        auto roi = std::make_shared<P::ClipRegionOfInterest>(clipNames[i].c_str(), 0.0);
        roi->SetValueN(4, values);
        shared.AddDoubleProperty(roi);
      }
      made.Emplace<P::ImageEffectFieldToRender>().SetDirect(P::ImageFieldNone);
      shared.AddStringProperty(std::make_shared<P::ImageEffectFieldToRender>());
      shared.FindStringProperty(kOfxImageEffectPropFieldToRender)->SetValue(0, kOfxImageFieldNone);
      // Only one CountedTime has been made.
      EXPECT_EQ(alive, 1);

      // The list asks every ROI name, the three other properties, a missing ROI name and an empty
      // name.
      std::vector<std::string> asked = names;
      asked.insert(asked.end(), {kOfxPropTime, kOfxImageEffectPropRenderScale, kOfxImageEffectPropFieldToRender,
                                 "OfxImageClipPropRoI_Missing", ""});
      for (const std::string& name : asked) {
        SCOPED_TRACE(name);
        int madeCount = -1, sharedCount = -1;
        EXPECT_EQ(made.GetDimension(name.c_str(), &madeCount), shared.GetDimension(name.c_str(), &sharedCount));
        EXPECT_EQ(madeCount, sharedCount);
        double a[4] = {-1, -1, -1, -1}, b[4] = {-1, -1, -1, -1};
        // n uses the shared set's dimension when it is 1 to 4, and otherwise 1, so four-element
        // buffers always suffice. An ROI gives 4, Time gives 1, and an unknown name with count 0
        // gives 1.
        const int n = sharedCount > 0 && sharedCount <= 4 ? sharedCount : 1;
        EXPECT_EQ(made.GetDoubleN(name.c_str(), n, a), shared.GetDoubleN(name.c_str(), n, b));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], b[i]);
        const char* s1 = "unset";
        const char* s2 = "unset";
        // The status and the written value must match, even when the type asked for differs from
        // the property's.
        EXPECT_EQ(made.GetString(name.c_str(), 0, &s1), shared.GetString(name.c_str(), 0, &s2));
        EXPECT_STREQ(s1, s2);
        int i1 = 7, i2 = 7;
        EXPECT_EQ(made.GetInt(name.c_str(), 0, &i1), shared.GetInt(name.c_str(), 0, &i2));
        EXPECT_EQ(i1, i2);
        EXPECT_EQ(made.Holds(name.c_str()), shared.Holds(name.c_str()));
      }
      const double second[4] = {9, 8, 7, 6};
      // Writing through the first name and reading through the repeated last name reaches the same
      // property, because the first entry under a name wins.
      ASSERT_EQ(made.SetDoubleN(names.front().c_str(), 4, second), kOfxStatOK);
      double back[4] = {};
      ASSERT_EQ(made.GetDoubleN(names.back().c_str(), 4, back), kOfxStatOK);
      EXPECT_EQ(back[0], 9.0) << "the repeated name reaches the first property";
      EXPECT_EQ(made.Reset(kOfxPropTime), kOfxStatOK);
    }
    // Every CountedTime the set made was destroyed with it.
    EXPECT_EQ(alive, 0);
  }
}

TEST(PropertySets, HandlesAreLiveOnlyWhileTheSetExists) {
  const void* address = nullptr;
  {
    TestMap map;
    // The cast to the base class gives the handle's address, which is what IsLiveHandle is asked
    // about.
    address = static_cast<const OFX::AbstractHandle*>(&map);
    EXPECT_TRUE(OFX::IsLiveHandle(address));
    EXPECT_EQ(map.kind.load(), static_cast<uint32_t>(OFX::HandleKindPropertySet));
  }
  // Once the map is destroyed, its handle address is no longer live.
  EXPECT_FALSE(OFX::IsLiveHandle(address));
}

}  // namespace
