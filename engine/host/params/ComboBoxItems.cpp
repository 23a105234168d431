/*
 * Converts a combo box's "|"-joined item text to a list and back, and picks the plug-in value of
 * the default item.
 */
#include "engine/host/params/ComboBoxItems.h"

namespace kavo::pendrel::params {

std::vector<std::wstring> SplitItems(const std::wstring& items) {
  std::vector<std::wstring> result;
  size_t start = 0;
  for (;;) {
    // "a||b" gives "a", "", "b", and a trailing bar adds an empty last item.
    const size_t bar = items.find(L'|', start);
    if (bar == std::wstring::npos) {
      result.push_back(items.substr(start));
      return result;
    }
    result.push_back(items.substr(start, bar - start));
    start = bar + 1;
  }
}

std::wstring JoinItems(const std::vector<std::wstring>& items) {
  std::wstring joined;
  for (size_t i = 0; i < items.size(); ++i) {
    // For items that contain no "|", SplitItems gives the list back unchanged.
    if (i) joined += L'|';
    joined += items[i];
  }
  return joined;
}

std::optional<int> DefaultItemValue(const int* values, size_t itemCount, int defaultIndex) {
  // The index is checked before the cast, so negative indices are rejected.
  if (!values || defaultIndex < 0 || static_cast<size_t>(defaultIndex) >= itemCount) return std::nullopt;
  return values[defaultIndex];
}

}  // namespace kavo::pendrel::params
