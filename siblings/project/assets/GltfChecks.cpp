#include "siblings/project/assets/GltfChecks.h"

#include <QByteArray>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "siblings/project/assets/Model3DFileImporter.h"

namespace kavo::project {

namespace {

bool RefuseImport(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// The JSON of a glTF file, or of a GLB container's first chunk; empty for
// other bytes.
QByteArray GltfJson(const uint8_t* data, size_t size) {
  // glTF 1's container says JSON with the number 0.
  if (size >= 20 && std::memcmp(data, "glTF", 4) == 0 &&
      (std::memcmp(data + 16, "JSON", 4) == 0 || std::memcmp(data + 16, "\0\0\0\0", 4) == 0)) {
    uint32_t length = 0;
    std::memcpy(&length, data + 12, 4);
    if (length > size - 20) return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(data + 20), static_cast<int>(length));
  }
  size_t i = 0;
  while (i < size && std::isspace(data[i])) ++i;
  if (i == size || data[i] != '{' || size > INT32_MAX) return QByteArray();
  return QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

// What the node-tree check reads of a glTF's JSON: each entry of the
// top-level "nodes" with the numbers of its "children" (a key's first
// occurrence, as the reader takes it). Read in one pass without building a
// document: Qt 5's JSON parser loses memory on a key repeated in one object.
struct GltfNodeTree {
  bool complete = false;  // the top-level value was read to its end
  bool tooDeep = false;   // containers nested past kGltfJsonDepth
  std::vector<std::vector<int>> children;  // per node, as written (-1: no whole number)
};

constexpr size_t kGltfJsonDepth = 1024;

GltfNodeTree ScanGltfNodeTree(const char* text, size_t size) {
  enum Role { kOther, kTop, kNodes, kNode, kChildren, kChild };
  struct Frame {
    bool object;
    Role role;
    int node;          // the node this container belongs to, or -1
    bool keySeen = false;  // "nodes" in the top object, "children" in a node
  };
  GltfNodeTree tree;
  std::vector<Frame> stack;
  size_t i = 0;
  auto space = [&] {
    while (i < size && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  };
  // A string from its opening quote; escapes resolved, code points past
  // ASCII as 0x01 (no key looked for holds one). False when it never closes.
  auto readString = [&](std::string* out) {
    ++i;
    while (i < size) {
      char c = text[i++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i >= size) return false;
        const char e = text[i++];
        switch (e) {
          case 'b': c = '\b'; break;
          case 'f': c = '\f'; break;
          case 'n': c = '\n'; break;
          case 'r': c = '\r'; break;
          case 't': c = '\t'; break;
          case 'u': {
            if (size - i < 4) return false;
            unsigned value = 0;
            for (int k = 0; k < 4; ++k) {
              const char h = text[i++];
              const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
              if (digit < 0) return false;
              value = value * 16 + static_cast<unsigned>(digit);
            }
            c = value < 0x80 ? static_cast<char>(value) : '\x01';
            break;
          }
          default: c = e; break;
        }
      }
      if (out) out->push_back(c);
    }
    return false;
  };
  Role next = kTop;
  for (;;) {
    // A value.
    space();
    if (i >= size) return tree;
    int node = stack.empty() ? -1 : stack.back().node;
    if (next == kNode) {
      node = static_cast<int>(tree.children.size());
      tree.children.emplace_back();
    }
    const char c = text[i];
    bool opened = false;
    if (c == '{' || c == '[') {
      if (stack.size() >= kGltfJsonDepth) {
        tree.tooDeep = true;
        return tree;
      }
      ++i;
      stack.push_back(Frame{c == '{', next, node});
      opened = true;
    } else if (c == '"') {
      if (!readString(nullptr)) return tree;
    } else {
      const size_t start = i;
      while (i < size && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '+' || text[i] == '-' ||
                          text[i] == '.'))
        ++i;
      if (i == start) return tree;
      if (next == kChild && node >= 0) {
        const std::string word(text + start, i - start);
        char* used = nullptr;
        const double value = std::strtod(word.c_str(), &used);
        const bool whole = used == word.c_str() + word.size() && std::isfinite(value) && value >= 0 &&
                           value <= INT32_MAX && value == std::floor(value);
        tree.children[static_cast<size_t>(node)].push_back(whole ? static_cast<int>(value) : -1);
      }
    }
    // After the value (or inside the container just opened): a key, the
    // next element, or the end of containers.
    bool wantKey = false, wantValue = false;
    if (opened) {
      space();
      if (i < size && text[i] == (stack.back().object ? '}' : ']')) {
        ++i;
        stack.pop_back();
      } else if (stack.back().object) {
        wantKey = true;
      } else {
        wantValue = true;
      }
    }
    while (!wantKey && !wantValue) {
      if (stack.empty()) {
        tree.complete = true;
        return tree;
      }
      space();
      if (i >= size) return tree;
      if (text[i] == ',') {
        ++i;
        (stack.back().object ? wantKey : wantValue) = true;
      } else if (text[i] == (stack.back().object ? '}' : ']')) {
        ++i;
        stack.pop_back();
      } else {
        return tree;
      }
    }
    Frame& frame = stack.back();
    if (wantValue) {
      next = frame.role == kNodes ? kNode : frame.role == kChildren ? kChild : kOther;
      continue;
    }
    space();
    if (i >= size || text[i] != '"') return tree;
    std::string key;
    if (!readString(&key)) return tree;
    space();
    if (i >= size || text[i] != ':') return tree;
    ++i;
    next = kOther;
    if (frame.role == kTop && key == "nodes" && !frame.keySeen) {
      frame.keySeen = true;
      next = kNodes;
    } else if (frame.role == kNode && key == "children" && !frame.keySeen) {
      frame.keySeen = true;
      next = kChildren;
    }
  }
}

// Assimp's glTF reader follows the node tree by recursion: a chain of
// thousands of nodes overflows the stack before our own depth limit could
// cut it, so such trees are refused on their JSON. Cycles are left to the
// reader, which refuses them.
bool NestingPlausible(const uint8_t* data, size_t size, std::string* error) {
  const QByteArray json = GltfJson(data, size);
  if (json.isEmpty()) return true;
  const GltfNodeTree tree = ScanGltfNodeTree(json.constData(), static_cast<size_t>(json.size()));
  if (tree.tooDeep) return RefuseImport(error, "glTF JSON nested too deeply");
  if (!tree.complete) return true;  // no JSON: the reader refuses it
  const int count = static_cast<int>(tree.children.size());
  std::vector<std::vector<int>> children(static_cast<size_t>(count));
  for (int n = 0; n < count; ++n)
    for (const int c : tree.children[static_cast<size_t>(n)])
      if (c >= 0 && c < count) children[static_cast<size_t>(n)].push_back(c);
  // Levels below each node, without recursion; a node met again on its own
  // path counts nothing.
  std::vector<int> levels(static_cast<size_t>(count), -1);  // -1 unseen, -2 on the path
  std::vector<std::pair<int, size_t>> path;
  for (int root = 0; root < count; ++root) {
    if (levels[static_cast<size_t>(root)] != -1) continue;
    path.emplace_back(root, 0);
    levels[static_cast<size_t>(root)] = -2;
    while (!path.empty()) {
      auto& [node, next] = path.back();
      const auto& list = children[static_cast<size_t>(node)];
      if (next < list.size()) {
        const int child = list[next++];
        if (levels[static_cast<size_t>(child)] == -1) {
          levels[static_cast<size_t>(child)] = -2;
          path.emplace_back(child, 0);
        }
        continue;
      }
      int deepest = 0;
      for (int child : list) deepest = std::max(deepest, levels[static_cast<size_t>(child)] + 1);
      levels[static_cast<size_t>(node)] = deepest;
      if (deepest + 1 > Model3DFileImporter::kMaxNodeDepth)
        return RefuseImport(error, "nodes nested deeper than " + std::to_string(Model3DFileImporter::kMaxNodeDepth) +
                                 " levels");
      path.pop_back();
    }
  }
  return true;
}

// What the primitive check reads of a glTF's JSON: the meshes' primitives
// and the accessors' counts, everything else stepped over unkept. Objects
// keep a key's first occurrence, as the reader takes it.
struct GltfValue {
  enum Kind { kNone, kNumber, kString, kArray, kObject } kind = kNone;
  double number = 0;
  std::string text;               // a string (an id in glTF 1), or empty
  std::vector<std::string> keys;  // of an object's kept members
  std::vector<GltfValue> items;   // an array's elements or an object's members

