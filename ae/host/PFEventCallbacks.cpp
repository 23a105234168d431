// What custom-user-interface events reach through their context handle:
// the drawing reference and the coordinate callbacks.
#include <cmath>
#include <limits>

#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"

namespace kavo::pendrel {
namespace {

// Fixed point back from a double, truncated toward zero and held to the
// range of the type.
PF_Fixed ToFixed(double value) {
  // Example: 1.75 scales to 114688 and -0.5 to -32768, while 40000.0 scales to 2621440000, past
  // the type's maximum, and is clamped to it.
  const double scaled = std::trunc(value * 65536.0);
  if (scaled >= static_cast<double>(std::numeric_limits<PF_Fixed>::max()))
    return std::numeric_limits<PF_Fixed>::max();
  if (scaled <= static_cast<double>(std::numeric_limits<PF_Fixed>::min()))
    return std::numeric_limits<PF_Fixed>::min();
  return static_cast<PF_Fixed>(scaled);
}

// Zero, infinite and NaN scales are refused, so neither the division nor the product in ScalePoint
// starts from an unusable scale.
bool UsableScale(double s) { return std::isfinite(s) && s != 0.0; }

}  // namespace

PFProg* EventProg(PF_ContextH context) {
  if (context == nullptr) return nullptr;
  // The context handle points at a pointer to the record. The magic check refuses a record of
  // another kind, and a null handle or null record gives null.
  const AEEventContextRecord* record = *reinterpret_cast<AEEventContextRecord* const*>(context);
  if (record == nullptr || record->magic != AEEventContextRecord::kMagic) return nullptr;
  return record->prog;
}

PF_Err PF_GetDrawingReference(const PF_ContextH context, DRAWBOT_DrawRef* reference) {
  if (reference == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  PFProg* prog = EventProg(context);
  *reference = reinterpret_cast<DRAWBOT_DrawRef>(prog);
  return prog != nullptr ? PF_Err_NONE : PF_Err_INVALID_INDEX;
}

PF_Err ScalePoint(double scaleX, double scaleY, bool divide, PF_FixedPoint* point) {
  if (point == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (!UsableScale(scaleX) || !UsableScale(scaleY)) return PF_Err_BAD_CALLBACK_PARAM;
  // Example: an x of 0x00030000 is 3.0; with scaleX 2 and divide set it becomes 1.5, written back
  // as 98304. A refused scale leaves the point untouched.
  const double x = point->x / 65536.0, y = point->y / 65536.0;
  point->x = ToFixed(divide ? x / scaleX : x * scaleX);
  point->y = ToFixed(divide ? y / scaleY : y * scaleY);
  return PF_Err_NONE;
}

// Divides by the call's scale, the inverse of FrameToSource, which multiplies by it.
PF_Err SourceToFrame(void*, PF_ContextH context, PF_FixedPoint* point) {
  PFProg* prog = EventProg(context);
  if (prog == nullptr) return PF_Err_INVALID_INDEX;
  return ScalePoint(prog->scaleX, prog->scaleY, true, point);
}

PF_Err FrameToSource(void*, PF_ContextH context, PF_FixedPoint* point) {
  PFProg* prog = EventProg(context);
  if (prog == nullptr) return PF_Err_INVALID_INDEX;
  return ScalePoint(prog->scaleX, prog->scaleY, false, point);
}

}  // namespace kavo::pendrel
