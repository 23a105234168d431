// Fuzz target: what an OpenFX plug-in's binary and description hand the
// host as text: its identifier (first line) and its grouping, label and
// keywords (the rest). The identity rules never throw, a cache file name
// never leaves its folder nor outgrows the file system, a category path
// has no slashes, and an identifier that may name a file has no way out of
// the bundle.
#include <string>

#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/PluginIdentity.h"
#include "tests/fuzz/FuzzTarget.h"

namespace OFX = kavo::pendrel::OFX;

PENDREL_FUZZ_TARGET(ofx_plugin_identity) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line = input.find('\n');
  // The identifier is a C string in the plug-in record.
  std::string identifier = input.substr(0, line);
  identifier = identifier.substr(0, identifier.find('\0'));
  const std::string text = line == std::string::npos ? std::string() : input.substr(line + 1);

  FUZZ_CHECK(OFX::PluginZyID(identifier, 3, false) == OFX::PluginZyID(identifier, 3, false));
  FUZZ_CHECK(OFX::PluginZyID(identifier, 3, false) != OFX::PluginZyID(identifier, 3, true));
  FUZZ_CHECK(OFX::PluginAliases(identifier, 12).size() <= 10);

  const std::string folder = "/cache";
  const std::string file = OFX::DescriptorCacheFile(folder, identifier);
  FUZZ_CHECK(file.compare(0, folder.size() + 1, folder + "/") == 0);
  const std::string name = file.substr(folder.size() + 1);
  FUZZ_CHECK(name.find('/') == std::string::npos);
  FUZZ_CHECK(name.size() <= OFX::kMaxCacheFileName);
  FUZZ_CHECK(name != "." && name != "..");

  if (OFX::IsSafeFileIdentifier(identifier)) {
    FUZZ_CHECK(identifier.find("..") == std::string::npos);
    FUZZ_CHECK(identifier.find('/') == std::string::npos);
    FUZZ_CHECK(identifier.find('\\') == std::string::npos);
  }

  const std::wstring category = OFX::CategoryPathFrom(text, false);
  FUZZ_CHECK(category.find(L'/') == std::wstring::npos && category.find(L'\\') == std::wstring::npos);
  FUZZ_CHECK(OFX::CategoryPathFrom(text, true) == L"Hidden");
  const std::wstring keywords = OFX::KeywordsFrom(text, identifier);
  FUZZ_CHECK(keywords.find(L" ofx") != std::wstring::npos);
  OFX::DisplayNameFrom(text, identifier, text);
  return 0;
}
