#include "ofx/plugin/PluginIdentity.h"

#include <boost/uuid/detail/sha1.hpp>

#include "platform/text/Utf.h"

namespace kavo::pendrel::OFX {

const char* const kPlanarTrackerIdentifier = "com.borisfx.ofx.mochaKelvro";

zytl::ZyID PluginZyID(const std::string& identifier, unsigned int major, bool transition) {
  const std::string text = identifier + " " + std::to_string(major) + " " + (transition ? "0" : "1");
  boost::uuids::detail::sha1 sha;
  sha.process_bytes(text.data(), text.size());
  boost::uuids::detail::sha1::digest_type h;
  sha.get_digest(h);
  zytl::ZyID id;
  id.Data1 = static_cast<uint32_t>(h[0]);
  id.Data2 = static_cast<uint16_t>((h[1] >> 16) & 0xFFFF);
  id.Data3 = static_cast<uint16_t>((h[1] & 0xFF00) | 0x50 | (h[1] & 0x0F));
  id.Data4[0] = static_cast<uint8_t>(0xD0 | (h[1] & 0x0F));
  id.Data4[1] = static_cast<uint8_t>((h[2] >> 16) & 0xFF);
  id.Data4[2] = static_cast<uint8_t>((h[2] >> 8) & 0xFF);
  id.Data4[3] = static_cast<uint8_t>(h[2] & 0xFF);
  id.Data4[4] = static_cast<uint8_t>((h[3] >> 24) & 0xFF);
  id.Data4[5] = static_cast<uint8_t>((h[3] >> 16) & 0xFF);
  id.Data4[6] = static_cast<uint8_t>((h[3] >> 8) & 0xFF);
  id.Data4[7] = static_cast<uint8_t>(h[3] & 0xFF);
  return id;
}

std::vector<zytl::ZyID> PluginAliases(const std::string& identifier, unsigned int major) {
  std::vector<zytl::ZyID> aliases;
  if (identifier != kPlanarTrackerIdentifier || major < 2) return aliases;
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
    parts.push_back(identifier.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts.size() >= 3) {
    const std::string& vendor = (parts.size() == 3 || parts[1].size() > 3) ? parts[1] : parts[2];
    if (vendor.size() > 3 && vendor.find('_') == std::string::npos) result += L" " + kavo::platform::Utf8ToWide(vendor);
  }
  return result;
}

std::wstring CategoryPathFrom(const std::string& grouping, bool superseded) {
  if (superseded) return L"Hidden";
  const std::size_t first = grouping.find_first_not_of(' ');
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
