#include <algorithm>
#include <exception>
#include <fstream>
#include <set>
#include <unordered_set>

#include "ae/plugin/AEPluginFile.h"
#include "engine/adapters/PluginAE2DEffect.h"
#include "engine/manager/AEDiscovery.h"
#include "engine/manager/PluginManager.h"
#include "engine/manager/PluginManagerPrivate.h"
#include "platform/registry/Registry.h"
#include "platform/text/FileName.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::Utf8ToWide;

const wchar_t* const kAEKey = L"SOFTWARE\\Adobe\\After Effects";
// The buffer the registry value was read into on Windows, in UTF-16 units.
constexpr size_t kRegistryBufferUnits = 16383;

// A pattern is compiled for the polynomial matcher, which walks the compiled
// automaton breadth first: its time grows with the name's length times the
// automaton's size, never exponentially, however the pattern nests. What
// stays to bound is the automaton's size and the compiler's recursion.
struct AEScanFrame {
  double done = 0;  // size of the finished atoms of this group
  double last = 0;  // size of the atom a quantifier would apply to
  bool lookahead = false;
};

// The digits of a brace quantifier from `i` (just past "{"): min, max (-1
// for none), the index past "}"; false when it is no well-formed quantifier
// (min and max hold the digits read so far, which the compiler reads too).
bool ReadAEBraces(const std::string& p, size_t& i, double& min, double& max) {
  auto number = [&](double& value) {
    const size_t start = i;
    value = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') value = std::min(value * 10 + (p[i++] - '0'), 1e12);
    return i > start;
  };
  if (!number(min)) return false;
  max = min;
  if (i < p.size() && p[i] == ',') {
    ++i;
    if (!number(max)) max = -1;
  }
  if (i >= p.size() || p[i] != '}') return false;
  ++i;
  return true;
}

}  // namespace

std::string AEFilterPatternProblem(const std::string& pattern, size_t* steps) {
  if (steps != nullptr) *steps = 0;
  if (pattern.size() > kMaxAEFilterLineBytes)
    return "longer than " + std::to_string(kMaxAEFilterLineBytes) + " bytes";
  std::vector<AEScanFrame> frames(1);
  const std::string& p = pattern;
  size_t i = 0;
  auto atom = [&](double size) {
    frames.back().done += frames.back().last;
    frames.back().last = size;
  };
  // Back-references have no polynomial matcher; their numbers (and counts
  // past the bounds) are also read by the compiler into a long that a long
  // run of digits overflows, so neither reaches it.
  auto backReference = [&](size_t at) { return at + 1 < p.size() && p[at + 1] >= '1' && p[at + 1] <= '9'; };
  const std::string kBackReference = "a back-reference (not matched in bounded time)";
  while (i < p.size()) {
    const char c = p[i];
    if (c == '\\') {
      if (backReference(i)) return kBackReference;
      i += 2;
      atom(1);
    } else if (c == '[') {
      // To the closing "]": right after "[" or "[^" it closes at once; an
      // escape or a "[:", "[." or "[=" name inside is skipped whole.
      ++i;
      if (i < p.size() && p[i] == '^') ++i;
      bool closed = i < p.size() && p[i] == ']';
      while (!closed && i < p.size()) {
        if (p[i] == '\\') {
          if (backReference(i)) return kBackReference;
          i += 2;
        } else if (p[i] == '[' && i + 1 < p.size() && (p[i + 1] == ':' || p[i + 1] == '.' || p[i + 1] == '=')) {
          const size_t end = p.find(std::string(1, p[i + 1]) + "]", i + 2);
          i = end == std::string::npos ? p.size() : end + 2;
        } else if (p[i] == ']') {
          closed = true;
        } else {
          ++i;
        }
      }
      ++i;
      atom(1);
    } else if (c == '(') {
      const bool lookahead = p.compare(i, 3, "(?=") == 0 || p.compare(i, 3, "(?!") == 0;
      i += p.compare(i, 2, "(?") == 0 ? 3 : 1;
      if (lookahead)
        for (const AEScanFrame& frame : frames)
          if (frame.lookahead) return "a look-ahead inside a look-ahead";
      atom(0);
      frames.emplace_back();
      frames.back().lookahead = lookahead;
      if (frames.size() - 1 > kMaxAEFilterGroupDepth)
        return "groups nested deeper than " + std::to_string(kMaxAEFilterGroupDepth);
    } else if (c == ')') {
      ++i;
      if (frames.size() == 1) {
        atom(1);  // the compiler refuses it
        continue;
      }
      const double size = frames.back().done + frames.back().last + 2;
      frames.pop_back();
      frames.back().last = size;
    } else if (c == '|') {
      ++i;
      atom(2);
    } else if (c == '*' || c == '+' || c == '?' || c == '{') {
      double min = 0, max = -1;
      ++i;
      if (c == '+') min = 1;
      else if (c == '?') max = 1;
      bool wellFormed = true;
      if (c == '{') wellFormed = ReadAEBraces(p, i, min, max);
      if (min > static_cast<double>(kMaxAEFilterSteps) || max > static_cast<double>(kMaxAEFilterSteps))
        return "a repetition count over " + std::to_string(kMaxAEFilterSteps);
      if (!wellFormed) continue;  // the compiler refuses it
      if (i < p.size() && p[i] == '?') ++i;
      // The compiler copies the atom once per counted repetition.
      const double s = frames.back().last;
      frames.back().last = max < 0 ? (std::max(min, 1.0) + 1) * s + 2 : std::max(max, 1.0) * s + 2 * (max - min) + 2;
    } else {
      ++i;
      atom(1);
    }
    double size = 0;
    for (const AEScanFrame& frame : frames) size += frame.done + frame.last;
    if (size > static_cast<double>(kMaxAEFilterSteps))
      return "more than " + std::to_string(kMaxAEFilterSteps) + " steps once its repetitions are counted";
    if (steps != nullptr) *steps = std::max(*steps, static_cast<size_t>(size));
  }
  return std::string();
}

