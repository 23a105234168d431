// The registry stand-in's file: parsed from any bytes, then asked about the
// keys it names and about keys taken from the input.
#include <cwctype>
#include <string>
#include <vector>

#include "platform/registry/RegistryData.h"
#include "platform/text/Utf.h"
#include "tests/fuzz/FuzzTarget.h"

using kavo::platform::Utf8ToWide;
using kavo::platform::registry::RegistryData;

namespace {

std::wstring Fold(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return s;
}

}  // namespace

PENDREL_FUZZ_TARGET(registry) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const RegistryData registry = RegistryData::Parse(text);

  // Every section header names a key that exists, and each of its parents
  // lists the next component once.
  const std::wstring wide = Utf8ToWide(text);
  size_t pos = 0;
  int headers = 0;
  while (pos < wide.size() && headers < 64) {
    size_t end = wide.find(L'\n', pos);
    if (end == std::wstring::npos) end = wide.size();
    std::wstring line = wide.substr(pos, end - pos);
    pos = end + 1;
    const size_t open = line.find(L'[');
    const size_t close = line.rfind(L']');
    if (open == std::wstring::npos || close == std::wstring::npos || close <= open) continue;
    ++headers;
    const std::wstring key = line.substr(open + 1, close - open - 1);
    // Queries take any text and never throw.
    const bool exists = registry.KeyExists(key);
    const std::vector<std::wstring> subKeys = registry.SubKeys(key);
    registry.QueryValue(key, L"");
    registry.QueryValue(key, key);
    if (!subKeys.empty()) FUZZ_CHECK(exists);
    for (size_t i = 0; i < subKeys.size(); ++i) {
      FUZZ_CHECK(!subKeys[i].empty());
      FUZZ_CHECK(registry.KeyExists(key + L"\\" + subKeys[i]));
      for (size_t j = 0; j < i; ++j) FUZZ_CHECK(Fold(subKeys[i]) != Fold(subKeys[j]));
    }
  }
  registry.SubKeys(L"HKEY_LOCAL_MACHINE");
  registry.QueryValue(L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Torvenix\\ZyGLInfo", L"RuntimeCheckErrors");
  return 0;
}
