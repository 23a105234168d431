#pragma once
// What one build of a particle layer shares between its particles: the
// materials made from image files (one entry per path: the image asset and
// one material per blend mode) and those made from source layers (per layer
// and source frame, one per blend mode). Both live for one build only.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/SourceMaterialRegistry.h"

namespace kavo::lumo::lib {

class AbstractMaterial;

using ParticleImageCache = SourceMaterialRegistry;
using ParticleSourceCache =
    std::map<zytl::ZyID, std::map<int32_t, std::vector<std::shared_ptr<AbstractMaterial>>>>;

// The shading record a particle list carries in its caller data: whether
// it is lit and how much, whether it shines and how strongly.
struct ParticleShading {
  uint8_t lit = 0;
  float amount = 0.0f;
  uint8_t shines = 0;
  float strength = 0.0f;
};
static_assert(sizeof(ParticleShading) == 16, "fills the list's caller data");

// From the record's two percentages: the second maps 0..50 onto 0..1 and
// 50..100 steeply onto 1..5.5.
ParticleShading MakeParticleShading(float firstPercentage, float secondPercentage);

}  // namespace kavo::lumo::lib
