#pragma once
// A 3D layer that shows only what its effects draw.
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class Effect3DLayer : public AbstractLayer {
 public:
  Effect3DLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
      : AbstractLayer(id, std::move(name), startFrame, endFrame) {
    Set3D(true);
  }
  Effect3DLayer(const Effect3DLayer& other) = default;

  static std::shared_ptr<Effect3DLayer> Create(std::wstring name, int startFrame, int endFrame) {
    return std::make_shared<Effect3DLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame);
  }

  int Kind() const override { return LayerKindEffect3D; }
};

}  // namespace kavo::project
