/*
 * Turns a plug-in's layer reference text into an identifier and the invisible-layer flag by
 * splitting at colons; only the first two parts are read.
 */
#include "engine/host/LayerReference.h"

#include <vector>

namespace kavo::pendrel {

namespace {

// Empty text gives one empty part; a trailing ':' adds none.
std::vector<std::string> SplitAtColons(const std::string& text) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  while (true) {
    const auto colon = text.find(':', start);
    if (colon == std::string::npos) {
      // For "abc:" the last search starts at 4, the text's size, so no empty part follows; for ""
      // one empty part is pushed, so front() below always exists.
      if (start < text.size() || parts.empty()) parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
}

}  // namespace

LayerReference ParseLayerReference(const std::string& text) {
  const std::vector<std::string> parts = SplitAtColons(text);
  LayerReference reference;
  reference.id = zytl::ZyID::FromString(parts.front());
  reference.ignoreInvisible = parts.size() > 1 && parts[1].find('I') != std::string::npos;
  return reference;
}

LayerReference ParseLayerReference(const char* text) {
  return ParseLayerReference(std::string(text ? text : ""));
}

}  // namespace kavo::pendrel
