#pragma once
// What every concrete material hands its base: the values the factory works
// out for a layer, in the base constructor's order. The kind is the
// material class's own.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::lumo::lib {

struct MaterialBaseArguments {
  int32_t width = 0;
  int32_t height = 0;
  float pixelAspect = 1.0f;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int32_t compositionTime = 0;
  int32_t layerTime = 0;
  int32_t compositionFrame = 0;
  int32_t layerFrame = 0;
  int32_t layerFrameCount = 0;
  int32_t blendMode = 0;
  std::shared_ptr<MaskDataList> masks;
  MaterialEffectList effects;
  std::shared_ptr<AbstractMaterial> proxyMaterial;
  int32_t cacheMode = 0;
  bool generateMipmaps = false;
  NestingChain nesting;
};

}  // namespace kavo::lumo::lib
