// The project library's XML reader with property values: documents as
// presets and projects carry them, read into a property manager.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyValueXml.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"
#include "tests/fuzz/FuzzTarget.h"

using namespace kavo::project;

namespace {

std::string SerializedText(const PropertyManager& manager) {
  XmlDocument document;
  XmlNode root = document.CreateRoot("Preset");
  manager.Serialize(document, root);
  return document.ToString();
}

// What a manager read from a document writes must read back to the same.
void CheckRoundTrip(const PropertyManager& manager) {
  const std::string first = SerializedText(manager);
  const XmlDocument again = XmlDocument::FromString(first);
  const auto copy = PropertyManager::CreateFromXml(again.Root().ChildNode("PropertyManager"));
  FUZZ_CHECK(copy != nullptr);
  FUZZ_CHECK(SerializedText(*copy) == first);
}

void ReadManagers(const XmlNode& node, int depth, int& budget) {
  if (!node || depth > 8 || budget <= 0) return;
  --budget;
  if (node.Name() == "PropertyManager") {
    try {
      const auto manager = PropertyManager::CreateFromXml(node);
      FUZZ_CHECK(manager != nullptr);
      CheckRoundTrip(*manager);
    } catch (const XmlException&) {
    }
  } else if (node.HasAttribute("V")) {
    try {
      XmlDocument document;
      XmlNode root = document.CreateRoot("R");
      const PropertyValue value = ReadPropertyValue(node);
      const XmlNode written = WritePropertyValue(root, "Value", value);
      FUZZ_CHECK(ReadPropertyValue(written) == value || value != value);
    } catch (const XmlException&) {
    }
  }
  for (const XmlNode& child : node.Children()) ReadManagers(child, depth + 1, budget);
}

}  // namespace

PENDREL_FUZZ_TARGET(project_xml) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  XmlDocument document;
  try {
    document.Parse(text);
  } catch (const XmlException&) {
    FUZZ_CHECK(document.IsEmpty());
    return 0;
  }
  // A parsed document writes text that parses to the same text.
  const std::string written = document.ToString();
  const XmlDocument again = XmlDocument::FromString(written);
  FUZZ_CHECK(again.ToString() == written);

  int budget = 256;
  ReadManagers(document.Root(), 0, budget);
  return 0;
}
