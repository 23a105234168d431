// The package cache as this host writes it, read without building an XML
// document: a start-up over many bundles reads one such file per bundle.
// Anything outside the narrow form below (comments, character references,
// CDATA, nested or empty-element children, a byte-order mark, a carriage
// return in a text, any doubt) is left to the full XML reader, so what this
// reader accepts is exactly what that reader makes of it.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "ofx/packages/OFXPackageCache.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel::OFX {

namespace {

class Cursor {
 public:
  explicit Cursor(const std::string& text) : p_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() const { return p_ == end_; }
  bool Take(const char* literal) {
    const std::size_t n = std::strlen(literal);
    if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, literal, n) != 0) return false;
    p_ += n;
    return true;
  }
  bool Peek(char c) const { return p_ != end_ && *p_ == c; }
  // White space as XML knows it; true when there was some.
  bool SkipSpace() {
    const char* start = p_;
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
    return p_ != start;
  }
  // A plain ASCII name: letters, digits, '_', '.', '-', not starting with a
  // digit, '.' or '-'.
  bool TakeName(std::string& name) {
    const char* start = p_;
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (p_ == end_ || !letter(*p_)) return false;
    ++p_;
    while (p_ != end_ && (letter(*p_) || (*p_ >= '0' && *p_ <= '9') || *p_ == '.' || *p_ == '-')) ++p_;
    name.assign(start, p_);
    return true;
  }
  // An attribute value of printable ASCII without '<', '&' or the quote:
  // nothing in it is normalised.
  bool TakeAttributeValue(std::string& value) {
    if (p_ == end_ || (*p_ != '"' && *p_ != '\'')) return false;
    const char quote = *p_++;
    const char* start = p_;
    while (p_ != end_ && *p_ != quote) {
      const char c = *p_;
      if (c < 0x20 || c > 0x7e || c == '<' || c == '&') return false;
      ++p_;
    }
    if (p_ == end_) return false;
    value.assign(start, p_);
    ++p_;
    return true;
  }
  // Character data up to the next '<': valid UTF-8 of XML characters, the
  // five predefined entities decoded; no carriage return, no "]]>".
  bool TakeText(std::string& text) {
    text.clear();
    while (p_ != end_ && *p_ != '<') {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '&') {
        if (!TakeEntity(text)) return false;
        continue;
      }
      if (c == ']' && end_ - p_ >= 3 && p_[1] == ']' && p_[2] == '>') return false;
      if (c < 0x80) {
        if (c < 0x20 && c != '\t' && c != '\n') return false;
        text.push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      const char* start = p_;
      if (!TakeUtf8Character()) return false;
      text.append(start, p_);
    }
    return true;
  }

 private:
  bool TakeEntity(std::string& text) {
    static const struct {
      const char* name;
      char value;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& entity : kEntities) {
      if (Take(entity.name)) {
        text.push_back(entity.value);
        return true;
      }
    }
    return false;
  }
  // One multi-byte UTF-8 sequence, shortest form, of a character XML
  // allows: no surrogates, not U+FFFE or U+FFFF, at most U+10FFFF.
  bool TakeUtf8Character() {
    const auto lead = static_cast<unsigned char>(*p_);
    int extra = 0;
    uint32_t code = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
      extra = 1;
      code = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      extra = 2;
      code = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      extra = 3;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (end_ - p_ <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      const auto next = static_cast<unsigned char>(p_[i]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10ffff) return false;
    if ((code >= 0xd800 && code <= 0xdfff) || code == 0xfffe || code == 0xffff) return false;
    p_ += extra + 1;
    return true;
  }

  const char* p_;
  const char* end_;
};

}  // namespace

bool ParseOFXPackageCacheQuick(const std::string& utf8, PackageCacheContents& contents) {
  Cursor in(utf8);
  // The declaration the writer puts first, or none.
  in.Take("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  in.SkipSpace();
  std::string name;
  if (!in.Take("<") || !in.TakeName(name) || name != "OFX_Package") return false;
  std::string version;
  bool haveVersion = false;
  std::string attribute;
  std::string value;
  std::string seen;  // attribute names so far, each followed by '\n'
  while (true) {
    const bool spaced = in.SkipSpace();
    if (in.Take(">")) break;
    if (!spaced || !in.TakeName(attribute)) return false;
    in.SkipSpace();
    if (!in.Take("=")) return false;
    in.SkipSpace();
    if (!in.TakeAttributeValue(value)) return false;
    // A repeated attribute makes the document malformed.
    if (("\n" + seen).find("\n" + attribute + "\n") != std::string::npos) return false;
    seen += attribute + "\n";
    if (attribute == "Version") {
      version = value;
      haveVersion = true;
    }
  }
  if (!haveVersion) return false;
  const std::size_t first = version.find_first_not_of(' ');
  if (first == std::string::npos || version.substr(first, version.find_last_not_of(' ') - first + 1) != "1") {
    return false;
  }

  // The children (the host cache version optional), of one text each; the
  // first of a name counts, as with the document.
  std::string path, modifiedTime, size, count, hostCacheVersion;
  bool havePath = false, haveTime = false, haveSize = false, haveCount = false, haveHostCacheVersion = false;
  std::string text;
  std::string closing;
  while (true) {
    in.SkipSpace();
    if (in.Take("</")) {
      if (!in.TakeName(closing) || closing != "OFX_Package") return false;
      in.SkipSpace();
      if (!in.Take(">")) return false;
      break;
    }
    if (!in.Take("<") || !in.TakeName(name)) return false;
    in.SkipSpace();
    if (!in.Take(">") || !in.TakeText(text) || !in.Take("</") || !in.TakeName(closing) || closing != name) {
      return false;
    }
    in.SkipSpace();
    if (!in.Take(">")) return false;
    bool known = false;
    auto keep = [&](const char* wanted, bool& have, std::string& into) {
      if (name != wanted) return;
      known = true;
      if (!have) {
        have = true;
        into = text;
      }
    };
    keep("Path", havePath, path);
    keep("ModifiedTime", haveTime, modifiedTime);
    keep("Size", haveSize, size);
    keep("CompatiblePluginCount", haveCount, count);
    keep("HostCacheVersion", haveHostCacheVersion, hostCacheVersion);
    // Other children are the document's business.
    if (!known) return false;
  }
  in.SkipSpace();
  if (!in.AtEnd() || !havePath || !haveTime || !haveSize || !haveCount) return false;

  PackageCacheContents parsed;
  int64_t number = 0;
  if (!ParseOFXPackageCacheInteger(modifiedTime, std::numeric_limits<int64_t>::min(),
                                   std::numeric_limits<int64_t>::max(), parsed.modifiedTime) ||
      !ParseOFXPackageCacheInteger(size, 0, std::numeric_limits<int64_t>::max(), parsed.size) ||
      !ParseOFXPackageCacheInteger(count, 0, kMaxPluginsPerBinary, number)) {
    return false;
  }
  // Optional: files of older hosts have none.
  if (haveHostCacheVersion && !ParseOFXPackageCacheInteger(hostCacheVersion, 0, std::numeric_limits<int64_t>::max(),
                                                           parsed.hostCacheVersion)) {
    return false;
  }
  parsed.compatiblePluginCount = static_cast<int32_t>(number);
  parsed.path = kavo::platform::Utf8ToWide(path);
  contents = std::move(parsed);
  return true;
}

}  // namespace kavo::pendrel::OFX
