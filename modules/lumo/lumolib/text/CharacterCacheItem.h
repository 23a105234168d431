#pragma once
// All cached outlines of one font key, of any glyph and size, in the order
// they were added.
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class CharacterOutline;

using CharacterCacheItem = std::vector<std::shared_ptr<CharacterOutline>>;

}  // namespace kavo::lumo::lib
