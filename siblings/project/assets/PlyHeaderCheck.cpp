/*
 * Reads a PLY header before a model reader gets the file, in two passes over the same header
 * bytes. PlyHeaderPlausible checks each header line and compares the least bytes the declared
 * elements need with the bytes after end_header. PlyListCountsPlausible then parses a binary
 * file's header again and walks its body element by element through a PieceReader. It refuses a
 * list whose count asks for more items than the rest of the file holds, and passes other damage
 * on.
 */
#include "siblings/project/assets/PlyHeaderCheck.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kavo::project {

namespace {

// Always returns false, so a refusal takes one return statement; the message is set only when the
// caller passed a string.
bool PlyRefuse(std::string* error, const char* why) {
  if (error) *error = std::string("Damaged PLY header: ") + why;
  return false;
}

// Bytes of one binary scalar; 0 for an unknown type name.
uint64_t ScalarBytes(const std::string& type) {
  static const struct {
    const char* name;
    uint64_t bytes;
  } kTypes[] = {{"char", 1},   {"uchar", 1},  {"int8", 1},    {"uint8", 1},  {"short", 2},  {"ushort", 2},
                {"int16", 2},  {"uint16", 2}, {"int", 4},     {"uint", 4},   {"int32", 4},  {"uint32", 4},
                {"float", 4},  {"float32", 4}, {"double", 8}, {"float64", 8}};
  // A linear search over 16 names; any other type name yields 0, which callers take as unknown.
  for (const auto& t : kTypes)
    if (type == t.name) return t.bytes;
  return 0;
}

struct Element {
  uint64_t count = 0;
  // Scalar sizes summed, with a list counted only by its count's size, since a list may be empty.
  uint64_t minBinaryBytes = 0;  // per element
  uint64_t properties = 0;
};

}  // namespace

bool LooksLikePly(const uint8_t* data, size_t size) {
  return data && size >= 4 && std::memcmp(data, "ply", 3) == 0 && (data[3] == '\n' || data[3] == '\r');
}

bool PlyHeaderPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error) {
  if (!LooksLikePly(header, headerSize)) return PlyRefuse(error, "no \"ply\" line");
  // Lines past kPlyHeaderLimit are never looked at, so a longer header ends in the no end_header
  // refusal.
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  std::vector<Element> elements;
  bool ascii = false;
  bool formatSeen = false;
  bool freeText = false;  // since the last element line
  size_t pos = 0;
  size_t lineNumber = 0;
  while (pos < limit) {
    size_t end = pos;
    while (end < limit && header[end] != '\n') ++end;
    if (end == limit) break;  // no line end: the header never ends in reach
    std::string line(reinterpret_cast<const char*>(header) + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (lineNumber++ == 0) continue;  // "ply"
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "end_header") {
      if (!formatSeen) return PlyRefuse(error, "no format line");
      // pos is just past the end_header line here, so body is the byte count after the header; a
      // fileSize not beyond pos gives 0.
      const uint64_t body = fileSize > pos ? fileSize - pos : 0;
      // Least bytes the declared elements need: binary scalars at their
      // size (a list at least its count), ASCII values a digit and a separator.
      uint64_t need = 0;
      for (const Element& e : elements) {
        // Example: an ASCII element of 100 vertices with 3 properties needs 100 × 6 = 600 bytes;
        // three binary floats need 100 × 12.
        uint64_t each = ascii ? e.properties * 2 : e.minBinaryBytes;
        if (each == 0) each = 1;  // elements without properties still cost the reader
        // Checks that count × each fits below UINT64_MAX minus what is already summed, so a huge
        // count cannot wrap need to a small value.
        if (e.count > (UINT64_MAX - need) / each) return PlyRefuse(error, "element counts overflow");
        need += e.count * each;
      }
      if (need > body) return PlyRefuse(error, "more elements than the file holds");
      return true;
    }
    if (keyword == "comment" || keyword == "obj_info") continue;
    if (keyword == "format") {
      std::string kind;
      words >> kind;
      if (kind == "ascii") ascii = true;
      else if (kind != "binary_little_endian" && kind != "binary_big_endian") return PlyRefuse(error, "unknown format");
      formatSeen = true;
      continue;
    }
    if (keyword == "element") {
      // Free text only taints properties of the element it follows; a new element line starts
      // clean.
      freeText = false;
      std::string name;
      long long count = -1;
      // A count that is missing, not a number, or negative is refused.
      if (!(words >> name >> count) || count < 0) return PlyRefuse(error, "element without a count");
      elements.push_back(Element{static_cast<uint64_t>(count), 0, 0});
      continue;
    }
    if (keyword == "property") {
      if (elements.empty()) return PlyRefuse(error, "property before any element");
      if (freeText) return PlyRefuse(error, "a property after a line of free text, which the reader would drop");
      std::string type;
      words >> type;
      Element& e = elements.back();
      if (type == "list") {
        std::string countType, itemType;
        words >> countType >> itemType;
        const uint64_t countBytes = ScalarBytes(countType);
        if (countBytes == 0 || ScalarBytes(itemType) == 0) return PlyRefuse(error, "unknown list type");
        // Only the count's size is added: how many items a list holds is known only from the body.
        e.minBinaryBytes += countBytes;
      } else {
        const uint64_t bytes = ScalarBytes(type);
        if (bytes == 0) return PlyRefuse(error, "unknown property type");
        e.minBinaryBytes += bytes;
      }
      ++e.properties;
      continue;
    }
    // Free text (Blender wrote "Created by Blender3D ..." without
    // "comment"): the reader skips lines it does not know, and so do we.
    // Such a line also ends the reader's properties of the element before
    // it: a property after it, which the reader would drop, is refused.
    freeText = true;
  }
  return PlyRefuse(error, "no \"end_header\" line");
}


