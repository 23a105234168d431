/*
 * Parses a PiPL resource into a PiPLInfo by walking its records with a Cursor that starts past the
 * 10-byte header and moves one record at a time. Each record header gives a four-character key and
 * a data length. Known keys fill text fields or numeric words, and unknown keys are skipped by
 * their length rounded up to 4. After the walk, the flags, match name and entry name are checked,
 * the display texts are decoded and cleaned, and the identifier and version parts are derived. Any
 * read that would pass the end of the bytes throws instead.
 */
#include "ae/plugin/PiPL.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <stdexcept>

#include "foundation/util/PluginIdentityHash.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {
namespace {

constexpr size_t kHeaderSize = 10;
constexpr size_t kRecordHeaderSize = 16;

[[noreturn]] void Refuse(const std::string& what) { throw std::runtime_error("Unable to load PIPL: " + what); }

// Reads little-endian values at absolute offsets and does no bounds checks of its own. ReadPiPL
// checks Remaining before each read, and only Skip moves the position.
class Cursor {
 public:
  explicit Cursor(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }
  uint32_t Word(size_t at) const {
    return static_cast<uint32_t>(bytes_[at]) | static_cast<uint32_t>(bytes_[at + 1]) << 8 |
           static_cast<uint32_t>(bytes_[at + 2]) << 16 | static_cast<uint32_t>(bytes_[at + 3]) << 24;
  }
  uint16_t Short(size_t at) const {
    return static_cast<uint16_t>(bytes_[at] | static_cast<uint16_t>(bytes_[at + 1]) << 8);
  }
  uint8_t Byte(size_t at) const { return bytes_[at]; }
  // Moves on by `count` bytes, at most to the end: padding the resource
  // leaves out after its last record reads as absent.
  void Skip(uint64_t count) { position_ += static_cast<size_t>(std::min<uint64_t>(count, Remaining())); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = kHeaderSize;
};

// A four-character code's text: the stored little-endian number read from
// its high byte down.
std::string Code(uint32_t word) {
  // Bytes stored as 'A','N','M','e' read as the word 0x654D4E41 and come out as "eMNA".
  return std::string{static_cast<char>(word >> 24), static_cast<char>(word >> 16), static_cast<char>(word >> 8),
                     static_cast<char>(word)};
}

std::string TrimNarrow(const std::string& text) {
  auto blank = [](char c) {
    // Each char is cast to unsigned char first, because passing a negative char to the <cctype>
    // tests is undefined.
    const int u = static_cast<unsigned char>(c);
    return std::isspace(u) || std::isblank(u);
  };
  size_t first = 0, last = text.size();
  while (first < last && blank(text[first])) ++first;
  while (last > first && blank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::wstring TrimWide(const std::wstring& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::iswspace(static_cast<wint_t>(text[first]))) ++first;
  while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// "$$$/Key/Path=Text" keeps its last "="-separated piece.
std::wstring Localised(const std::wstring& text) {
  // A text of five characters or fewer, or one without the "$$$/" prefix, passes through
  // unchanged. A key with no "=" is kept whole.
  if (text.size() <= 5 || text.compare(0, 4, L"$$$/") != 0) return text;
  const size_t equals = text.rfind(L'=');
  return equals == std::wstring::npos ? text : text.substr(equals + 1);
}

}  // namespace

zytl::ZyID DerivePluginID(const std::string& matchName) { return HashedPluginID(matchName + " 0 1"); }

project::AbstractPlugin::VersionInfo DecodePiPLVersion(uint32_t e) {
  project::AbstractPlugin::VersionInfo v;
  // Major takes bits 19–21 as its low three bits and bits 26–29 as bits 3–6. For example,
  // 0x00088001 gives major 1, minor 1, revision 0 and build 1.
  v.Major = static_cast<int32_t>(((e >> 19) & 7u) | ((e >> 23) & 0x78u));
  v.Minor = static_cast<int32_t>((e >> 15) & 0xFu);
  v.Revision = static_cast<int32_t>((e >> 9) & 3u);
  v.Build = static_cast<int32_t>(e & 0x1FFu);
  return v;
}

PiPLInfo ReadPiPL(const std::vector<uint8_t>& resource) {
  if (resource.size() < kHeaderSize)
    Refuse("resource of " + std::to_string(resource.size()) + " bytes, shorter than its header");
  // Bytes 0–1 are not checked. Bytes 2–5 must be zero, and bytes 6–9 hold the record count read
  // below.
  if (resource[2] != 0 || resource[3] != 0 || resource[4] != 0 || resource[5] != 0)
    throw std::runtime_error("Unsupported PIPL version");

  PiPLInfo info;
  std::string name, category;
  Cursor at(resource);
  const uint32_t count = at.Word(6);
  for (uint32_t index = 0; index < count; ++index) {
    if (at.Remaining() < kRecordHeaderSize)
      Refuse("record " + std::to_string(index) + " of " + std::to_string(count) + " past the end of the resource");
    const size_t start = at.Position();
    const std::string key = Code(at.Word(start + 4));
    // Lengths are widened to 64 bits so rounding up to a multiple of 4 cannot wrap: 5 becomes 8, 8
    // stays 8 and 0 stays 0.
    const uint64_t length = at.Word(start + 12);
    const uint64_t rounded = (length + 3) & ~uint64_t{3};
    at.Skip(kRecordHeaderSize);
    const size_t data = at.Position();
    // Only the unrounded length must fit. Up to 3 bytes of padding past the end are absorbed by
    // the clamping Skip.
    if (length > at.Remaining())
      Refuse("record '" + key + "' of " + std::to_string(length) + " bytes past the end of the resource");

    // Bytes [from, from + n) up to the first zero, trimmed; the read covers n.
    auto text = [&](size_t from, uint64_t n) {
      n = std::min<uint64_t>(n, resource.size() - from);
      std::string s;
      for (size_t i = from; i < from + n && resource[i] != 0; ++i) s.push_back(static_cast<char>(resource[i]));
      return TrimNarrow(s);
    };
    auto needWord = [&]() {
      if (at.Remaining() < 4) Refuse("record '" + key + "' shorter than its value");
    };

    if (key == "name" || key == "catg" || key == "eMNA") {
      // The first data byte is skipped before the text is read.
      const std::string value = rounded == 0 ? std::string() : text(data + 1, rounded - 1);
      if (key == "name") name = value;
      else if (key == "catg") category = value;
      else info.matchName = value;
      at.Skip(rounded);
    } else if (key == "8664" || key == "mi64" || key == "mi32") {
      std::string value;
      if (rounded != 0) {
        const uint8_t first = at.Byte(data);
        // A first byte below 32 that is also below the rounded length is skipped as a leading
        // byte; otherwise the text starts at the data itself. Only "8664" is kept, and the other
        // two keys are read and dropped.
        value = (first < 32 && first < rounded) ? text(data + 1, rounded - 1) : text(data, rounded);
      }
      if (key == "8664") info.entryName = value;
      at.Skip(rounded);
    } else if (key == "kind") {
      needWord();
      // The cursor never moves less than the 4 bytes needWord guaranteed, even when the stated
      // length is 0.
      at.Skip(std::max<uint64_t>(rounded, 4));
    } else if (key == "ePVR" || key == "eSVR") {
      needWord();
      // Each pair is the two 16-bit little-endian halves of the first data word. The cursor then
      // moves exactly 4 bytes, whatever the stated length.
      uint16_t* pair = key == "ePVR" ? info.pvr : info.svr;
      pair[0] = at.Short(data);
      pair[1] = at.Short(data + 2);
      at.Skip(4);
    } else if (key == "eVER" || key == "eINF" || key == "eGLO" || key == "eGL2" || key == "aeFL") {
      needWord();
      const uint32_t value = at.Word(data);
      if (key == "eVER") info.version = value;
      else if (key == "eINF") info.info = value;
      else if (key == "eGLO") info.outFlags = value;
      else if (key == "eGL2") info.outFlags2 = value;
      else info.aeFlags = value;
      at.Skip(std::max<uint64_t>(rounded, 4));
    } else {
      at.Skip(rounded);
    }
  }

  // The top bit of outFlags marks an audio effect, and every other effect is typed 2D.
  info.type = (info.outFlags & 0x80000000u) != 0 ? project::AbstractPlugin::TypeAudio
                                                   : project::AbstractPlugin::Type2D;
  // Bit 0x400 of outFlags2 is required. A resource with no "eGL2" record leaves the word 0 and is
  // refused here.
  if ((info.outFlags2 & 0x400u) == 0) throw std::runtime_error("Effect does not support Smart Render");
  if (!info.matchName.empty()) info.id = DerivePluginID(info.matchName);
  info.name = TrimWide(Localised(kavo::platform::Utf8ToWide(name)));
  info.categoryPath = TrimWide(Localised(kavo::platform::Utf8ToWide(category)));
  // The id stays null when no "eMNA" record supplied a match name, so that case throws here.
  if (info.id.IsNull()) throw std::runtime_error("Missing plugin identifier");
  if (info.entryName.empty()) throw std::runtime_error("Missing plugin entry point");
  info.versionInfo = DecodePiPLVersion(info.version);
  return info;
}

}  // namespace kavo::pendrel
