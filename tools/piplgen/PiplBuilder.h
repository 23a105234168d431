#pragma once
// Builds the PiPL resource of an After Effects-style plug-in: the property
// records the host reads (name, category, match name, entry name, version
// and flag words), little-endian, each padded to four bytes. Besides the
// well-formed forms it writes the malformed ones tests and fuzz seeds need.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kavo::pendrel::piplgen {

// The version word of "eVER" from its four parts.
uint32_t EncodeVersion(uint32_t version, uint32_t subversion, uint32_t stage, uint32_t build);

class PiplBuilder {
 public:
  // A string whose first data byte is its length ("name", "catg", "eMNA").
  PiplBuilder& LengthPrefixed(const std::string& key, const std::string& text);
  // A zero-terminated string (the usual "8664").
  PiplBuilder& ZeroTerminated(const std::string& key, const std::string& text);
  PiplBuilder& Word(const std::string& key, uint32_t value);
  PiplBuilder& TwoShorts(const std::string& key, uint16_t first, uint16_t second);
  // Any data; `declaredLength` overrides the length field (for records that
  // claim more or fewer bytes than they hold).
  PiplBuilder& Raw(const std::string& key, const std::vector<uint8_t>& data,
                   std::optional<uint32_t> declaredLength = std::nullopt);

  // The resource. `count` overrides the record count; `truncate` keeps only
  // that many leading bytes.
  std::vector<uint8_t> Bytes(uint32_t piplVersion = 0, std::optional<uint32_t> count = std::nullopt,
                             std::optional<size_t> truncate = std::nullopt) const;

 private:
  struct Record {
    std::string key;
    std::vector<uint8_t> data;
    std::optional<uint32_t> declaredLength;
  };
  std::vector<Record> records_;
};

// A PiPL from a short description, one "KEY VALUE" per line ("#" starts a
// comment line):
//   name TEXT | category TEXT | match TEXT | entry TEXT   the strings
//   entry-prefixed TEXT                  "8664" with a length byte
//   version V S STAGE BUILD              "eVER"
//   outflags N | outflags2 N | aeflags N | info N    "eGLO" "eGL2" "aeFL" "eINF"
//   kind CODE                            a four-character plug-in kind
//   raw KEY LENGTH HEX                   any record, its length field given
//   pipl-version N | record-count N | truncate N     malformed variants
// Numbers may be decimal or 0x hexadecimal. Throws std::runtime_error on a
// line it does not understand.
std::vector<uint8_t> PiplFromDescription(const std::string& description);

// A C source that places `pipl` (and `icon`, a PNG, when not empty) into the
// sections the host reads: ".rsrc.PIPL.16000" and ".rsrc.PNG.ICON".
std::string PiplSectionSource(const std::vector<uint8_t>& pipl, const std::vector<uint8_t>& icon,
                              const std::string& origin);

}  // namespace kavo::pendrel::piplgen
