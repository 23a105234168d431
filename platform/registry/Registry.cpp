#include "platform/registry/Registry.h"

#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <sstream>

#include "platform/folders/HomeFolder.h"
#include "platform/text/Utf.h"

namespace kavo::platform {
namespace {

// Only for comparisons: key and value names match case-insensitively.
std::wstring Fold(std::wstring_view s) {
  std::wstring out(s);
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

std::wstring_view Trim(std::wstring_view s) {
  const wchar_t* ws = L" \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::wstring_view::npos) return {};
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

std::wstring CanonicalHive(std::wstring_view name) {
  const std::wstring f = Fold(name);
  if (f == L"hklm") return L"hkey_local_machine";
  if (f == L"hkcu") return L"hkey_current_user";
  if (f == L"hkcr") return L"hkey_classes_root";
  if (f == L"hku") return L"hkey_users";
  return f;
}

// Key path split at backslashes, empty components dropped; `folded` holds the
// comparison form, `names` the spelling of the file.
struct KeyPath {
  std::vector<std::wstring> names;
  std::vector<std::wstring> folded;
};

KeyPath SplitKey(std::wstring_view path) {
  KeyPath k;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring_view::npos) end = path.size();
    const std::wstring_view part = Trim(path.substr(start, end - start));
    if (!part.empty()) {
      k.names.emplace_back(part);
      k.folded.push_back(k.folded.empty() ? CanonicalHive(part) : Fold(part));
    }
    start = end + 1;
  }
  return k;
}

struct Value {
  std::wstring foldedName;
  RegistryValue value;
};

struct Section {
  KeyPath key;
  std::vector<Value> values;
};

std::optional<uint64_t> ParseHex(std::wstring_view digits, size_t maxDigits) {
  digits = Trim(digits);
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  uint64_t v = 0;
  for (wchar_t c : digits) {
    int d;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

std::wstring_view Unquote(std::wstring_view s) {
  if (s.size() >= 2 && s.front() == L'"' && s.back() == L'"') return s.substr(1, s.size() - 2);
  return s;
}

bool StartsWithFolded(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && Fold(s.substr(0, prefix.size())) == prefix;
}

// A line that does not parse is skipped; the rest of the file still counts.
std::optional<Value> ParseValueLine(std::wstring_view line) {
  const size_t eq = line.find(L'=');
  if (eq == std::wstring_view::npos) return std::nullopt;
  std::wstring_view name = Unquote(Trim(line.substr(0, eq)));
  if (name == L"@") name = {};  // the key's default value
  const std::wstring_view data = Trim(line.substr(eq + 1));
  Value v;
  v.foldedName = Fold(name);
  if (StartsWithFolded(data, L"dword:")) {
    const auto n = ParseHex(data.substr(6), 8);
    if (!n) return std::nullopt;
    v.value.kind = RegistryValue::Kind::DWord;
    v.value.number = *n;
    v.value.byteSize = 4;
  } else if (StartsWithFolded(data, L"qword:")) {
    const auto n = ParseHex(data.substr(6), 16);
    if (!n) return std::nullopt;
    v.value.kind = RegistryValue::Kind::QWord;
    v.value.number = *n;
    v.value.byteSize = 8;
  } else {
    v.value.kind = RegistryValue::Kind::String;
    v.value.text = std::wstring(Unquote(data));
    v.value.byteSize = (WideToUtf16(v.value.text).size() + 1) * sizeof(char16_t);
  }
  return v;
}

std::vector<Section> ReadRegistry() {
  std::vector<Section> sections;
  std::ifstream in(RegistryFilePath(), std::ios::binary);
  if (!in) return sections;
  std::stringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return sections;
  std::wstring text = Utf8ToWide(buffer.str());
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);

  Section* current = nullptr;  // null: values here belong to no key
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring_view line = Trim(std::wstring_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line[0] == L'[') {
      current = nullptr;  // a broken header must not capture the values below it
      if (line.back() != L']') continue;
      KeyPath key = SplitKey(line.substr(1, line.size() - 2));
      if (key.folded.empty()) continue;
      sections.push_back(Section{std::move(key), {}});
      current = &sections.back();
      continue;
    }
    if (!current) continue;
    if (auto v = ParseValueLine(line)) current->values.push_back(std::move(*v));
  }
  return sections;
}

bool IsPrefix(const KeyPath& prefix, const KeyPath& key) {
  if (prefix.folded.size() > key.folded.size()) return false;
  for (size_t i = 0; i < prefix.folded.size(); ++i)
    if (prefix.folded[i] != key.folded[i]) return false;
  return true;
}

}  // namespace

std::string RegistryFilePath() {
  const char* path = std::getenv("PENDREL_REGISTRY");
  if (path && *path) return path;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/.config/pendrel/registry.ini";
}

// A key exists when a section names it or lies below it, as parents of a key
// exist on Windows.
bool RegistryKeyExists(const std::wstring& keyPath) {
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return false;
  for (const Section& s : ReadRegistry())
    if (IsPrefix(key, s.key)) return true;
  return false;
}

std::optional<RegistryValue> RegistryQueryValue(const std::wstring& keyPath, const std::wstring& valueName) {
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return std::nullopt;
  const std::wstring name = Fold(valueName);
  std::optional<RegistryValue> found;
  // A repeated section or value name: the last one in the file wins.
  for (const Section& s : ReadRegistry()) {
    if (s.key.folded != key.folded) continue;
    for (const Value& v : s.values)
      if (v.foldedName == name) found = v.value;
  }
  return found;
}

std::vector<std::wstring> RegistrySubKeys(const std::wstring& keyPath) {
  std::vector<std::wstring> names;
  std::vector<std::wstring> seen;
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return names;
  const size_t depth = key.folded.size();
  for (const Section& s : ReadRegistry()) {
    if (s.key.folded.size() <= depth || !IsPrefix(key, s.key)) continue;
    const std::wstring& folded = s.key.folded[depth];
    bool dup = false;
    for (const std::wstring& f : seen) dup = dup || f == folded;
    if (dup) continue;
    seen.push_back(folded);
    names.push_back(s.key.names[depth]);
  }
  return names;
}

}  // namespace kavo::platform
