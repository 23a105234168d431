#pragma once
// The two lists a plug-in's preset control shows: display names and file
// names, entry i of one belonging to entry i of the other, each kept as one
// text joined with "|".
#include <functional>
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

// Hears of a preset file that could not be listed: its path and the reason.
using PresetLoadErrorReporter = std::function<void(const std::string& path, const std::string& reason)>;
// Without a reporter (the default), such a file is reported on standard
// output ("Error loading preset file: ", a line break, the reason). An
// application that keeps its own console installs one; an empty function
// puts the default back. Answers the reporter it replaces.
PresetLoadErrorReporter SetPresetLoadErrorReporter(PresetLoadErrorReporter reporter);
// Reports through the installed reporter, or on standard output.
void ReportPresetLoadError(const std::string& path, const std::string& reason);

}  // namespace kavo::pendrel
