#pragma once
// Model files whose positions are no finite float, in the text and binary
// formats readers meet them in: each must be refused, never drawn with the
// position zeroed. Each holds one triangle whose first corner is the bad one.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace pendrel::test {

struct NonFiniteModel {
  const char* name;  // its suffix names the format
  std::string bytes;
};

inline void AppendLittleEndian(std::string& out, const void* value, size_t size) {
  out.append(static_cast<const char*>(value), size);  // x86-64 is little-endian
}

inline std::vector<NonFiniteModel> NonFiniteModels() {
  const float inf = std::numeric_limits<float>::infinity();
  const char* const asciiPlyHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  std::string binaryPly =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const float corners[9] = {inf, 0, 0, 1, 0, 0, 0, 1, 0};
  AppendLittleEndian(binaryPly, corners, sizeof corners);
  binaryPly.push_back(3);
  for (int32_t index : {0, 1, 2}) AppendLittleEndian(binaryPly, &index, 4);

  std::string stl(80, ' ');  // a header that does not start "solid"
  const uint32_t triangles = 1;
  AppendLittleEndian(stl, &triangles, 4);
  const float normal[3] = {0, 0, 1};
  AppendLittleEndian(stl, normal, sizeof normal);
  AppendLittleEndian(stl, corners, sizeof corners);
  stl.append(2, '\0');

  return {
      {"beyond.obj", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
      {"inf.ply", std::string(asciiPlyHeader) + "inf 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"nan.ply", std::string(asciiPlyHeader) + "nan 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"binary-inf.ply", binaryPly},
      {"binary-inf.stl", stl},
  };
}

// The line every one of them is refused with.
constexpr const char kNonFiniteReason[] = "coordinates beyond single precision";

}  // namespace pendrel::test
