#pragma once
// The two lists a plug-in's preset control shows: display names and file
// names, entry i of one belonging to entry i of the other, each kept as one
// text joined with "|".
#include <string>
#include <vector>

namespace kavo::pendrel {

struct ListedPreset {
  std::string name;      // as shown (UTF-8)
  std::string fileName;  // inside the plug-in's preset folder
};

// Sorts by NaturalCompare (equal names keep their order) and numbers equal
// names: three "Soft" become "Soft (1)", "Soft (2)", "Soft (3)".
void SortAndNumberPresets(std::vector<ListedPreset>& presets);

// The entries of a joined list: an empty piece before a "|" counts, the
// empty piece after the last one does not, and an empty text has none.
std::vector<std::wstring> SplitPresetList(const std::wstring& text);

}  // namespace kavo::pendrel