  const GltfValue* Member(const char* key) const {
    for (size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == key) return &items[k];
    return nullptr;
  }
  // An element by number (glTF 2) or by id (glTF 1).
  const GltfValue* Entry(const GltfValue& ref) const {
    if (kind == kArray && ref.kind == kNumber && ref.number >= 0 && ref.number < static_cast<double>(items.size()) &&
        ref.number == std::floor(ref.number))
      return &items[static_cast<size_t>(ref.number)];
    if (kind == kObject && ref.kind == kString) return Member(ref.text.c_str());
    return nullptr;
  }
};

class GltfPrimitiveScan {
 public:
  enum Role { kSkip, kTop, kMeshes, kMesh, kPrimitives, kPrimitive, kAttributes, kAccessors, kAccessor, kLeaf };
  GltfPrimitiveScan(const char* text, size_t size) : text_(text), size_(size) {}

  // False when the text is no complete JSON value (the reader refuses it).
  bool Read(GltfValue* top) {
    if (!Value(kTop, 0, top)) return false;
    Space();
    return i_ == size_;
  }

 private:
  static Role Child(Role parent, const std::string& key) {
    switch (parent) {
      case kTop: return key == "meshes" ? kMeshes : key == "accessors" ? kAccessors : kSkip;
      case kMeshes: return kMesh;
      case kMesh: return key == "primitives" ? kPrimitives : kSkip;
      case kPrimitives: return kPrimitive;
      case kPrimitive: return key == "mode" || key == "indices" ? kLeaf : key == "attributes" ? kAttributes : kSkip;
      case kAttributes: return key == "POSITION" ? kLeaf : kSkip;
      case kAccessors: return kAccessor;
      case kAccessor: return key == "count" ? kLeaf : kSkip;
      default: return kSkip;
    }
  }

