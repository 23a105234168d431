#pragma once
// UUID text in the platform GUID layout: exactly 36 characters,
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx", hex digits in any case, no braces or
// whitespace. Data1-Data3 are integers (the first three groups read as
// numbers), Data4 the remaining eight bytes in text order. Output is lower case.
#include <cstdint>
#include <string>
#include <string_view>

namespace kavo::platform {

struct Guid {
  uint32_t Data1 = 0;
  uint16_t Data2 = 0;
  uint16_t Data3 = 0;
  uint8_t Data4[8] = {};
};
static_assert(sizeof(Guid) == 16, "GUID layout");

// False (and `out` untouched) for anything but a well-formed UUID text.
bool UuidFromString(std::string_view text, Guid& out);
bool UuidFromString(std::wstring_view text, Guid& out);

std::string UuidToString(const Guid& guid);
std::wstring UuidToWString(const Guid& guid);

}  // namespace kavo::platform
