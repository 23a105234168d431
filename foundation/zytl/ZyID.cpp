/*
 * Converts a ZyID to and from its text form. It copies the fields one by one to and from the
 * platform Guid, and leaves parsing and formatting to the platform UUID functions.
 */
#include "foundation/zytl/ZyID.h"

#include <stdexcept>

#include "platform/uuid/UuidText.h"

namespace zytl {
namespace {

kavo::platform::Guid ToGuid(const ZyID& id) {
  kavo::platform::Guid g;
  g.Data1 = id.Data1;
  g.Data2 = id.Data2;
  g.Data3 = id.Data3;
  std::memcpy(g.Data4, id.Data4, sizeof g.Data4);
  return g;
}

}  // namespace

ZyID ZyID::FromString(const std::string& text) {
  kavo::platform::Guid g;
  // A failed parse throws, so no partly filled ID is ever returned.
  if (!kavo::platform::UuidFromString(std::string_view(text), g))
    throw std::runtime_error("Cannot construct ZyID from string");
  ZyID id;
  id.Data1 = g.Data1;
  id.Data2 = g.Data2;
  id.Data3 = g.Data3;
  std::memcpy(id.Data4, g.Data4, sizeof id.Data4);
  return id;
}

// Our formatter cannot fail, so "Cannot create UUID" has no path here.
std::string ZyID::ToString() const { return kavo::platform::UuidToString(ToGuid(*this)); }
// Gives the same text as ToString, as a wide string.
std::wstring ZyID::ToWString() const { return kavo::platform::UuidToWString(ToGuid(*this)); }

}  // namespace zytl
