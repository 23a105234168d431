#pragma once
// How plug-ins name a layer, clip, camera, light or model: the identifier's
// 36-character text, optionally followed by ":IgnoreInvisible".
#include <string>

#include "foundation/zytl/ZyID.h"

namespace kavo::pendrel {

struct LayerReference {
  zytl::ZyID id;
  // Asks for the layer without its invisible layers.
  bool ignoreInvisible = false;
};

// The text is split at every ':'; the first part is the identifier, and a
// non-empty second part containing a capital 'I' sets the flag; further
// parts are ignored. An identifier that does not parse throws the
// identifier's std::runtime_error: callbacks catch it and answer
// KavoErrorInvalidRequest, so it never reaches plug-in code.
LayerReference ParseLayerReference(const std::string& text);

// The same for a plug-in's text; a null text is read as empty.
LayerReference ParseLayerReference(const char* text);

}  // namespace kavo::pendrel
