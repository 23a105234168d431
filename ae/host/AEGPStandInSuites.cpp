// The camera and command functions this host answers without a project
// object: a default camera and one accepted command.
#include "ae/host/PFSuites.h"
#include "ae/host/SuiteFillers.h"

namespace kavo::pendrel {

A_Err AEGP_GetDefaultCameraDistanceToImagePlane(AEGP_CompH, A_FpLong* distance) {
  if (distance == nullptr) return kAEGPNotImplemented;
  // The single-precision 1866.6 widened, as plug-ins have always read it.
  *distance = static_cast<double>(1866.6f);
  return A_Err_NONE;
}

A_Err AEGP_GetCameraFilmSize(AEGP_LayerH, AEGP_FilmSizeUnits* units, A_FpLong* size) {
  if (units == nullptr) return kAEGPNotImplemented;
  *units = AEGP_FilmSizeUnits_VERTICAL;
  if (size != nullptr) *size = 36.0;
  return A_Err_NONE;
}

A_Err AEGP_DoCommand(AEGP_Command command) {
  // 10314 is accepted and needs nothing of this host; others are not served.
  return command == 10314 ? A_Err_NONE : kAEGPNotImplemented;
}

}  // namespace kavo::pendrel
