/*
 * Two passes over an ASCII FBX file guard the model reader, and each lets a file that opens with
 * the binary FBX magic through untouched. The index pass streams the bytes one at a time through a
 * small tokenizer. For each geometry it keeps a count of the Vertices floats and the farthest
 * vertex its PolygonVertexIndex names, and judges that geometry when the next Geometry: or Model:
 * key, or the end of the file, arrives. The connection pass gathers each object's parents from C:
 * and Connect: lines read in 64 KiB chunks, then walks those parent chains without recursion to
 * find a loop. Both return false with a message in error, when given, and true otherwise.
 */
#include "siblings/project/assets/FbxTextCheck.h"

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

bool FbxTextIndicesPlausible(uint64_t fileSize, const ModelFileReader& read, std::string* error) {
  static const char kBinary[] = "Kaydara FBX Binary";
  uint8_t magic[sizeof kBinary - 1] = {};
  // A file shorter than the magic, or a read that returns fewer bytes, falls through to the text
  // scan.
  if (read(0, magic, sizeof magic) == sizeof magic && std::memcmp(magic, kBinary, sizeof magic) == 0) return true;
  // Tokens as the reader splits them: blanks and commas part them, braces
  // stand alone, a key ends at its colon, ';' comments to the line's end.
  enum Array { kNone, kVertices, kIndices };
  // Sets which list the following plain tokens count into; the a: key inside a list keeps it,
  // while any other key or a closing brace ends it.
  Array array = kNone;
  // Counts Geometry: and Model: headers alike from 0; it stays -1 before the first, and a message
  // then shows 0.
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
    // Three floats per vertex: 9 items make 3 vertices, so an index naming vertex 3 (written 3, or
    // -4 as a polygon's last) is refused, and indices with no Vertices list face 0 vertices.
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
    // A Geometry: or Model: key closes the previous geometry, so its judgement runs before the
    // counters are reset.
    if (word.back() == ':') {
      if (word == "Geometry:" || word == "Model:") {
        if (!judge()) return false;
        startGeometry();
      } else if (word == "Vertices:") {
        array = kVertices;
        sawVertices = true;
        // A second Vertices list in one geometry replaces the count instead of adding to it.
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
    // Tokens starting with '*' are the element counts written before a list, not elements.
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
    // A token cut at 32 characters, or one that is not wholly a number, counts as an item but
    // names no vertex.
    if (longWord || end == begin || *end != '\0') return true;  // no index: the reader's to say
    if (errno == ERANGE) value = value < 0 ? LLONG_MIN : LLONG_MAX;
    // A negative value is the bitwise-not of its vertex, computed as -(value+1) so that LLONG_MIN
    // gives LLONG_MAX without overflow: -1 names vertex 0 and -5 names vertex 4.
    const uint64_t vertex = value < 0 ? static_cast<uint64_t>(-(value + 1)) : static_cast<uint64_t>(value);
    // The named flag makes the first index set farthestRaw even when it names vertex 0, so the
    // message shows the value as it was written.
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
  // Quoted strings and ';' comments end the current token but add none of their own; a string also
  // ends at a newline.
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
      // A closing brace ends the list being counted, while an opening one only ends the token.
      if (c == '}') array = kNone;
    } else {
      // Leading zeros say nothing ("-0004" is "-4"), however many there are.
      const bool signed_ = !token.empty() && (token[0] == '-' || token[0] == '+');
      // Given '0' then '7', the token becomes '7', and '-0' then '7' becomes '-7', so a long run
      // of leading zeros stays under the 32-character cap. Characters past the cap are dropped and
      // mark the token long.
      if (c >= '0' && c <= '9' && token.size() == (signed_ ? 2u : 1u) && token.back() == '0')
        token.back() = static_cast<char>(c);
      else if (token.size() < 32)
        token.push_back(static_cast<char>(c));
      else
        tokenLong = true;
      // A colon closes a key at once, so a:1 yields the key a: and the token 1.
      if (c == ':' && !endToken()) return false;
    }
  }
  // The last token and the last geometry are judged once the bytes run out.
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
  // A quote toggles quoting and is dropped. Commas inside quotes stay in the part, and blanks are
  // kept only inside quotes.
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
  // Parts after the third are ignored: "OO",a,b,x gives child a and parent b.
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
    // Lines of blanks only and lines cut at the limit add no connection.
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
    // A read that returns nothing stops the loop, so a file shorter than fileSize ends the scan
    // instead of spinning.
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
  // The last line may lack a newline.
  endLine();
  // Objects hang from their parents as a tree (a shared geometry from
  // several): a chain of parents that comes back to an object sent the
  // reader round it until its stack ran out.
  enum class Seen : uint8_t { kNot, kOnPath, kDone };
  std::unordered_map<std::string, Seen> seen;
  for (const auto& entry : parents) {
    if (seen[entry.first] != Seen::kNot) continue;
    // Each frame holds an object and the index of its next parent to follow; an object with no
    // parents of its own is marked done as soon as it is reached.
    std::vector<std::pair<const std::string*, size_t>> path{{&entry.first, 0}};
    seen[entry.first] = Seen::kOnPath;
    while (!path.empty()) {
      // The names object and next refer into path, so both are read before emplace_back, which may
      // move the frames.
      auto& [object, next] = path.back();
      const auto found = parents.find(*object);
      if (found == parents.end() || next >= found->second.size()) {
        seen[*object] = Seen::kDone;
        path.pop_back();
        continue;
      }
      const std::string& parent = found->second[next++];
      Seen& state = seen[parent];
      // A parent still on the path closes a loop: with a under b and b under a, starting at a
      // reaches b, then reaches a again while a is still on the path.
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
