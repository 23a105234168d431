#pragma once
// The names, bounds and number texts the project file's reader and writer
// share.
#include <cstddef>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "siblings/project/values/KavoColor.h"

namespace kavo::project::projectfile {

constexpr const char* kRootName = "PendrelProject";
// Characters of a text layer's text.
constexpr size_t kMaxTextLength = 100000;
const char* const kBlendNames[] = {"normal", "add", "screen", "overlay", "multiply"};
const char* const kDimensionNames[] = {"flat", "plane3d", "unrolled"};
const char* const kLightNames[] = {"", "ambient", "point", "spot", "directional"};
// By MaskBlend and MaskFeather value.
const char* const kMaskBlendNames[] = {"none", "replace", "add", "subtract", "multiply", "maximum", "minimum"};
const char* const kMaskFeatherNames[] = {"inside", "outside", "centred"};

// The attribute of each property of a mask or path point and the values it
// may take (each component of points and vectors). Coordinates reach far
// beyond any picture; the rest keeps the renderer's work bounded.
struct PropertyBounds {
  const char* property;
  const char* attribute;
  double low, high;
};
constexpr double kMaxCoordinate = 1e6;
const PropertyBounds kMaskBounds[] = {
    {"position", "Position", -kMaxCoordinate, kMaxCoordinate},
    {"rotation", "Rotation", -1e6, 1e6},
    {"scale", "Scale", -1e4, 1e4},
    {"opacity", "Opacity", 0.0, 100.0},
    {"feather", "Feather", 0.0, 1e4},
    {"expansion", "Expansion", -1e4, 1e4},
    {"roundness", "Roundness", 0.0, 1000.0},
};
const PropertyBounds kPathPointBounds[] = {
    {"position", "Position", -kMaxCoordinate, kMaxCoordinate},
    {"leftHandle", "LeftHandle", -kMaxCoordinate, kMaxCoordinate},
    {"rightHandle", "RightHandle", -kMaxCoordinate, kMaxCoordinate},
};
constexpr size_t kMaxMasksPerLayer = 1000;
constexpr size_t kMaxMaskPoints = 10000;

inline std::string Text(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(std::numeric_limits<double>::max_digits10);
  out << value;
  return out.str();
}

inline std::string ColorText(const KavoColor& c) {
  return Text(c.R()) + " " + Text(c.G()) + " " + Text(c.B()) + " " + Text(c.A());
}

}  // namespace kavo::project::projectfile
