/*
 * Turns keyed property records into the little-endian byte image of a PiPL resource, then wraps
 * that image in C source. PiplBuilder collects records in call order through its typed adders,
 * each of which ends in Raw. Bytes lays the records out behind a ten-byte header.
 * PiplFromDescription reads a line-based text, maps each key either to one builder call or to a
 * Bytes option, and calls Bytes once at the end. PiplSectionSource then prints the bytes as C
 * arrays placed in named sections.
 */
#include "tools/piplgen/PiplBuilder.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace kavo::pendrel::piplgen {
namespace {

// Writes the word low byte first: 0x12345678 becomes 78 56 34 12.
void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A four-character code as the resource stores it: a little-endian number
// whose text reads from the high byte down, so "name" is stored "eman".
void PutCode(std::vector<uint8_t>& out, const std::string& code) {
  if (code.size() != 4) throw std::runtime_error("four-character code expected: " + code);
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(code[static_cast<size_t>(i)]));
}

// Takes any base std::stoull detects with base 0 (decimal, 0x hex, leading-0 octal). Trailing text
// such as "12ab" and values above 0xFFFFFFFF throw runtime_error, while empty or non-numeric text
// throws stoull's std::invalid_argument.
uint32_t Number(const std::string& text) {
  size_t used = 0;
  const unsigned long long value = std::stoull(text, &used, 0);
  if (used != text.size() || value > 0xFFFFFFFFull) throw std::runtime_error("not a 32-bit number: " + text);
  return static_cast<uint32_t>(value);
}

// Each pair of characters becomes one byte through Number("0x" + pair), so "0aff" gives 0a ff and
// a pair such as "zz" throws; empty text gives no bytes.
std::vector<uint8_t> Hex(const std::string& text) {
  if (text.size() % 2 != 0) throw std::runtime_error("odd hex text: " + text);
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(Number("0x" + text.substr(i, 2))));
  return bytes;
}

}  // namespace

// Packs each part into fixed bits: version's low three bits go to bits 19-21 and its bits 3-6 to
// bits 26-29, subversion to 15-18, stage to 9-10 and build to 0-8, and higher bits are dropped.
// Version 9, subversion 2, stage 0, build 5 gives (1<<19)|(1<<26)|(2<<15)|5 = 0x04090005.
uint32_t EncodeVersion(uint32_t version, uint32_t subversion, uint32_t stage, uint32_t build) {
  return ((version & 7u) << 19) | ((version & 0x78u) << 23) | ((subversion & 0xFu) << 15) | ((stage & 3u) << 9) |
         (build & 0x1FFu);
}

PiplBuilder& PiplBuilder::LengthPrefixed(const std::string& key, const std::string& text) {
  // The length must fit the single leading byte, so at most 255 text bytes; "Foo" becomes 03 'F'
  // 'o' 'o'.
  if (text.size() > 255) throw std::runtime_error("string longer than 255 bytes: " + key);
  // Sized at once: GCC 12 takes a growth from one byte for a copy past it.
  std::vector<uint8_t> data(text.size() + 1);
  data[0] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), data.begin() + 1);
  return Raw(key, data);
}

PiplBuilder& PiplBuilder::ZeroTerminated(const std::string& key, const std::string& text) {
  // The terminating zero counts in the length field Bytes writes, so "Main" gives five data bytes.
  std::vector<uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return Raw(key, data);
}

PiplBuilder& PiplBuilder::Word(const std::string& key, uint32_t value) {
  std::vector<uint8_t> data;
  PutWord(data, value);
  return Raw(key, data);
}

PiplBuilder& PiplBuilder::TwoShorts(const std::string& key, uint16_t first, uint16_t second) {
  // Each short is stored low byte first, so (1, 0x0203) gives 01 00 03 02.
  return Raw(key, {static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8), static_cast<uint8_t>(second),
                   static_cast<uint8_t>(second >> 8)});
}

PiplBuilder& PiplBuilder::Raw(const std::string& key, const std::vector<uint8_t>& data,
                              std::optional<uint32_t> declaredLength) {
  // Records are kept, duplicate keys included, in call order, which is the order Bytes writes
  // them.
  if (key.size() != 4) throw std::runtime_error("four-character key expected: " + key);
  records_.push_back(Record{key, data, declaredLength});
  return *this;
}

