#include "siblings/project/assets/PlyHeaderCheck.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace kavo::project {
namespace {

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
  for (const auto& t : kTypes)
    if (type == t.name) return t.bytes;
  return 0;
}

struct Element {
  uint64_t count = 0;
  uint64_t minBinaryBytes = 0;  // per element
  uint64_t properties = 0;
};

}  // namespace

bool LooksLikePly(const uint8_t* data, size_t size) {
  return data && size >= 4 && std::memcmp(data, "ply", 3) == 0 && (data[3] == '\n' || data[3] == '\r');
}

bool PlyHeaderPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error) {
  if (!LooksLikePly(header, headerSize)) return PlyRefuse(error, "no \"ply\" line");
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  std::vector<Element> elements;
  bool ascii = false;
  bool formatSeen = false;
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
      const uint64_t body = fileSize > pos ? fileSize - pos : 0;
      // Least bytes the declared elements need: binary scalars at their
      // size (a list at least its count), ASCII values a digit and a separator.
      uint64_t need = 0;
      for (const Element& e : elements) {
        uint64_t each = ascii ? e.properties * 2 : e.minBinaryBytes;
        if (each == 0) each = 1;  // elements without properties still cost the reader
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
      std::string name;
      long long count = -1;
      if (!(words >> name >> count) || count < 0) return PlyRefuse(error, "element without a count");
      elements.push_back(Element{static_cast<uint64_t>(count), 0, 0});
      continue;
    }
    if (keyword == "property") {
      if (elements.empty()) return PlyRefuse(error, "property before any element");
      std::string type;
      words >> type;
      Element& e = elements.back();
      if (type == "list") {
        std::string countType, itemType;
        words >> countType >> itemType;
        const uint64_t countBytes = ScalarBytes(countType);
        if (countBytes == 0 || ScalarBytes(itemType) == 0) return PlyRefuse(error, "unknown list type");
        e.minBinaryBytes += countBytes;
      } else {
        const uint64_t bytes = ScalarBytes(type);
        if (bytes == 0) return PlyRefuse(error, "unknown property type");
        e.minBinaryBytes += bytes;
      }
      ++e.properties;
      continue;
    }
    return PlyRefuse(error, "unknown header line");
  }
  return PlyRefuse(error, "no \"end_header\" line");
}

namespace {

bool OffSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next word from `pos`, skipping blanks and "#" comments up to the line end.
std::string OffNextWord(const uint8_t* data, size_t size, size_t& pos) {
  for (;;) {
    while (pos < size && OffSpace(data[pos])) ++pos;
    if (pos < size && data[pos] == '#') {
      while (pos < size && data[pos] != '\n') ++pos;
      continue;
    }
    break;
  }
  const size_t start = pos;
  while (pos < size && !OffSpace(data[pos]) && data[pos] != '#') ++pos;
  return std::string(reinterpret_cast<const char*>(data) + start, pos - start);
}

// A count of decimal digits; false for anything else, `overflow` when it
// passes 2^63.
bool OffCount(const std::string& word, uint64_t& value, bool& overflow) {
  if (word.empty() || word.size() > 64) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    if (value > (uint64_t{1} << 63) / 10) overflow = true;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

}  // namespace

bool LooksLikeOff(const uint8_t* data, size_t size) {
  if (!data) return false;
  size_t pos = 0;
  const std::string word = OffNextWord(data, size < 64 ? size : 64, pos);
  if (word.size() < 3 || word.size() > 8) return false;
  std::string upper;
  for (char c : word) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (upper.compare(upper.size() - 3, 3, "OFF") != 0) return false;
  for (size_t i = 0; i + 3 < upper.size(); ++i)
    if (!std::strchr("STCNn4", upper[i]) ) return false;
  return true;
}

bool OffCountsPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, std::string* error) {
  if (!LooksLikeOff(header, headerSize)) return true;
  auto refuse = [&](const std::string& why) {
    if (error) *error = "Damaged OFF header: " + why;
    return false;
  };
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  size_t pos = 0;
  const std::string keyword = OffNextWord(header, limit, pos);
  // "nOFF" puts the number of coordinates before the counts.
  if (keyword.find('n') != std::string::npos) {
    const std::string dimension = OffNextWord(header, limit, pos);
    uint64_t value = 0;
    bool overflow = false;
    if (!OffCount(dimension, value, overflow) || overflow)
      return refuse("the dimension \"" + dimension.substr(0, 32) + "\" is no count");
  }
  // Each count on its own: the reader takes the digits a word starts with
  // and sizes its arrays by them before it reads a vertex, so a word that
  // is no count is a damaged header, not one to leave to the reader.
  const std::string vertexWord = OffNextWord(header, limit, pos);
  const std::string faceWord = OffNextWord(header, limit, pos);
  uint64_t vertices = 0, faces = 0;
  bool vertexOverflow = false, faceOverflow = false;
  if (!OffCount(vertexWord, vertices, vertexOverflow))
    return refuse(vertexWord.empty() ? "no vertex count" : "the vertex count \"" + vertexWord.substr(0, 32) + "\" is no count");
  if (!OffCount(faceWord, faces, faceOverflow))
    return refuse(faceWord.empty() ? "no face count" : "the face count \"" + faceWord.substr(0, 32) + "\" is no count");
  const uint64_t body = fileSize > pos ? fileSize - pos : 0;
  // Least text: three numbers of a digit and a separator per vertex, one per face.
  if (vertexOverflow || faceOverflow || vertices > body / 6 || faces > body / 2 || vertices * 6 + faces * 2 > body)
    return refuse("more vertices and faces than the file holds");
  return true;
}

}  // namespace kavo::project
