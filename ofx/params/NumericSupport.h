#pragma once
// What the numeric parameters share: the project size positions are kept
// against, the conversion of each double type between the plug-in's values
// and the stored ones, the limits of their controls, the integral over a
// range of frames, and the rescale of stored values.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ofx/properties/Enumerations.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {
class AbstractPluginInstance;
class KeyFrameList;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel::OFX {

class Parameter;

// The effect instance's property holding the project size positions are
// stored against: a two-float point, (1, 1) until the application reports
// a size.
extern const char* const kProjectSizeKey;

// The key of component 0, 1 or 2 (x, y, z) of a multi-dimensional parameter.
std::string ComponentKey(const std::string& key, int component);

// The static project size of `properties`; boost::bad_get when it holds
// another alternative.
project::Point2D ProjectSizeOf(const project::PropertyManager& properties);
// The size positions are read against: a zero side counts as 1.
project::Point2D ReadableProjectSize(const project::PropertyManager& properties);

// A double as a float control or stored value: saturates at the float
// range instead of leaving it.
float FloatClamp(double value);

// Plug-in value from stored value and back, for the one-dimensional double
// types; `par` applies to x only.
double DoubleFromStored(Properties::ParamDoubleTypeEnum type, double stored, double width, double height,
                        double par);
double DoubleToStored(Properties::ParamDoubleTypeEnum type, double value, double width, double height, double par);

// The angle control's test of a display range: open (at most the smallest
// positive normal float to at least the largest float), or exactly 0 to 360.
bool IsAngleDisplayRange(double displayMin, double displayMax);
// "OfxParamPropDigits" limited to the slider's 0 to 3.
int SliderDigits(int digits);
// The slider unit of a parameter of 1, 2 or 3 `dimensions`: "ms" for times;
// "px" for the one-dimensional position types of a 1D double and the
// two-dimensional ones of a 2D double; else empty.
std::wstring SliderUnit(Properties::ParamDoubleTypeEnum type, int dimensions);

// The integral of a value over the frames from `time1` to `time2`
// (negated when time2 < time1): exact for values linear between the key
// positions `keyMs` (milliseconds, ascending), or held from key to key when
// `interpolates` is false. `valueAtMs` gives the value at a property time.
double IntegrateOverFrames(const Parameter& parameter, double time1, double time2, const std::vector<int>& keyMs,
                           bool interpolates, const std::function<double(int ms)>& valueAtMs);

// Rewrites every key of `keys` through `change`, telling each key's
// observers; a key holding another alternative than T raises boost::bad_get.
template <class T>
void ChangeEveryKey(project::KeyFrameList& keys, const std::function<T(const T&)>& change);

// Asks the application to redraw the control of `key` of `effectInstance`
// while it records that instance's edits; a failure there is dropped.
void RequestControlRedraw(const Parameter& parameter, project::AbstractPluginInstance* effectInstance,
                          const std::string& key);

// Whether a new size on one axis can rescale positions: a zero or
// non-finite new side (or a non-finite old one) would collapse or lose
// every value on that axis.
bool IsUsableRescaleAxis(double oldSide, double newSide);

}  // namespace kavo::pendrel::OFX
