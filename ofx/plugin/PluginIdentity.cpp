/*
 * Turns what a plug-in describes into the identifiers, aliases, names, keywords and category path
 * the application stores and shows, and checks identifiers meant as file names.
 */
#include "ofx/plugin/PluginIdentity.h"

#include "foundation/util/PluginIdentityHash.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::OFX {

const char* const kPlanarTrackerIdentifier = "com.borisfx.ofx.mochaKelvro";

zytl::ZyID PluginZyID(const std::string& identifier, unsigned int major, bool transition) {
  // Effect and transition IDs differ only in the last token: identifier "org.example.blur" at
  // major 3 hashes "org.example.blur 3 1" as an effect.
  return HashedPluginID(identifier + " " + std::to_string(major) + " " + (transition ? "0" : "1"));
}

std::vector<zytl::ZyID> PluginAliases(const std::string& identifier, unsigned int major) {
  std::vector<zytl::ZyID> aliases;
  if (identifier != kPlanarTrackerIdentifier || major < 2) return aliases;
  // Aliases are effect IDs only, for at most ten majors below: major 2 gives major 1; major 15
  // gives majors 5 to 14.
  const unsigned int first = major > 11 ? major - 10 : 1;
  for (unsigned int v = first; v < major; ++v) aliases.push_back(PluginZyID(identifier, v, false));
  return aliases;
}

std::wstring DisplayNameFrom(const std::string& label, const std::string& longLabel, const std::string& shortLabel) {
  const std::string& chosen = !label.empty() ? label : !longLabel.empty() ? longLabel : shortLabel;
  return kavo::platform::Utf8ToWide(chosen);
}

std::wstring KeywordsFrom(const std::string& keywords, const std::string& identifier) {
  std::wstring result = kavo::platform::Utf8ToWide(keywords) + L" ofx";
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = identifier.find('.', start);
    // Splits at every dot and keeps empty parts, so "a..b" gives three parts.
    parts.push_back(identifier.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() >= 3) {
    // With exactly three parts the second is the vendor; with more, the third is used when the
    // second has at most 3 characters, so "com.abc.example.blur" gives "example".
    const std::string& vendor = (parts.size() == 3 || parts[1].size() > 3) ? parts[1] : parts[2];
    if (vendor.size() > 3 && vendor.find('_') == std::string::npos) result += L" " + kavo::platform::Utf8ToWide(vendor);
  }
  return result;
}

std::wstring CategoryPathFrom(const std::string& grouping, bool superseded) {
  if (superseded) return L"Hidden";
  const std::size_t first = grouping.find_first_not_of(' ');
  // A grouping of only spaces gives an empty path.
  std::wstring path = kavo::platform::Utf8ToWide(first == std::string::npos ? std::string() : grouping.substr(first));
  for (wchar_t& c : path) {
    if (c == L'/' || c == L'\\') c = L'|';
  }
  return path;
}

bool IsSafeFileIdentifier(const std::string& identifier) {
  if (identifier.empty() || identifier.find("..") != std::string::npos) return false;
  for (unsigned char c : identifier) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace kavo::pendrel::OFX
