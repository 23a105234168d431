/*
 * Holds the stateless helpers shared by the numeric parameters. They cover the project-size
 * lookup, the conversion between plug-in and stored doubles for each position type, and control
 * limits and units. They also cover a trapezoid or step integral across key positions, a per-key
 * rewrite of keyframe values, and a guarded redraw request. The only shared datum is the
 * project-size property under kProjectSizeKey, which ProjectSizeOf reads from an effect's
 * properties.
 */
#include "ofx/params/NumericSupport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "ofx/params/Parameter.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel::OFX {

using Properties::ParamDoubleTypeEnum;

const char* const kProjectSizeKey = "OFX_Properties_Current_ProjectSize";

std::string ComponentKey(const std::string& key, int component) {
  // The suffix is indexed directly by component, so only 0, 1 and 2 have one; for example, key
  // "Pos" with component 1 gives "Pos:_y".
  static const char* const kSuffixes[] = {":_x", ":_y", ":_z"};
  return key + kSuffixes[component];
}

project::Point2D ProjectSizeOf(const project::PropertyManager& properties) {
  const project::PropertyValue value = properties.StaticValue(kProjectSizeKey);
  const project::Point2D* size = project::PropertyValueGetIfPoint2D(&value);
  // Raised when the stored value is not a Point2D, which is the same exception boost::get raises.
  if (size == nullptr) throw boost::bad_get();
  return *size;
}

project::Point2D ReadableProjectSize(const project::PropertyManager& properties) {
  project::Point2D size = ProjectSizeOf(properties);
  // A zero side counts as 1, so the divisions in DoubleFromStored never divide by zero; for
  // example, a size of (0, 1080) reads as (1, 1080).
  if (size.x == 0) size.x = 1;
  if (size.y == 0) size.y = 1;
  return size;
}

float FloatClamp(double value) {
  // This is the largest finite float as a double; anything beyond it, infinity included, saturates
  // instead of leaving the float range in the cast.
  constexpr double kLargest = 3.4028234663852886e38;
  if (value > kLargest) return std::numeric_limits<float>::max();
  if (value < -kLargest) return std::numeric_limits<float>::lowest();
  return static_cast<float>(value);
}

// For the Absolute types the stored value is an offset from the frame centre; for example,
// NormalisedXAbsolute with s = 480 and w = 1920 gives 480/1920 + 0.5 = 0.75.
double DoubleFromStored(ParamDoubleTypeEnum type, double s, double w, double h, double par) {
  switch (type) {
    case Properties::DoubleTypeNormalisedX: return s / w;
    case Properties::DoubleTypeNormalisedXAbsolute: return s / w + 0.5;
    case Properties::DoubleTypeNormalisedY: return s / h;
    case Properties::DoubleTypeNormalisedYAbsolute: return s / h + 0.5;
    case Properties::DoubleTypeX: return s * par;
    case Properties::DoubleTypeXAbsolute: return w * 0.5 + s * par;
    case Properties::DoubleTypeY: return s;
    case Properties::DoubleTypeYAbsolute: return s + h * 0.5;
    default: return s;
  }
}

// Each case inverts the matching case of DoubleFromStored; for example, 0.75 with w = 1920 returns
// (0.75 - 0.5) * 1920 = 480.
double DoubleToStored(ParamDoubleTypeEnum type, double v, double w, double h, double par) {
  switch (type) {
    case Properties::DoubleTypeNormalisedX: return v * w;
    case Properties::DoubleTypeNormalisedXAbsolute: return (v - 0.5) * w;
    case Properties::DoubleTypeNormalisedY: return v * h;
    case Properties::DoubleTypeNormalisedYAbsolute: return (v - 0.5) * h;
    case Properties::DoubleTypeX: return v / par;
    case Properties::DoubleTypeXAbsolute: return (v - w * 0.5) / par;
    case Properties::DoubleTypeY: return v;
    case Properties::DoubleTypeYAbsolute: return v - h * 0.5;
    default: return v;
  }
}

bool IsAngleDisplayRange(double displayMin, double displayMax) {
  const bool open = displayMin <= 1.1754943508222875e-38 && displayMax >= 3.4028234663852886e38;
  return open || (displayMin == 0 && displayMax == 360);
}

int SliderDigits(int digits) { return std::clamp(digits, 0, 3); }