  void Space() {
    while (i_ < size_ && (text_[i_] == ' ' || text_[i_] == '\t' || text_[i_] == '\n' || text_[i_] == '\r')) ++i_;
  }

  // A string from its opening quote; kept strings with escapes resolved
  // (code points past ASCII as 0x01: ids are compared, not shown).
  bool String(std::string* out) {
    ++i_;
    while (i_ < size_) {
      char c = text_[i_++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i_ >= size_) return false;
        const char e = text_[i_++];
        if (e == 'u') {
          if (size_ - i_ < 4) return false;
          unsigned value = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = text_[i_++];
            const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
          }
          c = value < 0x80 ? static_cast<char>(value) : '\x01';
        } else {
          c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
        }
      }
      if (out) out->push_back(c);
    }
    return false;
  }

  bool Value(Role role, size_t depth, GltfValue* out) {
    Space();
    if (i_ >= size_ || depth >= kGltfJsonDepth) return false;
    const bool keep = role != kSkip;
    const char c = text_[i_];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      if (keep) out->kind = object ? GltfValue::kObject : GltfValue::kArray;
      ++i_;
      Space();
      if (i_ < size_ && text_[i_] == (object ? '}' : ']')) {
        ++i_;
        return true;
      }
      for (;;) {
        std::string key;
        Role child = role == kMeshes || role == kPrimitives || role == kAccessors ? Child(role, key) : kSkip;
        if (object) {
          Space();
          if (i_ >= size_ || text_[i_] != '"' || !String(&key)) return false;
          Space();
          if (i_ >= size_ || text_[i_] != ':') return false;
          ++i_;
          child = keep ? Child(role, key) : kSkip;
          // A repeated key: the first one counts.
          if (child != kSkip && std::find(out->keys.begin(), out->keys.end(), key) != out->keys.end()) child = kSkip;
        }
        GltfValue value;
        if (!Value(child, depth + 1, &value)) return false;
        if (child != kSkip) {
          out->keys.push_back(key);
          out->items.push_back(std::move(value));
        }
        Space();
        if (i_ < size_ && text_[i_] == ',') {
          ++i_;
          continue;
        }
        if (i_ < size_ && text_[i_] == (object ? '}' : ']')) {
          ++i_;
          return true;
        }
        return false;
      }
    }
    if (c == '"') {
      if (!keep) return String(nullptr);
      out->kind = GltfValue::kString;
      return String(&out->text);
    }
    const size_t start = i_;
    while (i_ < size_ && (std::isalnum(static_cast<unsigned char>(text_[i_])) || text_[i_] == '+' ||
                          text_[i_] == '-' || text_[i_] == '.'))
      ++i_;
    if (i_ == start) return false;
    if (keep && i_ - start < 64) {
      const std::string word(text_ + start, i_ - start);
      char* used = nullptr;
      const double value = std::strtod(word.c_str(), &used);
      if (used == word.c_str() + word.size() && std::isfinite(value)) {
        out->kind = GltfValue::kNumber;
        out->number = value;
      }
    }
    return true;
  }

  const char* text_;
  size_t size_;
  size_t i_ = 0;
};

