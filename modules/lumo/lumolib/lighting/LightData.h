#pragma once
// A light layer read once at one frame. Records are shared and never changed
// after reading, so the render caches and shader data may keep and compare
// them across threads.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::project {
class LightLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {

struct LightData {
  zytl::ZyID id;
  bool visible = false;
  // project::LightSourceType: 1 ambient, 2 point, 3 spot, 4 directional.
  int32_t kind = 0;
  // The light's placement as the caller computed it.
  zytl::matl::ZyMatrix<4, 4, float> matrix;
  project::KavoColor color;
  project::KavoColor shadowColor;
  // Fractions of the layer's percentages.
  float intensity = 0.0f;
  bool castShadows = false;
  // project::LightFalloff: 1 none, 2 linear, 3 quadratic.
  int32_t falloff = 0;
  // Scene units, as stored.
  float reach = 0.0f;
  // Half the cone, radians.
  float spotHalfAngle = 0.0f;
  float spotFeather = 0.0f;
  float shadowOpacity = 0.0f;
  float shadowDiffusion = 0.0f;
};

// The matrix compares fuzzily, colours by their own equality, everything
// else exactly (so a NaN field never compares equal).
bool operator==(const LightData& a, const LightData& b);
inline bool operator!=(const LightData& a, const LightData& b) { return !(a == b); }

// Reads `layer` at the layer-relative `time` (ms); `matrix` is stored as
// given, `useLinearColor` passed to the colour reads. A property of another
// type raises boost::bad_get, a missing one the property manager's not-found
// error, a null layer std::invalid_argument; no record is made then.
std::shared_ptr<LightData> ReadLightData(const std::shared_ptr<project::LightLayer>& layer,
                                         const zytl::matl::ZyMatrix<4, 4, float>& matrix, bool useLinearColor,
                                         int32_t time);
// The same into `out`, which is left as it was when reading fails.
void ReadLightData(LightData& out, const std::shared_ptr<project::LightLayer>& layer,
                   const zytl::matl::ZyMatrix<4, 4, float>& matrix, bool useLinearColor, int32_t time);

}  // namespace kavo::lumo::lib
