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
    // Free text (Blender wrote "Created by Blender3D ..." without
    // "comment"): the reader skips lines it does not know, and so do we.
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
  auto refuse = [&](const std::string& why) {
    if (error) *error = "Damaged OFF header: " + why;
    return false;
  };
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  if (!LooksLikeOff(header, headerSize)) {
    // A file read as OFF by its name: the reader takes counts also after a
    // keyword they are glued to ("OFF335") or without any keyword. The
    // leading digits of the first words are counts it sizes arrays by.
    size_t pos = 0;
    const std::string first = OffNextWord(header, limit, pos);
    size_t k = first.compare(0, 2, "ST") == 0 ? 2 : 0;
    bool dimension = false;  // "nOFF": the number of coordinates comes first
    for (const char prefix : {'C', 'N', '4', 'n'}) {
      if (k < first.size() && first[k] == prefix) {
        dimension = dimension || prefix == 'n';
        ++k;
      }
    }
    std::vector<std::string> words;
    if (first.compare(k, 3, "OFF") == 0) {
      k += 3;
    } else {
      k = 0;
      dimension = false;
    }
    if (k < first.size()) words.push_back(first.substr(k));
    // The counts of vertices, faces and edges; what follows them is the
    // first vertex, whose coordinates are no counts.
    const size_t counts = dimension ? 4 : 3;
    while (words.size() < counts) words.push_back(OffNextWord(header, limit, pos));
    const uint64_t body = fileSize > pos ? fileSize - pos : 0;
    for (const std::string& word : words) {
      uint64_t value = 0;
      bool overflow = false;
      size_t digits = 0;
      while (digits < word.size() && word[digits] >= '0' && word[digits] <= '9') ++digits;
      if (digits == 0) continue;
      OffCount(word.substr(0, std::min<size_t>(digits, 24)), value, overflow);
      if (overflow || digits > 24 || value > body / 2)
        return refuse("the count \"" + word.substr(0, 32) + "\" is more than the file holds");
    }
    return true;
  }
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

namespace {

// Bytes of a file read through a ModelFileReader in pieces.
class PieceReader {
 public:
  PieceReader(const ModelFileReader& read, uint64_t offset, uint64_t size)
      : read_(read), offset_(offset), size_(size), piece_(size_t{1} << 16) {}

  uint64_t Left() const { return size_ - offset_; }
  // False when the file ends first.
  bool Take(uint8_t* out, size_t count) {
    while (count > 0) {
      if (at_ == have_ && !Refill()) return false;
      const size_t step = std::min(count, have_ - at_);
      std::memcpy(out, piece_.data() + at_, step);
      at_ += step;
      offset_ += step;
      out += step;
      count -= step;
    }
    return true;
  }
  bool Skip(uint64_t count) {
    if (count > Left()) return false;
    const uint64_t buffered = have_ - at_;
    if (count <= buffered) {
      at_ += static_cast<size_t>(count);
    } else {
      at_ = have_ = 0;
    }
    offset_ += count;
    return true;
  }

 private:
  bool Refill() {
    if (offset_ >= size_) return false;
    at_ = 0;
    have_ = read_(offset_, piece_.data(), static_cast<size_t>(std::min<uint64_t>(piece_.size(), Left())));
    return have_ > 0;
  }

