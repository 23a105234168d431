#include "siblings/project/assets/OffCountsCheck.h"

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
  const size_t limit = headerSize < kModelHeaderLimit ? headerSize : kModelHeaderLimit;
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


bool OffFaceLinesPlausible(const uint8_t* header, size_t headerSize, uint64_t fileSize, const ModelFileReader& read,
                           std::string* error) {
  const size_t limit = headerSize < kModelHeaderLimit ? headerSize : kModelHeaderLimit;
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


}  // namespace kavo::project
