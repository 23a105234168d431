#pragma once
// A value the project keeps for someone else: a type tag and opaque bytes.
// The engine never looks inside; it only copies, compares and stores it.
#include <cstdint>
#include <string>
#include <vector>

namespace kavo::project {

struct CustomProperty {
  std::string TypeName;
  std::vector<uint8_t> Bytes;

  CustomProperty() = default;
  CustomProperty(std::string typeName, std::vector<uint8_t> bytes)
      : TypeName(std::move(typeName)), Bytes(std::move(bytes)) {}

  friend bool operator==(const CustomProperty& a, const CustomProperty& b) {
    return a.TypeName == b.TypeName && a.Bytes == b.Bytes;
  }
  friend bool operator!=(const CustomProperty& a, const CustomProperty& b) { return !(a == b); }
};

}  // namespace kavo::project
