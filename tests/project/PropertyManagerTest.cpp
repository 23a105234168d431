/*
 * Exercises PropertyManager, which keeps named properties, each with a default, a static value, an
 * optional range and a key frame list. ValueAtTime answers from the keys when there are any and
 * from the static value otherwise. AnimatedSet builds a fixture of every value kind, keyed at 1000
 * and 3000 ms, which the interpolation tests read. Other tests cover creation order, duplicate
 * names, type checks against the default's alternative, ranges, Clear, deep Copy and change
 * listeners. The last tests cover KeyFrameList ordering and a KeyFrame whose observer may already
 * be gone.
 */
#include <gtest/gtest.h>

#include "tests/project/PropertyValuePrinting.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::project {
namespace {

// A small effect's property set: keys at 1000 and 3000 ms.
std::shared_ptr<PropertyManager> AnimatedSet() {
  auto pm = std::make_shared<PropertyManager>();
  pm->CreateProperty("count", 0, PropertyValueRange(0, 100));
  pm->CreateProperty("amount", 0.0f, PropertyValueRange(0.0f, 100.0f));
  pm->CreateProperty("precise", 0.0);
  pm->CreateProperty("centre", Point2D(0, 0));
  pm->CreateProperty("offset", Vector3D(0, 0, 0));
  pm->CreateProperty("tint", KavoColor(0, 0, 0, 1, false));
  pm->CreateProperty("enabled", false);
  pm->CreateProperty("title", std::wstring(L""));
  pm->CreateProperty("mode", 0);
  // The static value of "fixed" is later changed on a copy to show that Copy is deep.
  pm->CreateProperty("fixed", 7, PropertyManager::NotAnimatable);

  // Each call stores a key at time t in ms. Between 1000 and 3000 ValueAtTime blends each pair, or
  // steps between them for kinds that do not blend.
  const auto key = [&](const char* name, int t, const PropertyValue& v) { pm->KeyFrames(name)->Set(t, v); };
  key("count", 1000, 10);
  key("count", 3000, 20);
  key("amount", 1000, 10.0f);
  key("amount", 3000, 30.0f);
  key("precise", 1000, 1.0);
  key("precise", 3000, 2.0);
  key("centre", 1000, Point2D(0, 100));
  key("centre", 3000, Point2D(200, 0));
  key("offset", 1000, Vector3D(1, 2, 3));
  key("offset", 3000, Vector3D(3, 6, 9));
  key("tint", 1000, KavoColor(0, 0, 0, 0, false));
  key("tint", 3000, KavoColor(1, 1, 1, 1, false));
  key("enabled", 1000, false);
  key("enabled", 3000, true);
  key("title", 1000, std::wstring(L"one"));
  key("title", 3000, std::wstring(L"two"));
  key("mode", 1000, 1);
  key("mode", 3000, 3);
  // "mode" is an int, so it would blend like "count", but this flag makes it step from key to key
  // instead.
  pm->KeyFrames("mode")->SetCanTemporallyInterpolate(false);  // as combo boxes do
  return pm;
}

TEST(PropertyManager, NumbersPointsAndVectorsBlendLinearlyBetweenKeys) {
  const auto pm = AnimatedSet();
  struct Case { const char* name; int time; PropertyValue expected; };
  // Worked cases: "count" at 1500 is 10 + 10 × 500/2000 = 12.5, rounded to 13. Before the first
  // key the first key holds (0 gives 10), and after the last key the last holds (9000 gives 20).
  // "centre" at 1250 is a quarter of the span from 1000 to 2000, so x = 200 × 0.125 = 25 and y =
  // 100 − 12.5 = 87.5.
  const Case cases[] = {
      {"count", 0, 10},       {"count", 1000, 10},   {"count", 1500, 13},  // 12.5 rounds to nearest
      {"count", 2000, 15},    {"count", 3000, 20},   {"count", 9000, 20},
      {"amount", 2000, 20.0f}, {"amount", 1500, 15.0f}, {"amount", 2999, 29.99f},
      {"precise", 2500, 1.75}, {"centre", 2000, Point2D(100, 50)}, {"centre", 1250, Point2D(25, 87.5f)},
      {"offset", 2000, Vector3D(2, 4, 6)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pm->ValueAtTime(c.name, false, c.time), c.expected) << c.name << " at " << c.time;
}

TEST(PropertyManager, OtherValuesHoldUntilTheNextKey) {
  const auto pm = AnimatedSet();
  struct Case { const char* name; int time; PropertyValue expected; };
  // Booleans and strings do not blend. The earlier key's value holds up to, but not including, the
  // next key's time, and before the first key the first key's value holds.
  const Case cases[] = {
      {"enabled", 2999, false}, {"enabled", 3000, true},
      {"title", 500, std::wstring(L"one")}, {"title", 2000, std::wstring(L"one")},
      {"title", 3000, std::wstring(L"two")},
      {"mode", 2999, 1}, {"mode", 3000, 3},  // numbers too when the list may not interpolate
  };
  for (const auto& c : cases)
    EXPECT_EQ(pm->ValueAtTime(c.name, false, c.time), c.expected) << c.name << " at " << c.time;
}

TEST(PropertyManager, ColoursBlendInTheRequestedLight) {
  const auto pm = AnimatedSet();
  // Passing false asks for a blend of the display-encoded values, so halfway between 0 and 1 is
  // 0.5 in every channel and the result is not marked linear.
  const KavoColor display = boost::get<KavoColor>(pm->ValueAtTime("tint", false, 2000));
  EXPECT_FALSE(display.IsLinear());
  EXPECT_NEAR(display.R(false), 0.5f, 1e-6f);
  EXPECT_NEAR(display.A(), 0.5f, 1e-6f);

  // Halfway in linear light is linear 0.5, i.e. about 0.735 on the display.
  const KavoColor linear = ValueAtTimeAs<KavoColor>(*pm, "tint", true, 2000);
  EXPECT_TRUE(linear.IsLinear());
  EXPECT_NEAR(linear.R(true), 0.5f, 1e-6f);
  EXPECT_NEAR(linear.G(false), 0.7353569f, 1e-5f);
  // Alpha blends the same in either light.
  EXPECT_NEAR(linear.A(), 0.5f, 1e-6f);

  // At a key both readings are that key's colour.
  EXPECT_NEAR(ValueAtTimeAs<KavoColor>(*pm, "tint", true, 3000).R(true), 1.0f, 1e-6f);
  EXPECT_NEAR(ValueAtTimeAs<KavoColor>(*pm, "tint", false, 1000).R(false), 0.0f, 1e-6f);
}

TEST(PropertyManager, KeysAtTheEndsOfTheTimeRange) {
  PropertyManager pm;
  pm.CreateProperty("v", 0.0);
  // The span between these keys, 4294967295 ms, does not fit in an int. Time 0 lies at a fraction
  // of about 0.5000000001, so the blend is about 2e-10, within the 1e-9 tolerance of 0.
  pm.KeyFrames("v")->Set(std::numeric_limits<int>::min(), -1.0);
  pm.KeyFrames("v")->Set(std::numeric_limits<int>::max(), 1.0);
  EXPECT_NEAR(boost::get<double>(pm.ValueAtTime("v", false, 0)), 0.0, 1e-9);
  EXPECT_EQ(pm.ValueAtTime("v", false, std::numeric_limits<int>::max()), PropertyValue(1.0));
}

TEST(PropertyManager, StaticUntilTheFirstKey) {
  auto pm = std::make_shared<PropertyManager>();
  pm->CreateProperty("opacity", 100.0f);
  EXPECT_TRUE(pm->IsStatic("opacity"));
  pm->SetStaticValue("opacity", 40.0f);
  // With no keys, the static value answers at any time, and setting it leaves the default as
  // created.
  EXPECT_EQ(pm->ValueAtTime("opacity", false, 123), PropertyValue(40.0f));
  EXPECT_EQ(pm->DefaultValue("opacity"), PropertyValue(100.0f));
  pm->KeyFrames("opacity")->Set(0, 10.0f);
  EXPECT_FALSE(pm->IsStatic("opacity"));
  EXPECT_EQ(pm->ValueAtTime("opacity", false, 123), PropertyValue(10.0f));  // one key holds everywhere
  // Adding keys does not overwrite the stored static value, so clearing the keys brings 40 back.
  EXPECT_EQ(pm->StaticValue("opacity"), PropertyValue(40.0f));
  pm->KeyFrames("opacity")->Clear();
  EXPECT_EQ(pm->ValueAtTime("opacity", false, 123), PropertyValue(40.0f));
}

TEST(PropertyManager, NamesInCreationOrderAndDuplicatesRefused) {
  PropertyManager pm;
  for (const char* n : {"zeta", "alpha", "mid"}) pm.CreateProperty(n, 0);
  // Names come back in creation order, not sorted, and lookups are case-sensitive.
  EXPECT_EQ(pm.PropertyNames(), (std::vector<std::string>{"zeta", "alpha", "mid"}));
  EXPECT_TRUE(pm.HasProperty("alpha"));
  EXPECT_FALSE(pm.HasProperty("Alpha"));
  EXPECT_THROW(pm.CreateProperty("alpha", 1.0f), std::invalid_argument);
  // This name is new, but its range is int while its default is float, so it is refused too.
  // Neither failed call adds a name, and the count stays 3.
  EXPECT_THROW(pm.CreateProperty("r", 1.0f, PropertyValueRange(0, 1)), std::invalid_argument);
  EXPECT_EQ(pm.PropertyNames().size(), 3u);
}

TEST(PropertyManager, UnknownNamesThrowAndKeyFramesAnswerEmpty) {
  PropertyManager pm;
  pm.CreateProperty("known", 1);
  // Every accessor refuses an unknown name. ValueAtTime throws PropertyNotFoundException, the
  // other accessors throw std::out_of_range, and KeyFrames answers nullptr instead.
  EXPECT_THROW(pm.ValueAtTime("missing", false, 0), PropertyNotFoundException);
  EXPECT_THROW(pm.StaticValue("missing"), std::out_of_range);
  EXPECT_THROW(pm.DefaultValue("missing"), std::out_of_range);
  EXPECT_THROW(pm.SetStaticValue("missing", 1), std::out_of_range);
  EXPECT_THROW(pm.IsStatic("missing"), std::out_of_range);
  EXPECT_THROW(pm.Range("missing"), std::out_of_range);
  EXPECT_EQ(pm.KeyFrames("missing"), nullptr);
}

TEST(PropertyManager, ValuesKeepTheDefaultsAlternative) {
  PropertyManager pm;
  pm.CreateProperty("size", 1.0f);
  // Setting an int or a double on a float property throws and leaves the stored value as it was.
  EXPECT_THROW(pm.SetStaticValue("size", 2), std::invalid_argument);
  EXPECT_THROW(pm.SetDefaultValue("size", 2.0), std::invalid_argument);
  EXPECT_EQ(pm.StaticValue("size"), PropertyValue(1.0f));
}

TEST(PropertyManager, RangeIsTheGivenOneOrTheWholeSpan) {
  PropertyManager pm;
  pm.CreateProperty("angle", 0.0f, PropertyValueRange(0.0f, 359.9f));
  pm.CreateProperty("pos", Point2D(1, 1));
  EXPECT_EQ(pm.Range("angle"), PropertyValueRange(0.0f, 359.9f));
  EXPECT_TRUE(pm.HasExplicitRange("angle"));
  EXPECT_FALSE(pm.HasExplicitRange("pos"));
  // Without an explicit range, Range spans the whole type, so a Point2D's minimum x is the lowest
  // float.
  EXPECT_EQ(pm.Range("pos").MinPoint2D().x, std::numeric_limits<float>::lowest());
}

TEST(PropertyManager, SetRangeReplacesTheRangeOfTheSameAlternative) {
  PropertyManager pm;
  pm.CreateProperty("amount", 50.0f);
  pm.SetStaticValue("amount", 500.0f);
  pm.SetRange("amount", PropertyValueRange(0.0f, 100.0f));
  EXPECT_TRUE(pm.HasExplicitRange("amount"));
  EXPECT_EQ(pm.Range("amount"), PropertyValueRange(0.0f, 100.0f));
  EXPECT_EQ(StaticValueAs<float>(pm, "amount"), 500.0f) << "values are not clamped";
  // A range of another alternative is refused and the old range kept. An unknown name here throws
  // PropertyNotFoundException, unlike the out_of_range accessors.
  EXPECT_THROW(pm.SetRange("amount", PropertyValueRange(0, 100)), std::invalid_argument);
  EXPECT_EQ(pm.Range("amount"), PropertyValueRange(0.0f, 100.0f));
  EXPECT_THROW(pm.SetRange("missing", PropertyValueRange(0.0f, 1.0f)), PropertyNotFoundException);
}

TEST(PropertyManager, ClearRemovesEveryProperty) {
  const auto pm = AnimatedSet();
  int heard = 0;
  // The listener counts every notification, so a count of 0 later shows that Clear itself notified
  // nobody.
  pm->AddChangeListener([&](const std::string&) { ++heard; });
  const auto keys = pm->KeyFrames("count");
  pm->Clear();
  EXPECT_TRUE(pm->PropertyNames().empty());
  EXPECT_FALSE(pm->HasProperty("count"));
  EXPECT_EQ(pm->KeyFrames("count"), nullptr);
  // A list handed out before keeps its keys but reports to nobody.
  EXPECT_EQ(keys->Count(), 2);
  keys->Set(5000, 30);
  EXPECT_EQ(heard, 0);
  // Names are free again.
  pm->CreateProperty("count", 1.0f);
  // The freed name can take another alternative: "count" is a float now where it was an int.
  EXPECT_EQ(StaticValueAs<float>(*pm, "count"), 1.0f);
}

TEST(PropertyManager, CopyIsDeep) {
  const auto pm = AnimatedSet();
  pm->DisablePropertySerialization("title");
  pm->DisablePropertyNotifications("amount");
  // The copy carries names, keys, the interpolation flag and the serialization and notification
  // switches.
  const auto copy = pm->Copy();
  EXPECT_EQ(copy->PropertyNames(), pm->PropertyNames());
  EXPECT_EQ(copy->ValueAtTime("centre", false, 2000), PropertyValue(Point2D(100, 50)));
  EXPECT_FALSE(copy->IsSerializationEnabled("title"));
  EXPECT_FALSE(copy->AreNotificationsEnabled("amount"));
  EXPECT_FALSE(copy->KeyFrames("mode")->CanTemporallyInterpolate());

  // Changes to the copy leave the original untouched. At 2000 the original still blends 10 and 30
  // to 20 and keeps its 2 keys.
  copy->KeyFrames("amount")->Set(2000, 99.0f);
  copy->SetStaticValue("fixed", 8);
  EXPECT_EQ(pm->ValueAtTime("amount", false, 2000), PropertyValue(20.0f));
  EXPECT_EQ(pm->StaticValue("fixed"), PropertyValue(7));
  EXPECT_EQ(pm->KeyFrames("amount")->Count(), 2);
}

TEST(PropertyManager, ChangeListenersHearOnlyPropertiesWithNotifications) {
  PropertyManager pm;
  pm.CreateProperty("loud", 0.0f);
  pm.CreateProperty("quiet", 0.0f);
  pm.DisablePropertyNotifications("quiet");
  std::vector<std::string> heard;
  pm.AddChangeListener([&](const std::string& n) { heard.push_back(n); });
  pm.SetStaticValue("loud", 1.0f);
  pm.SetStaticValue("quiet", 1.0f);
  pm.KeyFrames("loud")->Set(10, 2.0f);
  pm.KeyFrames("quiet")->Set(10, 2.0f);
  pm.KeyFrames("loud")->Get(10)->SetValue(3.0f);
  // "loud" is heard three times: for its static value, for a new key, and for a SetValue on a key
  // reached through its list. Both changes to "quiet" stay silent.
  EXPECT_EQ(heard, (std::vector<std::string>{"loud", "loud", "loud"}));
}

TEST(KeyFrameList, SortedUniqueTimesAndReplacement) {
  KeyFrameList keys;
  keys.Set(300, 3);
  keys.Set(100, 1);
  keys.Set(200, 2);
  // Setting a key at a time already held replaces that key's value, so the count stays 3.
  keys.Set(100, 10);  // replaces
  EXPECT_EQ(keys.Count(), 3);
  EXPECT_EQ(keys.Locations(), (std::vector<int>{100, 200, 300}));
  EXPECT_EQ(keys.Get(100)->Value(), PropertyValue(10));
  EXPECT_EQ(keys.Get(150), nullptr);
  std::vector<int> seen;
  // KeyFrames iterates in time order, so the values read 10, 2, 3 whatever the insertion order.
  for (const auto& k : keys.KeyFrames()) seen.push_back(boost::get<int>(k->Value()));
  EXPECT_EQ(seen, (std::vector<int>{10, 2, 3}));
  EXPECT_TRUE(keys.Remove(200));
  // Remove answers whether a key stood at that time, so a second removal answers false.
  EXPECT_FALSE(keys.Remove(200));
  EXPECT_EQ(keys.Locations(), (std::vector<int>{100, 300}));
}

TEST(KeyFrame, SetValueMarksChangedAndNotifiesALiveObserverOnly) {
  KeyFrame key(500, 1.0f);
  EXPECT_FALSE(key.IsChanged());
  key.SetValue(2.0f);  // no observer at all
  EXPECT_TRUE(key.IsChanged());
  EXPECT_EQ(key.Value(), PropertyValue(2.0f));

  auto observer = std::make_shared<ChangeObserver>();
  std::vector<bool> calls;
  observer->AddListener([&](bool changed) { calls.push_back(changed); });
  key.SetObserver(observer);
  // The flag is reset so that the next SetValue shows it set again and notifies the observer
  // exactly once.
  key.SetChanged(false);
  key.SetValue(std::wstring(L"other alternative"));  // replaced, not assigned in place
  EXPECT_EQ(key.Value().which(), kWString);
  EXPECT_TRUE(key.IsChanged());
  EXPECT_EQ(calls, std::vector<bool>{true});

  observer.reset();  // the observer is gone: nobody is called, nothing breaks
  key.SetValue(3.0f);
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_EQ(key.Value(), PropertyValue(3.0f));
}

}  // namespace
}  // namespace kavo::project
