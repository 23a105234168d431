#pragma once
// Where the plug-in manager finds After Effects-style plug-ins and which it
// admits: the filter file "AEList.ini" in the plug-in folder and the folders
// the registry names.
#include <regex>
#include <string>
#include <vector>

namespace kavo::pendrel {

// Compiled "AEList.ini" lines: a line starting "~" excludes (the pattern is
// the rest), every other line, an empty one too, includes. Patterns are
// ECMAScript regular expressions over the whole reverse domain name.
struct AEFilter {
  std::vector<std::regex> inclusions;
  std::vector<std::regex> exclusions;
};

// The folder followed by "/AEList.ini".
std::wstring AEFilterFileName(const std::wstring& pluginFolder);

// Bounds on a filter line, far above any real filter: its bytes, the nesting
// of its groups (the pattern compiler recurses per group) and the steps of
// its compiled form, with every counted repetition written out.
constexpr size_t kMaxAEFilterLineBytes = 1000;
constexpr size_t kMaxAEFilterGroupDepth = 32;
constexpr size_t kMaxAEFilterSteps = 4000;

// Bounds on the file as a whole: its bytes (the lines past them are left
// out) and the steps of all its compiled patterns together, each line
// costing some steps more for itself; identical lines are compiled once.
constexpr size_t kMaxAEFilterFileBytes = size_t{1} << 20;
constexpr size_t kMaxAEFilterTotalSteps = 25000;
constexpr size_t kAEFilterStepsPerLine = 16;

// Why a pattern (a line without its "~") is refused before it is compiled,
// or empty: over a bound above (a counted repetition over it too), a
// back-reference, or a look-ahead inside a look-ahead (each level multiplies
// the matching time by the name's length). `steps`, when given, receives
// the pattern's size in steps.
std::string AEFilterPatternProblem(const std::string& pattern, size_t* steps = nullptr);

// One line of the filter file; false (nothing added) for a pattern outside
// the bounds or that does not compile, with the reason in `error`. Patterns
// are matched in time polynomial in the name's length and the pattern's
// size, so no line can stall the scan; back-references are refused.
bool AddAEFilterLine(AEFilter& filter, const std::string& line, std::string* error);

// The lines of a filter file (a trailing CR is part of the line end) added
// within the whole file's bounds; the lines before a bound still apply.
// Each refused line and each bound met gives one entry: a message and the
// text to show after it (escaped, line numbers from 1).
struct AEFilterFileProblem {
  std::wstring message;
  std::wstring detail;
};
std::vector<AEFilterFileProblem> ReadAEFilterFile(AEFilter& filter, const std::wstring& fileName);

// False when an exclusion matches; else true when an inclusion matches.
bool MatchesAEFilter(const AEFilter& filter, const std::string& reverseDomainName);

// "PluginInstallPath" and "CommonPluginInstallPath" of every subkey of
// HKEY_LOCAL_MACHINE\SOFTWARE\Adobe\After Effects, sorted, without
// duplicates; an absent value gives an empty name. Linux has no default
// After Effects folder to add.
std::vector<std::wstring> ReadAEPluginFolders();

// A string value under HKEY_LOCAL_MACHINE, up to its first zero and at most
// 16382 UTF-16 units (the text a 16383-unit buffer holds with its
// terminator); empty when the key or value is absent.
std::wstring ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName);

}  // namespace kavo::pendrel
