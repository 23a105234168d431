#pragma once
// A null layer: a transformation without a picture, used as a parent.
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class PointLayer : public AbstractLayer {
 public:
  PointLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
      : AbstractLayer(id, std::move(name), startFrame, endFrame) {}
  PointLayer(const PointLayer& other) = default;

  // A new point layer spanning no frames yet; set them with SetFrames.
  static std::shared_ptr<PointLayer> Create(const std::wstring& name) {
    return std::make_shared<PointLayer>(zytl::ZyID(), name, 0, 0);
  }

  int Kind() const override { return LayerKindPoint; }
  bool HasVideo() const override { return false; }
};

}  // namespace kavo::project
