// A preset file with an element of 100,000 attributes (a few megabytes) is
// refused at once by the XML reader's attribute limit, whether it is listed
// or applied: every listing of its effect reads it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/presets/PresetFile.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::pendrel {
namespace {

TEST(PresetScale, AnElementOfTooManyAttributesIsRefusedAtOnce) {
  project::PropertyManager properties;
  properties.CreateProperty("gain", project::PropertyValue(100.0f));
  std::string text = PresetText("org.example.Fx", "Crowded", 960, 540, properties, false);
  std::string attributes;
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
  text.insert(text.find("<ImageSize") + 10, attributes);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(ListedPresetName(text, "org.example.Fx", {}), project::XmlException);
  EXPECT_THROW(ReadPresetContent(text), project::XmlException);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
}

}  // namespace
}  // namespace kavo::pendrel