std::wstring AEFilterFileName(const std::wstring& pluginFolder) { return pluginFolder + L"/AEList.ini"; }

bool AddAEFilterLine(AEFilter& filter, const std::string& line, std::string* error) {
  const bool exclusion = !line.empty() && line[0] == '~';
  const std::string text = exclusion ? line.substr(1) : line;
  const std::string problem = AEFilterPatternProblem(text);
  if (!problem.empty()) {
    if (error != nullptr) *error = problem;
    return false;
  }
  try {
    // Back-references have no polynomial matcher; the compiler refuses them.
    std::regex pattern(text, std::regex::ECMAScript | std::regex_constants::__polynomial);
    (exclusion ? filter.exclusions : filter.inclusions).push_back(std::move(pattern));
    return true;
  } catch (const std::regex_error& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

std::vector<AEFilterFileProblem> ReadAEFilterFile(AEFilter& filter, const std::wstring& fileName) {
  std::vector<AEFilterFileProblem> problems;
  std::ifstream in(kavo::platform::WideToFileName(fileName), std::ios::binary);
  if (!in) return problems;
  std::string text(kMaxAEFilterFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  const std::wstring shownFile = kavo::platform::ShownFileName(fileName);
  if (text.size() > kMaxAEFilterFileBytes) {
    // Only whole lines within the bound: a cut line could admit what its
    // whole would not.
    const size_t lastEnd = text.rfind('\n', kMaxAEFilterFileBytes - 1);
    text.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
    problems.push_back({L"Filter file larger than " + std::to_wstring(kMaxAEFilterFileBytes) + L" bytes, the lines past them left out: ",
                        shownFile});
  }
  std::unordered_set<std::string> seen;
  size_t spent = 0;
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!seen.insert(line).second) continue;
    size_t steps = 0;
    std::string error = AEFilterPatternProblem(line.empty() || line[0] != '~' ? line : line.substr(1), &steps);
    if (error.empty() && spent + steps + kAEFilterStepsPerLine > kMaxAEFilterTotalSteps) {
      problems.push_back({L"Filter file's patterns over " + std::to_wstring(kMaxAEFilterTotalSteps) +
                              L" steps in all, left out from line " + std::to_wstring(number) + L": ",
                          shownFile});
      break;
    }
    spent += steps + kAEFilterStepsPerLine;
    // One bad line must not cost every other plug-in: it is reported and left out.
    if (!AddAEFilterLine(filter, line, &error)) {
      // A hostile line can be long: the log shows its start.
      constexpr size_t kShown = 200;
      const std::string shown = line.size() > kShown ? line.substr(0, kShown) + "..." : line;
      problems.push_back({L"Invalid pattern in " + shownFile + L": ",
                          kavo::platform::ShownFileName(kavo::platform::FileNameToWide(shown))});
      problems.push_back({L"  line " + std::to_wstring(number) + L": ", Utf8ToWide(error)});
    }
  }
  return problems;
}

bool MatchesAEFilter(const AEFilter& filter, const std::string& reverseDomainName) {
  for (const std::regex& pattern : filter.exclusions)
    if (std::regex_match(reverseDomainName, pattern)) return false;
  for (const std::regex& pattern : filter.inclusions)
    if (std::regex_match(reverseDomainName, pattern)) return true;
  return false;
}

std::wstring ReadRegistryString(const std::wstring& keyPath, const std::wstring& valueName) {
  const auto value = kavo::platform::RegistryQueryValue(L"HKEY_LOCAL_MACHINE\\" + keyPath, valueName);
  if (!value || value->kind != kavo::platform::RegistryValue::Kind::String) return std::wstring();
  std::wstring text = value->text.substr(0, value->text.find(L'\0'));
  // A value that fills the buffer keeps its last unit for the terminator.
  std::u16string units(kRegistryBufferUnits, u'\0');
  const size_t kept = kavo::platform::CopyToUtf16Buffer(text, units.data(), units.size());
  return kavo::platform::Utf16ToWide(std::u16string_view(units.data(), kept));
}

std::vector<std::wstring> ReadAEPluginFolders() {
  std::set<std::wstring> folders;
  for (const std::wstring& subkey : kavo::platform::RegistrySubKeys(std::wstring(L"HKEY_LOCAL_MACHINE\\") + kAEKey)) {
    if (subkey.empty() || subkey.size() > 255) continue;
    const std::wstring key = std::wstring(kAEKey) + L"\\" + subkey;
    folders.insert(ReadRegistryString(key, L"PluginInstallPath"));
    folders.insert(ReadRegistryString(key, L"CommonPluginInstallPath"));
  }
  return std::vector<std::wstring>(folders.begin(), folders.end());
}

void PluginManager::LoadAEPlugins(const std::wstring& pluginFolder, int loadFlags) {
  AEFilter filter;
  if (loadFlags & LoadAECameraTracker) AddAEFilterLine(filter, "com.TheFoundry.CameraTracker", nullptr);
  if (loadFlags & LoadAEList)
    for (const AEFilterFileProblem& problem : ReadAEFilterFile(filter, AEFilterFileName(pluginFolder)))
      LogErrorValue(problem.message, problem.detail);

  std::vector<std::wstring> folders = ReadAEPluginFolders();
  folders.insert(folders.begin(), pluginFolder);
  for (const std::wstring& folder : folders) {
    for (const std::wstring& path : AEPluginFile::GetPluginPaths(folder)) {
      try {
        auto file = std::make_shared<AEPluginFile>(path, this);
        if (!MatchesAEFilter(filter, file->ReverseDomainName()) || file->Type() != project::AbstractPlugin::Type2D)
          continue;
        bool known = false;
        {
          std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
          for (const auto& plugin : d_->plugins) known = known || plugin->ReverseDomainName() == file->ReverseDomainName();
        }
        if (known) {
          LogInfoValue(L"Already registered, skipped: ", kavo::platform::ShownFileName(path));
          continue;
        }
        LogInfoValue(L"Loading After Effects plugin: ", kavo::platform::ShownFileName(path));
        RegisterPlugin(PluginAE2DEffect::Create(file), false);
        LogInfo(L"Loaded");
      } catch (const std::exception& e) {
        LogErrorValue(L"Could not load plugin: ", kavo::platform::ShownFileName(path));
        LogErrorValue(L"  due to exception: ", Utf8ToWide(e.what()));
      }
    }
  }
}

}  // namespace kavo::pendrel
