#pragma once
// Storage of one element. Internal to the XML classes; a document owns its
// root, each element owns its children and sees its parent weakly.
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kavo::project {

struct XmlElementData {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // document order, UTF-8
  std::string text;                                             // direct text, UTF-8
  std::vector<std::shared_ptr<XmlElementData>> children;
  std::weak_ptr<XmlElementData> parent;
};

}  // namespace kavo::project
