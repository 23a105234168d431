// GCC 12 warns about its own <regex> internals at -O1 and above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include "foundation/util/RegexList.h"
#pragma GCC diagnostic pop

#include "platform/text/Utf.h"

namespace kavo::pendrel {

RegexList::RegexList(const std::vector<std::string>& patterns) {
  regexes_.reserve(patterns.size());
  for (const std::string& pattern : patterns) {
    try {
      // A pattern that does not compile throws std::regex_error.
      regexes_.emplace_back(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& e) {
      // The bad pattern is kept with its error text, and the loop goes on with the next pattern.
      invalid_.push_back({pattern, e.what()});
    }
  }
}

bool RegexList::MatchesUtf8(const std::string& utf8Path) const {
  for (const std::regex& regex : regexes_) {
    // regex_match needs the whole path to match. For example "a.*" matches "abc", but "b" does
    // not.
    if (std::regex_match(utf8Path, regex)) return true;
  }
  return false;
}

bool RegexList::Matches(const std::wstring& path) const {
  // With no valid pattern, the UTF-8 conversion is skipped.
  if (regexes_.empty()) return false;
  return MatchesUtf8(kavo::platform::WideToUtf8(path));
}

bool MatchesAnyRegex(const std::wstring& path, const std::vector<std::string>& patterns) {
  // All patterns are compiled again on every call; a RegexList kept across paths compiles them
  // only once.
  return RegexList(patterns).Matches(path);
}

}  // namespace kavo::pendrel
