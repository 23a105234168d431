/*
 * Keeps one process-wide reporter for preset files that fail to list, and shapes the listed
 * presets. The reporter is held in a function-local static guarded by its own mutex. Installing
 * swaps it in. Reporting copies it under the lock and calls the copy outside the lock.
 * SortAndNumberPresets orders the entries for display, and SplitPresetList cuts a joined "|" list
 * back into its entries.
 */
#include "engine/presets/PresetList.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <utility>

#include "engine/util/NaturalCompare.h"

namespace kavo::pendrel {

namespace {

// Lists are built on whichever thread loads or changes a plug-in's presets.
std::mutex& ReporterMutex() {
  static std::mutex mutex;
  return mutex;
}

PresetLoadErrorReporter& Reporter() {
  static PresetLoadErrorReporter reporter;
  return reporter;
}

}  // namespace

PresetLoadErrorReporter SetPresetLoadErrorReporter(PresetLoadErrorReporter reporter) {
  std::lock_guard<std::mutex> lock(ReporterMutex());
  // The swap leaves the previous reporter in the parameter, which is then returned to the caller.
  std::swap(Reporter(), reporter);
  return reporter;
}

void ReportPresetLoadError(const std::string& path, const std::string& reason) {
  PresetLoadErrorReporter reporter;
  {
    std::lock_guard<std::mutex> lock(ReporterMutex());
    // The reporter is copied and called after the lock is released. A reporter that installs
    // another one, or reports again, would otherwise deadlock on this mutex.
    reporter = Reporter();
  }
  if (reporter)
    reporter(path, reason);
  else
    std::cout << "Error loading preset file: " << '\n' << reason << std::endl;
}

void SortAndNumberPresets(std::vector<ListedPreset>& presets) {
  // A merge sort stays in bounds even should the order of odd names not be
  // strict.
  std::stable_sort(presets.begin(), presets.end(), [](const ListedPreset& a, const ListedPreset& b) {
    return NaturalCompare(a.name, b.name) < 0;
  });
  // Runs are consecutive entries whose names are exactly equal. The sort orders
  // case-insensitively, but the numbering looks only at exact equality.
  size_t runStart = 0;
  // Running i up to size() inclusive closes the last run. An empty vector skips the loop.
  for (size_t i = 1; i <= presets.size(); ++i) {
    if (i < presets.size() && presets[i].name == presets[runStart].name) continue;
    if (i - runStart > 1) {
      // The stable sort keeps equal names in their input order, so "(1)" goes to the one that came
      // first. Example: two "Soft" become "Soft (1)" and "Soft (2)".
      for (size_t k = runStart; k < i; ++k) presets[k].name += " (" + std::to_string(k - runStart + 1) + ")";
    }
    runStart = i;
  }
}

std::vector<std::wstring> SplitPresetList(const std::wstring& text) {
  std::vector<std::wstring> entries;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find(L'|', start);
    if (bar == std::wstring::npos) {
      // Example: "a||b|" gives "a", "" and "b". No entry follows the final "|".
      if (start < text.size()) entries.push_back(text.substr(start));
      return entries;
    }
    entries.push_back(text.substr(start, bar - start));
    start = bar + 1;
  }
}

}  // namespace kavo::pendrel
