/*
 * Parses INI-like text of bracketed key headers and name=value lines into three tables, all keyed
 * by folded key path: the set of known keys, each section's values by folded value name, and each
 * key's direct subkeys. Parse reads the text line by line and keeps a pointer to the value map of
 * the section being read. A header registers every ancestor key and links each one to its child.
 * The queries split and fold their argument just as headers are split, then join it with
 * backslashes, so a lookup matches whatever the case, hive abbreviation, repeated backslashes or
 * spaces around components.
 */
#include "platform/registry/RegistryData.h"

#include <atomic>
#include <cwctype>

#include "platform/text/Utf.h"

namespace kavo::platform::registry {
namespace {

// Incremented once per Parse call; atomic, so parses on different threads count without a lock.
std::atomic<uint64_t> g_parseCount{0};


// Only for comparisons: key and value names match case-insensitively.
std::wstring Fold(std::wstring_view s) {
  std::wstring out(s);
  // Each unit is lowered on its own by the C locale's towlower, so the result always has the
  // input's length.
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

// Empty or all-whitespace input gives an empty view; otherwise the span from the first to the last
// non-whitespace character, e.g. L" ab \r" gives L"ab".
std::wstring_view Trim(std::wstring_view s) {
  const wchar_t* ws = L" \t\r\n\f\v";
  const size_t b = s.find_first_not_of(ws);
  if (b == std::wstring_view::npos) return {};
  const size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

// Applied only to the first kept component, so "HKLM\Software" and "hkey_local_machine\SOFTWARE"
// fold alike; an unknown hive name stays as folded.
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

// The digit limit keeps the value in range: 8 for a dword, 16 for a qword. "ff" gives 255, while
// "0x10" fails at the 'x' because there is no prefix or sign.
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
  // Prefixes match in any case; data with neither prefix is a string, quoted or not, so "x=hex:01"
  // stores the text "hex:01".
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
    // Counts UTF-16 units plus a terminator at two bytes each: "abc" gives (3 + 1) * 2 = 8, and a
    // character above U+FFFF counts as two units.
    v.value.byteSize = (WideToUtf16(v.value.text).size() + 1) * sizeof(char16_t);
  }
  return v;
}

// Called with all components, it rebuilds the folded path form that Parse stores in its tables.
std::wstring Join(const std::vector<std::wstring>& parts, size_t count) {
  std::wstring out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += L'\\';
    out += parts[i];
  }
  return out;
}

}  // namespace

uint64_t ParseCount() { return g_parseCount.load(); }

RegistryData RegistryData::Parse(std::string_view utf8) {
  ++g_parseCount;
  RegistryData data;
  std::wstring text = Utf8ToWide(utf8);
  // Invalid UTF-8 has become U+FFFD. A leading byte-order mark is dropped so it cannot hide a
  // header on the first line.
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);

  // The values of the section being read; null: values here belong to no key.
  std::unordered_map<std::wstring, RegistryValue>* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(L'\n', pos);
    if (end == std::wstring::npos) end = text.size();
    // Trim also removes the '\r' of CRLF line ends.
    const std::wstring_view line = Trim(std::wstring_view(text).substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == L';' || line[0] == L'#') continue;
    if (line[0] == L'[') {
      current = nullptr;  // a broken header must not capture the values below it
      if (line.back() != L']') continue;
      // "[HKCU\Software\App]" yields the folded components hkey_current_user, software, app.
      const KeyPath key = SplitKey(line.substr(1, line.size() - 2));
      if (key.folded.empty()) continue;
      ++data.sectionCount_;
      // Each key above this one gets it (or its ancestor) as a subkey.
      std::wstring path;
      // For the example above, keys_ gains hkey_current_user, hkey_current_user\software and
      // hkey_current_user\software\app; the first lists Software as a child, the second App.
      for (size_t depth = 0; depth < key.folded.size(); ++depth) {
        if (depth) {
          Children& children = data.children_[path];
          // The folded set stops duplicates, so a later header spelling a subkey differently keeps
          // the first spelling and position.
          if (children.folded.insert(key.folded[depth]).second) children.names.push_back(key.names[depth]);
          path += L'\\';
        }
        path += key.folded[depth];
        data.keys_.insert(path);
      }
      // operator[] reuses a repeated section's map. The pointer survives later insertions because
      // unordered_map never moves its elements.
      current = &data.values_[path];
      continue;
    }
    // Values before the first valid header are dropped.
    if (!current) continue;
    // A repeated section or value name: the last one in the file wins.
    if (auto v = ParseValueLine(line)) (*current)[v->foldedName] = std::move(v->value);
  }
  return data;
}

bool RegistryData::KeyExists(const std::wstring& keyPath) const {
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return false;
  // Also true for a key that only appears as an ancestor in some header.
  return keys_.count(Join(key.folded, key.folded.size())) != 0;
}

std::optional<RegistryValue> RegistryData::QueryValue(const std::wstring& keyPath,
                                                      const std::wstring& valueName) const {
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return std::nullopt;
  const auto section = values_.find(Join(key.folded, key.folded.size()));
  if (section == values_.end()) return std::nullopt;
  // The file's "@" is stored under the empty name, so an empty valueName asks for the default
  // value; nullopt for a key with no section of its own.
  const auto value = section->second.find(Fold(valueName));
  if (value == section->second.end()) return std::nullopt;
  return value->second;
}

std::vector<std::wstring> RegistryData::SubKeys(const std::wstring& keyPath) const {
  const KeyPath key = SplitKey(keyPath);
  if (key.folded.empty()) return {};
  const auto found = children_.find(Join(key.folded, key.folded.size()));
  // Direct children in first-seen file order, first spelling; empty for an unknown key or a leaf.
  return found == children_.end() ? std::vector<std::wstring>() : found->second.names;
}

}  // namespace kavo::platform::registry
