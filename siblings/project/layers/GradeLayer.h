#pragma once
// An adjustment layer: its effects apply to what lies below it, over its own
// width x height.
#include <memory>

#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::project {

class GradeLayer : public AbstractLayer {
 public:
  GradeLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame, int width, int height)
      : AbstractLayer(id, std::move(name), startFrame, endFrame),
        width_(width < 0 ? 0 : width),
        height_(height < 0 ? 0 : height) {}
  GradeLayer(const GradeLayer& other) = default;

  static std::shared_ptr<GradeLayer> Create(std::wstring name, int startFrame, int endFrame, int width, int height) {
    return std::make_shared<GradeLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame, width, height);
  }

  int Kind() const override { return LayerKindGrade; }

  // Change types the renderer asks about (cleared with the layer's changes).
  enum ChangeType { ChangeType_Effects = 0, ChangeType_Masks = 1, ChangeType_Layer = 2 };
  using AbstractLayer::HasPixelDataChanged;
  bool HasPixelDataChanged(ChangeType type) const { return HasChangeOfType(type); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int PictureWidth(const Project&) const override { return width_; }
  int PictureHeight(const Project&) const override { return height_; }

 private:
  int width_;
  int height_;
};

}  // namespace kavo::project
