/*
 * Turns an AEGP stream value into a project property value by parameter type. Integer types are
 * clamped from the double, fixed, angle and float sliders narrow to float, a checkbox tests
 * nonzero, a colour takes its float channels and a point its x and y. Other types give no value.
 */
#include "ae/params/StreamValueConversion.h"

#include <cstdint>

namespace kavo::pendrel {

std::optional<project::PropertyValue> PlainStreamValue(PF_ParamType type, const AEGP_StreamVal2& val) {
  switch (type) {
    case PF_Param_SLIDER:
    case PF_Param_POPUP: {
      const double d = val.one_d;
      // Out-of-range doubles have no int: they stop at the ends.
      if (!(d > -2147483648.0)) return project::PropertyValue(d != d ? 0 : INT32_MIN);
      // 2147483648.0 and above, infinity included, become INT32_MAX.
      if (!(d < 2147483648.0)) return project::PropertyValue(INT32_MAX);
      return project::PropertyValue(static_cast<int>(d));
    }
    case PF_Param_FIX_SLIDER:
    case PF_Param_ANGLE:
    case PF_Param_FLOAT_SLIDER:
      return project::PropertyValue(static_cast<float>(val.one_d));
    case PF_Param_CHECKBOX:
      // Any nonzero value, NaN included, reads as checked.
      return project::PropertyValue(val.one_d != 0.0);
    case PF_Param_COLOR:
      return project::PropertyValue(project::KavoColor(static_cast<float>(val.color.redF),
                                                       static_cast<float>(val.color.greenF),
                                                       static_cast<float>(val.color.blueF),
                                                       static_cast<float>(val.color.alphaF), false));
    case PF_Param_POINT:
      return project::PropertyValue(
          project::Point2D(static_cast<float>(val.two_d.x), static_cast<float>(val.two_d.y)));
    default:
      return std::nullopt;
  }
}

}  // namespace kavo::pendrel
