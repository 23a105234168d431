#pragma once
#include "siblings/project/assets/Model3DAsset.h"

namespace kavo::project {

// A model with keyframed animation; the stand-in keeps its geometry only.
class Model3DAnimationAsset : public Model3DAsset {
 public:
  using Model3DAsset::Model3DAsset;
  int Kind() const override { return AssetKindModel3DAnimation; }
};

}  // namespace kavo::project
