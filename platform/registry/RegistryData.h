#pragma once
// The registry stand-in's file, parsed once into lookup tables: the public
// queries (Registry.h) answer from the parse of the file's current content.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/registry/Registry.h"

namespace kavo::platform::registry {

class RegistryData {
 public:
  // Any bytes: text that is not UTF-8 reads as U+FFFD, lines that do not
  // parse are skipped.
  static RegistryData Parse(std::string_view utf8);

  bool KeyExists(const std::wstring& keyPath) const;
  std::optional<RegistryValue> QueryValue(const std::wstring& keyPath, const std::wstring& valueName) const;
  std::vector<std::wstring> SubKeys(const std::wstring& keyPath) const;

  size_t SectionCount() const { return sectionCount_; }

 private:
  struct Children {
    std::unordered_set<std::wstring> folded;
    std::vector<std::wstring> names;  // file order, first spelling
  };
  size_t sectionCount_ = 0;
  // Keys by their folded path, components joined with '\'.
  std::unordered_set<std::wstring> keys_;  // every section and every key above one
  std::unordered_map<std::wstring, std::unordered_map<std::wstring, RegistryValue>> values_;
  std::unordered_map<std::wstring, Children> children_;
};

// How often a registry file has been parsed in this process; tests watch it
// to see that an unchanged file is not parsed again.
uint64_t ParseCount();

}  // namespace kavo::platform::registry