std::wstring SliderUnit(ParamDoubleTypeEnum type, int dimensions) {
  switch (type) {
    case Properties::DoubleTypeTime:
    case Properties::DoubleTypeAbsoluteTime:
      return L"ms";
    case Properties::DoubleTypeNormalisedX:
    case Properties::DoubleTypeNormalisedXAbsolute:
    case Properties::DoubleTypeNormalisedY:
    case Properties::DoubleTypeNormalisedYAbsolute:
    case Properties::DoubleTypeX:
    case Properties::DoubleTypeXAbsolute:
    case Properties::DoubleTypeY:
    case Properties::DoubleTypeYAbsolute:
      // A position type gets "px" only for its own dimension count; for example, a one-dimensional
      // X type asked with dimensions 2 gets no unit.
      return dimensions == 1 ? L"px" : L"";
    case Properties::DoubleTypeNormalisedXY:
    case Properties::DoubleTypeNormalisedXYAbsolute:
    case Properties::DoubleTypeXY:
    case Properties::DoubleTypeXYAbsolute:
      return dimensions == 2 ? L"px" : L"";
    default:
      return L"";
  }
}

double IntegrateOverFrames(const Parameter& parameter, double time1, double time2, const std::vector<int>& keyMs,
                           bool interpolates, const std::function<double(int ms)>& valueAtMs) {
  // An empty range integrates to zero, and a reversed range is swapped with its sign flipped, so
  // the sum is always built forwards.
  if (time1 == time2) return 0.0;
  double sign = 1.0;
  if (time2 < time1) {
    std::swap(time1, time2);
    sign = -1.0;
  }
  // Breakpoints in frames with the property time each is read at; a key is
  // read at its own position, which the frames-to-ms rounding may miss.
  struct Point {
    double frames;
    int ms;
  };
  // For example, with time1 = 0, time2 = 10 and a key at frame 4, the points are 0, 4 and 10.
  // Values 0, 8 and 20 give (0+8)/2*4 + (8+20)/2*6 = 100 when interpolating, or 0*4 + 8*6 = 48
  // when held.
  std::vector<Point> points;
  points.push_back({time1, parameter.ToMs(time1)});
  for (int ms : keyMs) {
    const double frames = parameter.ToFrames(ms);
    // Keys at or beyond either end are left out because the ends are already breakpoints; keyMs
    // must be ascending for the points to stay ordered.
    if (frames > time1 && frames < time2) points.push_back({frames, ms});
  }
  points.push_back({time2, parameter.ToMs(time2)});

  double sum = 0.0;
  double previous = valueAtMs(points[0].ms);
  for (size_t i = 1; i < points.size(); ++i) {
    const double width = points[i].frames - points[i - 1].frames;
    const double current = valueAtMs(points[i].ms);
    // Uses the trapezoid rule when interpolating; otherwise the left value is held across the
    // segment.
    sum += (interpolates ? (previous + current) * 0.5 : previous) * width;
    previous = current;
  }
  return sign * sum;
}

template <class T>
void ChangeEveryKey(project::KeyFrameList& keys, const std::function<T(const T&)>& change) {
  // Keys are changed one by one, so a bad_get on a later key leaves the earlier keys already
  // rewritten.
  for (const auto& key : keys.KeyFrames()) key->SetValue(change(boost::get<T>(key->Value())));
}

// Only float and Point2D are instantiated, so any other T fails to link.
template void ChangeEveryKey<float>(project::KeyFrameList&, const std::function<float(const float&)>&);
template void ChangeEveryKey<project::Point2D>(project::KeyFrameList&,
                                               const std::function<project::Point2D(const project::Point2D&)>&);

void RequestControlRedraw(const Parameter& parameter, project::AbstractPluginInstance* effectInstance,
                          const std::string& key) {
  // Without an owner instance, host callbacks or an active edit link, the function returns quietly
  // without a redraw.
  if (parameter.GetOwnerInstance() == nullptr || effectInstance == nullptr) return;
  project::AbstractPluginManager::Callbacks* callbacks = parameter.HostCallbacks();
  project::EditLink* link = effectInstance->EditLink();
  if (callbacks == nullptr || link == nullptr || !link->IsActive()) return;
  // Any exception from the application's redraw is dropped, so the caller's value change carries
  // on.
  try {
    callbacks->RedrawCustomUI(effectInstance, key);
  } catch (const std::exception&) {
  }
}

bool IsUsableRescaleAxis(double oldSide, double newSide) {
  return std::isfinite(oldSide) && std::isfinite(newSide) && newSide != 0;
}

}  // namespace kavo::pendrel::OFX
