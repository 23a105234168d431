/*
 * Three stateless conversions used for plug-in messages. The first maps a change reason to its
 * record code, the second joins a version into one int32, and the third maps a plug-in cursor code
 * to the application's cursor shape. Each can be called alone and in any order.
 */
#include "engine/pluginfile/PluginMessageTables.h"

#include <limits>
#include <string>

#include "sdk/kavo/KavoConstants.h"

namespace kavo::pendrel {

using project::AbstractPlugin;

int32_t ChangeCodeForReason(project::ChangeReason reason) { return reason >= 0 && reason <= 3 ? reason + 1 : 0; }

int32_t CombinedVersionNumber(const AbstractPlugin::VersionInfo& version) {
  // Each part is cast to uint32 first, so a negative part such as -1 writes 4294967295, and the
  // combined value then saturates.
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  std::string digits;
  for (int32_t part : {version.Major, version.Minor, version.Revision, version.Build})
    digits += std::to_string(static_cast<uint32_t>(part));
  // Once above the limit the value can only grow, so it saturates for good.
  uint64_t value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<uint64_t>(digit - '0');
    if (value > kLimit) return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(value);
}

// shape is written only when true is returned; on false the caller's shape keeps whatever it held.
bool CursorShapeForCode(int32_t code, AbstractPlugin::CursorShape& shape) {
  switch (code) {
    case KAVO_CURSOR_ARROW:
      shape = AbstractPlugin::ArrowCursor;
      return true;
    case KAVO_CURSOR_CROSS:
      shape = AbstractPlugin::CrossCursor;
      return true;
    case KAVO_CURSOR_SIZE_ALL:
      shape = AbstractPlugin::SizeAllCursor;
      return true;
    case KAVO_CURSOR_POINTING_HAND:
      shape = AbstractPlugin::PointingHandCursor;
      return true;
    case KAVO_CURSOR_SIZE_VERTICAL:
      shape = AbstractPlugin::SizeVerCursor;
      return true;
    case KAVO_CURSOR_SIZE_RISING_DIAGONAL:
      shape = AbstractPlugin::SizeBDiagCursor;
      return true;
    case KAVO_CURSOR_SIZE_HORIZONTAL:
      shape = AbstractPlugin::SizeHorCursor;
      return true;
    case KAVO_CURSOR_SIZE_FALLING_DIAGONAL:
      shape = AbstractPlugin::SizeFDiagCursor;
      return true;
    case KAVO_CURSOR_OPEN_HAND:
      shape = AbstractPlugin::OpenHandCursor;
      return true;
    default:
      return false;
  }
}

}  // namespace kavo::pendrel
