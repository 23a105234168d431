/*
 * Checks the typed property readers against one shared manager that holds a property of each value
 * kind. Each reader must accept only the property of its own kind and throw boost::bad_get for
 * every other, and must return the value at the asked time, with keyframes interpolated. A
 * separate manager checks that the static and default readers ignore keyframes, and that a missing
 * name throws PropertyNotFoundException.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/project/PropertyValuePrinting.h"
#include "siblings/project/properties/PropertyReaders.h"

namespace kavo::project {
namespace {

// One property of each alternative the readers serve, static and keyed.
PropertyManager& Set() {
  // Built on the first call only and shared by every test below; the tests take it as const, so
  // none can change what the others see.
  static PropertyManager pm;
  static bool made = false;
  if (!made) {
    made = true;
    pm.CreateProperty("i", 3);
    pm.CreateProperty("f", 1.5f);
    pm.CreateProperty("b", true);
    pm.CreateProperty("s3", Scale3D(1, 2, 3));
    pm.CreateProperty("o3", Orientation3D(10, 20, 30));
    pm.CreateProperty("c", KavoColor(0.5f, 0.5f, 0.5f));
    pm.CreateProperty("p2", Point2D(1, 2));
    pm.CreateProperty("p3", Point3D(1, 2, 3));
    pm.CreateProperty("v2", Vector2D(4, 5));
    pm.CreateProperty("id", zytl::ZyID::FromString("01234567-89ab-cdef-0123-456789abcdef"));
    pm.CreateProperty("ws", std::wstring(L"text"));
    // Only "f" is keyed, from 0 at time 0 to 10 at time 100, so a read at 50 gives 5; every other
    // property reads its static value at any time.
    pm.KeyFrames("f")->Set(0, 0.0f);
    pm.KeyFrames("f")->Set(100, 10.0f);
  }
  return pm;
}

TEST(PropertyReaders, EachReaderAcceptsOnlyItsAlternative) {
  using Reader = std::function<void(const std::string&)>;
  const PropertyManager& pm = Set();
  const std::vector<std::pair<std::string, Reader>> readers = {
      {"i", [&](const std::string& n) { ValueAtTimeAs<int>(pm, n, 0); }},
      {"f", [&](const std::string& n) { ValueAtTimeAs<float>(pm, n, 0); }},
      {"b", [&](const std::string& n) { ValueAtTimeAs<bool>(pm, n, 0); }},
      {"s3", [&](const std::string& n) { ValueAtTimeAs<Scale3D>(pm, n, 0); }},
      {"o3", [&](const std::string& n) { ValueAtTimeAs<Orientation3D>(pm, n, 0); }},
      {"c", [&](const std::string& n) { ValueAtTimeAs<KavoColor>(pm, n, true, 0); }},
      {"p2", [&](const std::string& n) { ValueAtTimeAs<Point2D>(pm, n, 0); }},
      {"p3", [&](const std::string& n) { ValueAtTimeAs<Point3D>(pm, n, 0); }},
      {"v2", [&](const std::string& n) { ValueAtTimeAs<Vector2D>(pm, n, 0); }},
      {"id", [&](const std::string& n) { ValueAtTimeAs<zytl::ZyID>(pm, n, 0); }},
      {"ws", [&](const std::string& n) { ValueAtTimeAs<std::wstring>(pm, n, 0); }},
  };
  // Crosses every reader with every property name: 11 readers give 121 calls, of which 11 must
  // pass and 110 must throw.
  for (const auto& reader : readers) {
    for (const auto& property : readers) {
      if (reader.first == property.first)
        EXPECT_NO_THROW(reader.second(property.first)) << reader.first;
      else
        EXPECT_THROW(reader.second(property.first), boost::bad_get) << reader.first << " on " << property.first;
    }
  }
}

TEST(PropertyReaders, ReadTheValueAtTheTime) {
  const PropertyManager& pm = Set();
  EXPECT_EQ(ValueAtTimeAs<float>(pm, "f", 50), 5.0f);
  EXPECT_EQ(ValueAtTimeAs<int>(pm, "i", 50), 3);
  EXPECT_EQ(ValueAtTimeAs<std::wstring>(pm, "ws", 0), L"text");
  EXPECT_EQ(ValueAtTimeAs<zytl::ZyID>(pm, "id", 0).ToString(), "01234567-89ab-cdef-0123-456789abcdef");
  EXPECT_EQ(ValueAtTimeAs<Point2D>(pm, "p2", 0), Point2D(1, 2));
}

TEST(PropertyReaders, StaticAndDefaultReadersIgnoreKeys) {
  PropertyManager pm;
  pm.CreateProperty("scale", 2.0f);
  pm.CreateProperty("castShadows", true);
  pm.CreateProperty("falloff", 2);
  // The static value 4 differs from the default 2 and from the key 9, so each reader's result
  // shows which of the three it returned.
  pm.SetStaticValue("scale", 4.0f);
  pm.KeyFrames("scale")->Set(0, 9.0f);
  EXPECT_EQ(StaticValueAs<float>(pm, "scale"), 4.0f);
  EXPECT_EQ(DefaultValueAs<float>(pm, "scale"), 2.0f);
  EXPECT_TRUE(StaticValueBool(pm, "castShadows"));
  EXPECT_EQ(StaticValueInt(pm, "falloff"), 2);
  // The bool and int readers are not interchangeable: an int property read as bool throws, and so
  // does the reverse.
  EXPECT_THROW(StaticValueBool(pm, "falloff"), boost::bad_get);
  EXPECT_THROW(StaticValueInt(pm, "castShadows"), boost::bad_get);
  EXPECT_THROW(StaticValueAs<float>(pm, "falloff"), boost::bad_get);
  EXPECT_THROW(DefaultValueAs<float>(pm, "castShadows"), boost::bad_get);
  EXPECT_THROW(StaticValueInt(pm, "nothing"), PropertyNotFoundException);
}

}  // namespace
}  // namespace kavo::project
