// Keys of a property: one alternative per property wherever keys enter,
// a notice for every change, and reads that are safe against edits made on
// another thread.
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/xml/XmlException.h"
#include "tests/project/PropertyValuePrinting.h"

namespace kavo::project {
namespace {

std::string Serialized(const PropertyManager& pm) {
  XmlDocument doc;
  XmlNode root = doc.CreateRoot("Holder");
  pm.Serialize(doc, root);
  return doc.ToString();
}

std::shared_ptr<PropertyManager> FromText(const std::string& text) {
  return PropertyManager::CreateFromXml(XmlDocument::FromString(text).Root().ChildNode("PropertyManager"));
}

TEST(KeyFrameTypes, KeysOfAnotherAlternativeAreRefusedWhereTheyEnter) {
  PropertyManager pm;
  pm.CreateProperty("amount", 1.0f);
  pm.KeyFrames("amount")->Set(0, 2.0f);
  const auto key = pm.KeyFrames("amount")->Get(0);
  const struct {
    const char* what;
    std::function<void()> write;
  } cases[] = {
      {"new key", [&] { pm.KeyFrames("amount")->Set(500, 3.0); }},
      {"replacing key", [&] { pm.KeyFrames("amount")->Set(0, 3); }},
      {"key's own value", [&] { key->SetValue(std::wstring(L"3")); }},
      {"copy of another list", [&] {
         KeyFrameList other;
         other.Set(0, true);
         *pm.KeyFrames("amount") = other;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(c.write(), std::invalid_argument);
    // Nothing half-applied: the float key alone, still readable as a float.
    EXPECT_EQ(pm.KeyFrames("amount")->Locations(), std::vector<int>{0});
    EXPECT_EQ(ValueAtTimeAs<float>(pm, "amount", 250), 2.0f);
  }
  // The same alternative still goes in.
  key->SetValue(4.0f);
  pm.KeyFrames("amount")->Set(500, 5.0f);
  EXPECT_EQ(ValueAtTimeAs<float>(pm, "amount", 500), 5.0f);
}

TEST(KeyFrameTypes, AProjectWithAKeyOfAnotherAlternativeFailsAtLoad) {
  // Move a text key into the float property's element.
  PropertyManager pm;
  pm.CreateProperty("amount", 1.0f);
  pm.CreateProperty("label", std::wstring(L"a"));
  pm.KeyFrames("amount")->Set(0, 2.0f);
  pm.KeyFrames("label")->Set(40, std::wstring(L"keyed"));
  std::string text = Serialized(pm);
  ASSERT_NO_THROW(FromText(text));
  const size_t keyStart = text.find("<Key", text.find("<Name>label</Name>"));
  const size_t keyEnd = text.find("</Key>", keyStart) + 6;
  ASSERT_NE(keyStart, std::string::npos);
  const std::string textKey = text.substr(keyStart, keyEnd - keyStart);
  text.insert(text.find("</Prop>"), textKey);  // the first Prop is "amount"
  EXPECT_THROW(FromText(text), XmlParseException);
}

TEST(KeyFrameNotifications, EveryChangeOfTheKeysIsHeardOnce) {
  PropertyManager pm;
  pm.CreateProperty("amount", 0.0f);
  pm.CreateProperty("quiet", 0.0f);
  pm.DisablePropertyNotifications("quiet");
  std::vector<std::string> heard;
  pm.AddChangeListener([&](const std::string& name) { heard.push_back(name); });
  const auto keys = pm.KeyFrames("amount");
  int observed = 0;
  auto observer = std::make_shared<ChangeObserver>();
  observer->AddListener([&](bool) { ++observed; });

  const struct {
    const char* what;
    std::function<void()> change;
    size_t notices;  // 0: the call changes nothing
  } cases[] = {
      {"add", [&] { keys->Set(100, 1.0f); }, 1},
      {"add another", [&] { keys->Set(200, 2.0f); }, 1},
      {"replace", [&] { keys->Set(100, 3.0f); }, 1},
      {"key value", [&] { keys->Get(200)->SetValue(4.0f); }, 1},
      {"temporal type", [&] { keys->Get(100)->SetTemporalType(2); }, 1},
      {"same temporal type", [&] { keys->Get(100)->SetTemporalType(2); }, 0},
      {"no interpolation", [&] { keys->SetCanTemporallyInterpolate(false); }, 1},
      {"same interpolation", [&] { keys->SetCanTemporallyInterpolate(false); }, 0},
      {"remove", [&] { EXPECT_TRUE(keys->Remove(200)); }, 1},
      {"remove missing", [&] { EXPECT_FALSE(keys->Remove(200)); }, 0},
      {"clear", [&] { keys->Clear(); }, 1},
      {"clear empty", [&] { keys->Clear(); }, 0},
      {"silenced property", [&] { pm.KeyFrames("quiet")->Set(0, 1.0f); pm.KeyFrames("quiet")->Clear(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    heard.clear();
    c.change();
    EXPECT_EQ(heard, std::vector<std::string>(c.notices, "amount"));
  }

  // A list's own observer hears the same, for lists outside a manager too.
  KeyFrameList list;
  list.SetObserver(observer);
  list.Set(0, 1);
  list.Get(0)->SetTemporalType(1);
  list.SetCanTemporallyInterpolate(false);
  list.Remove(0);
  list.Set(5, 2);
  list.Clear();
  EXPECT_EQ(observed, 6);
}

// The user-interface side edits the keys while a render reads the value;
// run under the sanitizers, an unguarded list shows up as a use after free.
TEST(KeyFrameThreads, ReadsDuringEditsSeeWholeKeyLists) {
  PropertyManager pm;
  pm.CreateProperty("amount", 0.0f);
  const auto keys = pm.KeyFrames("amount");
  std::atomic<bool> go{false};
  std::atomic<bool> done{false};

  std::thread editor([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) {
      const int t = (i * 37) % 400;
      keys->Set(t, float(t));
      if (const auto key = keys->Get((t + 120) % 400)) key->SetValue(float(i));
      if (i % 3 == 0) keys->Remove((t + 200) % 400);
      if (i % 500 == 499) keys->Clear();
      keys->SetCanTemporallyInterpolate(i % 2 == 0);
    }
    done = true;
  });
  int reads = 0;
  go = true;
  while (!done || reads < 100) {
    const float v = ValueAtTimeAs<float>(pm, "amount", (reads * 13) % 400);
    EXPECT_TRUE(v >= 0.0f && v < 20000.0f) << v;
    for (int t : keys->Locations()) EXPECT_TRUE(t >= 0 && t < 400);
    EXPECT_LE(keys->Count(), 400);
    ++reads;
  }
  editor.join();
  // Serialising while nobody edits gives what was left.
  const auto back = FromText(Serialized(pm));
  EXPECT_EQ(back->KeyFrames("amount")->Locations(), keys->Locations());
}

}  // namespace
}  // namespace kavo::project