  const ModelFileReader& read_;
  uint64_t offset_;
  uint64_t size_;
  std::vector<uint8_t> piece_;
  size_t at_ = 0;
  size_t have_ = 0;
};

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
        p.countSigned = countType == "char" || countType == "int8" || countType == "short" || countType == "int16" ||
                        countType == "int" || countType == "int32";
        p.bytes = ScalarBytes(itemType);
        if (p.countBytes == 0 || p.countBytes > 4 || p.bytes == 0) return true;  // the reader's to refuse
      } else {
        p.bytes = ScalarBytes(type);
      }
      elements.back().properties.push_back(p);
    }
  }
  PieceReader body(read, pos, fileSize);
  for (const PlyElement& e : elements) {
    uint64_t fixed = 0;
    bool lists = false;
    for (const PlyProperty& p : e.properties) {
      lists = lists || p.countBytes > 0;
      fixed += p.countBytes > 0 ? 0 : p.bytes;
    }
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
        if (p.countSigned && (count >> (8 * p.countBytes - 1)) != 0)
          count |= ~uint64_t{0} << (8 * p.countBytes);  // negative
        const int64_t asSigned = static_cast<int64_t>(count);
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

bool OffFaceLinesPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                           std::string* error) {
  const size_t limit = headerSize < kPlyHeaderLimit ? headerSize : kPlyHeaderLimit;
  size_t pos = 0;
  if (LooksLikeOff(header, headerSize)) {
    const std::string keyword = OffNextWord(header, limit, pos);
    if (keyword.find('n') != std::string::npos) OffNextWord(header, limit, pos);
  } else {
    // Without a keyword the counts come first, and the reader goes on as
    // after one; a keyword glued to its counts is left to the count check.
    size_t peek = 0;
    const std::string first = OffNextWord(header, limit, peek);
    if (first.empty() || first[0] < '0' || first[0] > '9') return true;
  }
  uint64_t vertices = 0, faces = 0;
  bool overflow = false;
  if (!OffCount(OffNextWord(header, limit, pos), vertices, overflow) ||
      !OffCount(OffNextWord(header, limit, pos), faces, overflow) || overflow)
    return true;  // the count check says why
  // As the reader goes on: comments are blanks to it; it skips blanks and
  // line ends, takes the edge count's digits, skips blanks and line ends
  // again, then reads lines: runs between line ends (empty ones skipped), at
  // most 4095 bytes each.
  PieceReader body(read, pos, fileSize);
  uint64_t line = 0, good = 0, skipped = 0;
  size_t length = 0;
  bool inNumber = true, sawDigit = false, inComment = false;
  uint64_t corners = 0;
  int phase = 0;  // 0 blanks, 1 edge count, 2 blanks, 3 lines
  auto endLine = [&]() {
    if (length == 0) return true;
    if (line++ >= vertices) {
      if (!sawDigit || corners == 0 || corners > 9) {
        if (++skipped > faces) return false;
      } else {
        ++good;
      }
    }
    length = 0;
    inNumber = true;
    sawDigit = false;
    corners = 0;
    return true;
  };
  uint8_t c = 0;
  while (good < faces && body.Take(&c, 1)) {
    const bool lineEnd = c == '\n' || c == '\r' || c == '\0' || c == '\f';
    if (lineEnd) inComment = false;
    else if (c == '#' || inComment) {
      inComment = true;
      c = ' ';
    }
    const bool blank = c == ' ' || c == '\t';
    if (phase == 0 || phase == 2) {
      if (blank || lineEnd) continue;
      ++phase;
    }
    if (phase == 1) {
      if (c >= '0' && c <= '9') continue;
      phase = 2;
      if (blank || lineEnd) continue;
      phase = 3;
    }
    if (lineEnd) {
      if (!endLine()) break;
      continue;
    }
    if (length == 4095 && !endLine()) break;  // the reader's buffer: the rest is a line of its own
    ++length;
    if (inNumber) {
      if (!sawDigit && blank) {
        // blanks before the count
      } else if (c >= '0' && c <= '9') {
        if (corners < 100) corners = corners * 10 + static_cast<uint64_t>(c - '0');
        sawDigit = true;
      } else {
        inNumber = false;
      }
    }
  }
  if (skipped <= faces && length > 0) endLine();
  if (skipped > faces) {
    if (error)
      *error = "Damaged OFF: more face lines without corners than the " + std::to_string(faces) + " faces it declares";
    return false;
  }
  return true;
}

bool LooksLikeCollada(const uint8_t* data, size_t size) {
  if (!data) return false;
  const size_t n = std::min<size_t>(size, 4096);
  static const char kRoot[] = "<COLLADA";
  return std::search(data, data + n, kRoot, kRoot + sizeof kRoot - 1) != data + n;
}

