#pragma once
// A behaviour effect: moves, fades or simulates the layer it is applied to.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPluginBehavior : public AbstractPlugin {
 public:
  // Clipping of a sub-object: a flag, four floats and a second flag.
  struct ClipValue {
    uint8_t Flag1 = 0;
    float Values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t Flag2 = 0;
  };

  using Matrix = zytl::matl::ZyMatrix<4, 4, float>;
  using Point = zytl::matl::ZyPoint<2, float>;

  AbstractPluginBehavior() = default;
  ~AbstractPluginBehavior() override;

  virtual Matrix TransformationAtTime(EffectInstance* instance, int time1, int time2) = 0;  // 46
  virtual float OpacityAtTime(EffectInstance* instance, int time1, int time2) = 0;         // 47
  virtual void SubObjectTransformationAtTime(EffectInstance* instance, Matrix& parentMatrix, Point& point1,
                                             Point& point2, std::vector<Matrix>& matrices,
                                             std::vector<ClipValue>& clipValues, std::vector<float>& values,
                                             int time1, int time2) = 0;                     // 48
  virtual const std::vector<const char*>& ParentingChainLayerPickers() const = 0;          // 49
  virtual int SimulateBehavior(EffectInstance* instance, tagKavoBehaviorSC* context) = 0;  // 50
};

}  // namespace kavo::project
