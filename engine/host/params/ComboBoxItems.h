#pragma once
// The item list of a combo box: texts joined with "|" and one plug-in value
// per item.
#include <optional>
#include <string>
#include <vector>

namespace kavo::pendrel::params {

// Split at every "|": adjacent separators give empty items, an empty text
// one empty item.
std::vector<std::wstring> SplitItems(const std::wstring& items);
std::wstring JoinItems(const std::vector<std::wstring>& items);

// The value of the default item, read from the plug-in's array of one value
// per item; nothing for a null array or an index outside the items.
std::optional<int> DefaultItemValue(const int* values, size_t itemCount, int defaultIndex);

}  // namespace kavo::pendrel::params