std::vector<uint8_t> PiplBuilder::Bytes(uint32_t piplVersion, std::optional<uint32_t> count,
                                        std::optional<size_t> truncate) const {
  // The header is these two fixed bytes, the version word and the count word, ten bytes in all,
  // which is why the padding below aims at 2 modulo 4.
  std::vector<uint8_t> out{1, 0};
  PutWord(out, piplVersion);
  // An override changes only this word; every record is still written.
  PutWord(out, count ? *count : static_cast<uint32_t>(records_.size()));
  // Each record adds 16 header bytes and then its data. A "name" record for "Foo" ends at 10+16+4
  // = 30, already 2 modulo 4, and a following zero-terminated "Main" ends at 30+16+5 = 51 and gets
  // three zero bytes.
  for (const Record& record : records_) {
    PutCode(out, "8BIM");
    PutCode(out, record.key);
    PutWord(out, 0);
    // The length covers the data but not the padding; a declared length changes only this field,
    // while record.data is still written in full.
    PutWord(out, record.declaredLength ? *record.declaredLength : static_cast<uint32_t>(record.data.size()));
    out.insert(out.end(), record.data.begin(), record.data.end());
    while (out.size() % 4 != 2) out.push_back(0);  // data padded to four bytes past the 10-byte header's records
  }
  // Truncation only shortens; a value at or above the size leaves the bytes unchanged.
  if (truncate && *truncate < out.size()) out.resize(*truncate);
  return out;
}

std::vector<uint8_t> PiplFromDescription(const std::string& description) {
  PiplBuilder builder;
  uint32_t piplVersion = 0;
  std::optional<uint32_t> count;
  std::optional<size_t> truncate;
  std::istringstream lines(description);
  std::string line;
  while (std::getline(lines, line)) {
    // Drops the carriage return of CRLF files so it does not end up in a value.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The key is everything before the first space and the value everything after it verbatim, so
    // "name My Effect" gives "My Effect". A line without a space has an empty value, which string
    // keys accept and number keys reject.
    const size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::istringstream words(value);
    if (key == "name") {
      builder.LengthPrefixed("name", value);
    } else if (key == "category") {
      builder.LengthPrefixed("catg", value);
    } else if (key == "match") {
      builder.LengthPrefixed("eMNA", value);
    } else if (key == "entry") {
      builder.ZeroTerminated("8664", value);
    } else if (key == "entry-prefixed") {
      builder.LengthPrefixed("8664", value);
    } else if (key == "version") {
      std::string v, s, st, b;
      if (!(words >> v >> s >> st >> b)) throw std::runtime_error("version needs four numbers: " + line);
      builder.Word("eVER", EncodeVersion(Number(v), Number(s), Number(st), Number(b)));
    } else if (key == "outflags") {
      builder.Word("eGLO", Number(value));
    } else if (key == "outflags2") {
      builder.Word("eGL2", Number(value));
    } else if (key == "aeflags") {
      builder.Word("aeFL", Number(value));
    } else if (key == "info") {
      builder.Word("eINF", Number(value));
    } else if (key == "kind") {
      std::vector<uint8_t> code;
      // Unlike the string records, the kind code goes through PutCode, so it must be exactly four
      // characters and is stored reversed.
      PutCode(code, value);
      builder.Raw("kind", code);
    } else if (key == "raw") {
      std::string code, length, hex;
      if (!(words >> code >> length)) throw std::runtime_error("raw needs a key and a length: " + line);
      // The hex part may be absent, giving a record with no data whose length field still says
      // LENGTH.
      words >> hex;
      builder.Raw(code, Hex(hex), Number(length));
    } else if (key == "pipl-version") {
      // These settings are not records; a repeated line overwrites the earlier value, and they act
      // only in the single Bytes call at the end.
      piplVersion = Number(value);
    } else if (key == "record-count") {
      count = Number(value);
    } else if (key == "truncate") {
      truncate = Number(value);
    } else {
      throw std::runtime_error("unknown PiPL description line: " + line);
    }
  }
  return builder.Bytes(piplVersion, count, truncate);
}

std::string PiplSectionSource(const std::vector<uint8_t>& pipl, const std::vector<uint8_t>& icon,
                              const std::string& origin) {
  std::ostringstream out;
  out << "/* The plug-in's resources, made by piplgen from " << origin << ". */\n";
  // Each array is marked used so the compiler keeps it even when unreferenced, is placed in the
  // given section and aligned to four bytes, and lists its bytes in decimal, sixteen to a line.
  auto array = [&out](const char* section, const char* name, const std::vector<uint8_t>& bytes) {
    out << "__attribute__((used, section(\"" << section << "\"), aligned(4)))\nstatic const unsigned char " << name
        << "[" << bytes.size() << "] = {";
    for (size_t i = 0; i < bytes.size(); ++i) out << (i % 16 == 0 ? "\n  " : " ") << static_cast<int>(bytes[i]) << ",";
    out << "\n};\n";
  };
  array(".rsrc.PIPL.16000", "pendrel_pipl_resource", pipl);
  // An empty icon leaves the icon section out entirely.
  if (!icon.empty()) array(".rsrc.PNG.ICON", "pendrel_icon_resource", icon);
  return out.str();
}

}  // namespace kavo::pendrel::piplgen
