#pragma once
// Path filters: ECMAScript regular expressions that must match a whole UTF-8
// path.
#include <regex>
#include <string>
#include <vector>

namespace kavo::pendrel {

// Compiles the patterns once. An invalid pattern is left out and kept with
// its error text in Invalid(), so one bad pattern cannot end a whole scan.
class RegexList {
 public:
  struct InvalidPattern {
    std::string pattern;
    std::string error;
  };

  explicit RegexList(const std::vector<std::string>& patterns);

  // True at the first pattern that matches the whole path; false when no
  // valid pattern is left.
  bool Matches(const std::wstring& path) const;
  bool MatchesUtf8(const std::string& utf8Path) const;

  const std::vector<InvalidPattern>& Invalid() const { return invalid_; }
  size_t ValidCount() const { return regexes_.size(); }

 private:
  std::vector<std::regex> regexes_;
  std::vector<InvalidPattern> invalid_;
};

// Whether `path` matches one of `patterns` as a whole; false for an empty
// list. Invalid patterns are skipped.
bool MatchesAnyRegex(const std::wstring& path, const std::vector<std::string>& patterns);

}  // namespace kavo::pendrel