bool ColladaCountsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error) {
  // Pieces overlapping by more than an attribute's text, so that none is
  // missed where two pieces meet.
  constexpr size_t kPiece = size_t{1} << 20, kOverlap = 64;
  std::vector<uint8_t> piece(kPiece + kOverlap);
  uint64_t offset = 0;
  while (offset < fileSize) {
    const size_t got = read(offset, piece.data(), static_cast<size_t>(std::min<uint64_t>(piece.size(), fileSize - offset)));
    if (got == 0) return true;
    const uint8_t* text = piece.data();
    for (size_t i = 1; i + 5 <= got; ++i) {
      if (text[i] != 'c' || std::memcmp(text + i, "count", 5) != 0) continue;
      const uint8_t before = text[i - 1];
      if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
      size_t j = i + 5;
      while (j < got && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      if (j >= got || text[j] != '=') continue;
      ++j;
      while (j < got && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      if (j >= got || (text[j] != '"' && text[j] != '\'')) continue;
      ++j;
      const size_t digits = j;
      uint64_t value = 0;
      bool overflow = false;
      while (j < got && text[j] >= '0' && text[j] <= '9' && j - digits < 24) {
        if (value > (UINT64_MAX - 9) / 10) overflow = true;
        value = value * 10 + static_cast<uint64_t>(text[j] - '0');
        ++j;
      }
      if (j == digits) continue;
      if (overflow || value > fileSize) {
        if (error)
          *error = "Damaged COLLADA: count=\"" +
                   std::string(reinterpret_cast<const char*>(text + digits), std::min<size_t>(j - digits, 24)) +
                   "\" at byte " + std::to_string(offset + i) + " counts more items than the file's " +
                   std::to_string(fileSize) + " bytes hold";
        return false;
      }
    }
    if (offset + got >= fileSize) break;
    offset += got > kOverlap ? got - kOverlap : got;
  }
  return true;
}

bool FbxTextIndicesPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error) {
  static const char kBinary[] = "Kaydara FBX Binary";
  uint8_t magic[sizeof kBinary - 1] = {};
  if (read(0, magic, sizeof magic) == sizeof magic && std::memcmp(magic, kBinary, sizeof magic) == 0) return true;
  // Tokens as the reader splits them: blanks and commas part them, braces
  // stand alone, a key ends at its colon, ';' comments to the line's end.
  enum Array { kNone, kVertices, kIndices };
  Array array = kNone;
  int64_t geometry = -1;
  uint64_t vertexItems = 0, indexItems = 0, farthest = 0;
  bool sawVertices = false, sawIndices = false, named = false;
  int64_t farthestRaw = 0;
  auto judge = [&]() {
    if (!sawIndices) return true;
    const std::string which = "Damaged FBX: the PolygonVertexIndex of geometry " + std::to_string(geometry < 0 ? 0 : geometry);
    if (indexItems == 0) {
      if (error) *error = which + " is empty";
      return false;
    }
    const uint64_t vertices = sawVertices ? vertexItems / 3 : 0;
    if (farthest >= vertices) {
      if (error)
        *error = which + " names vertex " + std::to_string(farthest) + " (" + std::to_string(farthestRaw) +
                 "), past its " + std::to_string(vertices) + " vertices";
      return false;
    }
    return true;
  };
  auto startGeometry = [&]() {
    ++geometry;
    vertexItems = indexItems = farthest = 0;
    farthestRaw = 0;
    sawVertices = sawIndices = named = false;
    array = kNone;
  };
  std::string token;
  bool tokenLong = false;
  auto endToken = [&]() {
    if (token.empty()) return true;
    const std::string word = token;
    token.clear();
    const bool longWord = tokenLong;
    tokenLong = false;
    if (word.back() == ':') {
      if (word == "Geometry:" || word == "Model:") {
        if (!judge()) return false;
        startGeometry();
      } else if (word == "Vertices:") {
        array = kVertices;
        sawVertices = true;
        vertexItems = 0;
      } else if (word == "PolygonVertexIndex:") {
        array = kIndices;
        sawIndices = true;
        indexItems = farthest = 0;
        farthestRaw = 0;
        named = false;
      } else if (word != "a:") {
        array = kNone;
      }
      return true;
    }
    if (word[0] == '*' || array == kNone) return true;
    if (array == kVertices) {
      ++vertexItems;
      return true;
    }
    ++indexItems;
    const char* begin = word.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(begin, &end, 10);
    if (longWord || end == begin || *end != '\0') return true;  // no index: the reader's to say
    if (errno == ERANGE) value = value < 0 ? LLONG_MIN : LLONG_MAX;
    const uint64_t vertex = value < 0 ? static_cast<uint64_t>(-(value + 1)) : static_cast<uint64_t>(value);
    if (!named || vertex > farthest) {
      named = true;
      farthest = vertex;
      farthestRaw = value;
    }
    return true;
  };
  PieceReader body(read, 0, fileSize);
  bool inComment = false, inString = false;
  uint8_t c = 0;
  while (body.Take(&c, 1)) {
    if (inComment) {
      inComment = c != '\n' && c != '\r';
      continue;
    }
    if (inString) {
      inString = c != '"' && c != '\n';
      continue;
    }
    if (c == ';') {
      if (!endToken()) return false;
      inComment = true;
    } else if (c == '"') {
      if (!endToken()) return false;
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == '\0') {
      if (!endToken()) return false;
    } else if (c == '{' || c == '}') {
      if (!endToken()) return false;
      if (c == '}') array = kNone;
    } else {
      // Leading zeros say nothing ("-0004" is "-4"), however many there are.
      const bool signed_ = !token.empty() && (token[0] == '-' || token[0] == '+');
      if (c >= '0' && c <= '9' && token.size() == (signed_ ? 2u : 1u) && token.back() == '0')
        token.back() = static_cast<char>(c);
      else if (token.size() < 32)
        token.push_back(static_cast<char>(c));
      else
        tokenLong = true;
      if (c == ':' && !endToken()) return false;
    }
  }
  return endToken() && judge();
}

namespace {

// The two operands of a connection line's rest ("OO",child,parent or
// "OO", "Model::a", "Model::b"), quotes and blanks dropped; false when it is
// no object-to-object connection.
bool ObjectConnection(const std::string& rest, std::string& child, std::string& parent) {
  std::vector<std::string> parts;
  std::string part;
  bool quoted = false;
  for (const char c : rest) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      parts.push_back(part);
      part.clear();
    } else if (quoted || (c != ' ' && c != '\t' && c != '\r')) {
      part += c;
    }
  }
  parts.push_back(part);
  if (parts.size() < 3 || parts[0] != "OO" || parts[1].empty() || parts[2].empty()) return false;
  child = parts[1];
  parent = parts[2];
  return true;
}

}  // namespace

