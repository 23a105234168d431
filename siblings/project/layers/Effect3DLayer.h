#pragma once
// A 3D layer that shows only what its effects draw.
#include <memory>

#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/CastIfDisabled.h"
#include "siblings/project/layers/ClipTransformation.h"
#include "siblings/project/plugins/Abstract3DEffect.h"

namespace kavo::project {

class Effect3DLayer : public AbstractLayer {
 public:
  Effect3DLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
      : AbstractLayer(id, std::move(name), startFrame, endFrame) {
    Set3D(true);
    CreateCastIfDisabledProperties(*Properties());
  }
  // The copy shares the effect.
  Effect3DLayer(const Effect3DLayer& other) = default;

  static std::shared_ptr<Effect3DLayer> Create(std::wstring name, int startFrame, int endFrame) {
    return std::make_shared<Effect3DLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame);
  }

  int Kind() const override { return LayerKindEffect3D; }

  // Change types the renderer asks about (cleared with the layer's changes).
  enum ChangeType { ChangeType_Effects = 0, ChangeType_Masks = 1, ChangeType_Layer = 2 };
  using AbstractLayer::HasPixelDataChanged;
  bool HasPixelDataChanged(ChangeType type) const { return HasChangeOfType(type); }
  // The size of the layer's picture plane (read with the project's assets).
  int Width(const AssetList&) const { return width_; }
  int Height(const AssetList&) const { return height_; }
  void SetPlaneSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  // Where the layer's 3D content lies at its own time `time`: see
  // ClipTransformation.h.
  Matrix4 ClipWorldTransformationAtTime(int time, const Project& project, bool includeOrigin) const {
    return ClipWorldTransformation(*this, time, project, includeOrigin);
  }
  Matrix4 ClipOriginAtTime(int, const Project&) const { return ClipOrigin(width_, height_); }
  // The layer whose depth the 3D content is tested against; none when the
  // ID is null.
  bool HasDepthLayer() const { return !depthLayerID_.IsNull(); }
  const zytl::ZyID& DepthLayerID() const { return depthLayerID_; }
  void SetDepthLayerID(const zytl::ZyID& id) { depthLayerID_ = id; }
  // The effect whose particles the layer shows; may be empty.
  const std::shared_ptr<Abstract3DEffect>& Effect() const { return effect_; }
  void SetEffect(std::shared_ptr<Abstract3DEffect> effect) { effect_ = std::move(effect); }
  bool IncludeInDepthMap() const { return includeInDepthMap_; }
  void SetIncludeInDepthMap(bool on) { includeInDepthMap_ = on; }
  // Whether the layer's effects build a 3D scene of their own; without one
  // the layer shows a flat picture on its plane and nothing is cut to it.
  virtual bool Has3DContent() const { return has3DContent_; }
  void SetHas3DContent(bool has) { has3DContent_ = has; }

 private:
  int width_ = 1920;
  int height_ = 1080;
  zytl::ZyID depthLayerID_;
  std::shared_ptr<Abstract3DEffect> effect_;
  bool includeInDepthMap_ = false;
  bool has3DContent_ = true;
};

}  // namespace kavo::project