namespace {

struct PlyProperty {
  uint64_t bytes = 0;       // a scalar's; for a list, its items'
  uint64_t countBytes = 0;  // a list's count; 0 for a scalar
  bool countSigned = false;
};

struct PlyElement {
  std::string name;
  uint64_t count = 0;
  std::vector<PlyProperty> properties;
};


}  // namespace

bool PlyListCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                            std::string* error) {
  if (!LooksLikePly(header, headerSize)) return true;
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  std::vector<PlyElement> elements;
  bool bigEndian = false;
  size_t pos = 0;
  bool first = true;
  for (;;) {
    size_t end = pos;
    while (end < limit && header[end] != '\n') ++end;
    // An unterminated header passes here; PlyHeaderPlausible, which must have run first, refuses
    // it.
    if (end == limit) return true;  // the header check refuses it
    std::string line(reinterpret_cast<const char*>(header) + pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pos = end + 1;
    if (first) {
      first = false;
      continue;
    }
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "end_header") break;
    if (keyword == "format") {
      std::string kind;
      words >> kind;
      if (kind != "binary_little_endian" && kind != "binary_big_endian") return true;  // ASCII: no binary lists
      bigEndian = kind == "binary_big_endian";
    } else if (keyword == "element") {
      PlyElement e;
      long long count = 0;
      words >> e.name >> count;
      // A negative or unread count becomes 0, so that element is never walked.
      e.count = count > 0 ? static_cast<uint64_t>(count) : 0;
      elements.push_back(std::move(e));
    } else if (keyword == "property" && !elements.empty()) {
      std::string type;
      words >> type;
      PlyProperty p;
      if (type == "list") {
        std::string countType, itemType;
        words >> countType >> itemType;
        p.countBytes = ScalarBytes(countType);
        // Only signed type names mark the count signed, which later decides whether its top bit
        // makes it negative.
        p.countSigned = countType == "char" || countType == "int8" || countType == "short" || countType == "int16" ||
                        countType == "int" || countType == "int32";
        p.bytes = ScalarBytes(itemType);
        // Counts wider than 4 bytes do not fit raw below, so such files are passed on unread.
        if (p.countBytes == 0 || p.countBytes > 4 || p.bytes == 0) return true;  // the reader's to refuse
      } else {
        p.bytes = ScalarBytes(type);
      }
      elements.back().properties.push_back(p);
    }
  }
  // The body is walked from the first byte after end_header, with fileSize as its end.
  PieceReader body(read, pos, fileSize);
  for (const PlyElement& e : elements) {
    uint64_t fixed = 0;
    bool lists = false;
    for (const PlyProperty& p : e.properties) {
      lists = lists || p.countBytes > 0;
      fixed += p.countBytes > 0 ? 0 : p.bytes;
    }
    // An element without lists has a fixed size and is skipped in one step; if the rest cannot
    // hold it, the reader reports that.
    if (!lists) {
      if (fixed > 0 && e.count > body.Left() / fixed) return true;  // cut short: the reader's to say
      body.Skip(fixed * e.count);
      continue;
    }
    for (uint64_t item = 0; item < e.count; ++item) {
      for (const PlyProperty& p : e.properties) {
        if (p.countBytes == 0) {
          if (!body.Skip(p.bytes)) return true;
          continue;
        }
        uint8_t raw[4] = {};
        if (!body.Take(raw, static_cast<size_t>(p.countBytes))) return true;
        uint64_t count = 0;
        for (uint64_t k = 0; k < p.countBytes; ++k)
          count |= uint64_t{raw[bigEndian ? p.countBytes - 1 - k : k]} << (8 * k);
        // Sign extension: an int8 count byte 0xFF has its top bit set and becomes all ones, -1 as
        // int64.
        if (p.countSigned && (count >> (8 * p.countBytes - 1)) != 0)
          count |= ~uint64_t{0} << (8 * p.countBytes);  // negative
        const int64_t asSigned = static_cast<int64_t>(count);
        // Dividing Left by the item size avoids multiplying a huge count: a uint32 count of
        // 0xFFFFFFFF floats asks for about 16 GiB.
        if ((p.countSigned && asSigned < 0) || count > body.Left() / p.bytes) {
          if (error)
            *error = "Damaged PLY: a list of " + (p.countSigned ? std::to_string(asSigned) : std::to_string(count)) +
                     " items in " + e.name + " " + std::to_string(item) + " runs past the end of the file";
          return false;
        }
        body.Skip(count * p.bytes);
      }
    }
  }
  return true;
}


}  // namespace kavo::project