bool FbxTextConnectionsPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error) {
  static const char kBinary[] = "Kaydara FBX Binary";
  uint8_t magic[sizeof kBinary - 1] = {};
  if (read(0, magic, sizeof magic) == sizeof magic && std::memcmp(magic, kBinary, sizeof magic) == 0) return true;
  // Each object's parents, by the connection lines ("C:" or "Connect:").
  std::unordered_map<std::string, std::vector<std::string>> parents;
  constexpr size_t kLineLimit = 4096;  // longer lines are no connections
  std::string line;
  bool overlong = false;
  auto endLine = [&]() {
    size_t at = line.find_first_not_of(" \t");
    if (!overlong && at != std::string::npos) {
      size_t rest = std::string::npos;
      if (line.compare(at, 2, "C:") == 0) rest = at + 2;
      else if (line.compare(at, 8, "Connect:") == 0) rest = at + 8;
      std::string child, parent;
      if (rest != std::string::npos && ObjectConnection(line.substr(rest), child, parent))
        parents[child].push_back(parent);
    }
    line.clear();
    overlong = false;
  };
  uint8_t chunk[65536];
  for (uint64_t offset = 0; offset < fileSize;) {
    const size_t got = read(offset, chunk, sizeof chunk);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      const char c = static_cast<char>(chunk[i]);
      if (c == '\n') {
        endLine();
      } else if (line.size() < kLineLimit) {
        line += c;
      } else {
        overlong = true;
      }
    }
    offset += got;
  }
  endLine();
  // Objects hang from their parents as a tree (a shared geometry from
  // several): a chain of parents that comes back to an object sent the
  // reader round it until its stack ran out.
  enum class Seen : uint8_t { kNot, kOnPath, kDone };
  std::unordered_map<std::string, Seen> seen;
  for (const auto& entry : parents) {
    if (seen[entry.first] != Seen::kNot) continue;
    std::vector<std::pair<const std::string*, size_t>> path{{&entry.first, 0}};
    seen[entry.first] = Seen::kOnPath;
    while (!path.empty()) {
      auto& [object, next] = path.back();
      const auto found = parents.find(*object);
      if (found == parents.end() || next >= found->second.size()) {
        seen[*object] = Seen::kDone;
        path.pop_back();
        continue;
      }
      const std::string& parent = found->second[next++];
      Seen& state = seen[parent];
      if (state == Seen::kOnPath) {
        if (error) *error = "Damaged FBX: object " + parent.substr(0, 64) + " is connected into a loop of its own parents";
        return false;
      }
      if (state == Seen::kNot) {
        state = Seen::kOnPath;
        path.emplace_back(&parent, 0);
      }
    }
  }
  return true;
}

}  // namespace kavo::project
