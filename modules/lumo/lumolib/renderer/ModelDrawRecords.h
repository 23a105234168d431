#pragma once
// Two records the renderer holds for model drawing: how the application
// wants models shown (its display record, handed to the lit model programs
// as colour parameters) and, during a mirrored render, the mirror the scene
// is drawn in.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/camera/Rotations.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

class AbstractMaterial;

struct Model3DDisplayRecord {
  uint8_t flag = 0;
  float f1 = 0.0f;
  float f2 = 0.0f;
  float f3 = 0.0f;
  kavo::project::KavoColor color{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t n = 0;
};

// The surface a planar reflection is drawn for: its material (whose kind
// tells what mirrors) and its plane.
struct MirrorSource {
  std::shared_ptr<AbstractMaterial> material;
  Point3 point;
  Vector3 normal;
};

}  // namespace kavo::lumo::lib