// The reader builds each primitive's faces from its index count (or its
// vertex count, without indices) by its mode, and writes past the faces it
// made room for, or makes room for a wrapped count, when a strip, loop or
// fan has fewer indices than one face takes: such primitives are refused.
bool PrimitivesPlausible(const uint8_t* data, size_t size, std::string* error) {
  const QByteArray json = GltfJson(data, size);
  if (json.isEmpty()) return true;
  GltfValue top;
  GltfPrimitiveScan scan(json.constData(), static_cast<size_t>(json.size()));
  if (!scan.Read(&top)) return true;  // left to the reader
  const GltfValue* meshes = top.Member("meshes");
  const GltfValue* accessors = top.Member("accessors");
  if (!meshes) return true;
  static const struct {
    const char* name;
    unsigned least;
  } kModes[] = {{"points", 1},         {"lines", 2},          {"line loop", 2},      {"line strip", 2},
                {"triangles", 3},      {"triangle strip", 3}, {"triangle fan", 3}};
  for (size_t m = 0; m < meshes->items.size(); ++m) {
    const GltfValue* primitives = meshes->items[m].Member("primitives");
    if (!primitives) continue;
    for (size_t p = 0; p < primitives->items.size(); ++p) {
      const GltfValue& primitive = primitives->items[p];
      const GltfValue* mode = primitive.Member("mode");
      double modeNumber = 4;  // triangles when unsaid
      if (mode && mode->kind == GltfValue::kNumber) modeNumber = mode->number;
      if (!(modeNumber >= 0 && modeNumber < 7 && modeNumber == std::floor(modeNumber))) continue;  // the reader's
      const GltfValue* ref = primitive.Member("indices");
      const bool indexed = ref != nullptr;
      if (!ref) {
        const GltfValue* attributes = primitive.Member("attributes");
        ref = attributes ? attributes->Member("POSITION") : nullptr;
      }
      const GltfValue* accessor = ref && accessors ? accessors->Entry(*ref) : nullptr;
      const GltfValue* count = accessor ? accessor->Member("count") : nullptr;
      if (!count || count->kind != GltfValue::kNumber) continue;
      const auto& kind = kModes[static_cast<size_t>(modeNumber)];
      if (count->number < kind.least) {
        const int64_t n = count->number < 0 ? -1 : static_cast<int64_t>(count->number);
        const char* unit = indexed ? (n == 1 ? " index" : " indices") : (n == 1 ? " vertex" : " vertices");
        return RefuseImport(error, "Damaged glTF: primitive " + std::to_string(p) + " of mesh " + std::to_string(m) +
                                       " is a " + kind.name + " of " + std::to_string(n) + unit + ", fewer than " +
                                       std::to_string(kind.least));
      }
    }
  }
  return true;
}

// A GLB container's lengths against the bytes there are: its reader makes
// room for what a chunk claims before it reads it.
bool LengthsPlausible(const uint8_t* data, size_t size, uint64_t fileSize, std::string* error) {
  if (size < 12 || std::memcmp(data, "glTF", 4) != 0) return true;
  auto word = [&](size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, data + at, 4);
    return value;
  };
  const uint32_t total = word(8);
  if (total > fileSize)
    return RefuseImport(error, "Damaged GLB: it declares " + std::to_string(total) + " bytes, the file holds " +
                                   std::to_string(fileSize));
  if (size < 20) return true;
  const uint32_t json = word(12);
  if (uint64_t{json} + 20 > total)
    return RefuseImport(error, "Damaged GLB: its first chunk of " + std::to_string(json) +
                                   " bytes runs past its end at " + std::to_string(total) + " bytes");
  if (word(4) != 2) return true;
  const uint64_t next = 20 + ((uint64_t{json} + 3) & ~uint64_t{3});
  if (next + 8 > total || next + 8 > size) return true;
  const uint32_t binary = word(static_cast<size_t>(next));
  if (next + 8 + binary > total)
    return RefuseImport(error, "Damaged GLB: its second chunk of " + std::to_string(binary) +
                                   " bytes runs past its end at " + std::to_string(total) + " bytes");
  return true;
}


}  // namespace

bool GltfNestingPlausible(const uint8_t* data, size_t size, std::string* error) {
  return NestingPlausible(data, size, error);
}

bool GltfPrimitivesPlausible(const uint8_t* data, size_t size, std::string* error) {
  return PrimitivesPlausible(data, size, error);
}

bool GlbLengthsPlausible(const uint8_t* data, size_t size, uint64_t fileSize, std::string* error) {
  return LengthsPlausible(data, size, fileSize, error);
}

}  // namespace kavo::project
