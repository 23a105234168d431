#pragma once
// A 3D layer showing one or more 3D models.
#include <memory>
#include <mutex>
#include <vector>

#include "siblings/project/assets/Model3DAssetInstance.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/CastIfDisabled.h"
#include "siblings/project/layers/ClipTransformation.h"

namespace kavo::project {

class Model3DLayer : public AbstractLayer {
 public:
  Model3DLayer(const zytl::ZyID& id, std::wstring name, int startFrame, int endFrame)
      : AbstractLayer(id, std::move(name), startFrame, endFrame) {
    Set3D(true);
    CreateCastIfDisabledProperties(*Properties());
  }
  Model3DLayer(const Model3DLayer& other)
      : AbstractLayer(other),
        width_(other.width_),
        height_(other.height_),
        depthLayerID_(other.depthLayerID_),
        includeInDepthMap_(other.includeInDepthMap_),
        instances_(other.Model3DAssetInstances()) {}

  static std::shared_ptr<Model3DLayer> Create(std::wstring name, int startFrame, int endFrame) {
    return std::make_shared<Model3DLayer>(zytl::ZyID(), std::move(name), startFrame, endFrame);
  }

  int Kind() const override { return LayerKindModel3D; }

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
  // Whether the model's depth enters the composition's depth maps.
  bool IncludeInDepthMap() const { return includeInDepthMap_; }
  void SetIncludeInDepthMap(bool on) { includeInDepthMap_ = on; }
  bool Is3D() const override { return true; }

  // A snapshot, in the order the models were added.
  std::vector<std::shared_ptr<Model3DAssetInstance>> Model3DAssetInstances() const {
    std::lock_guard<std::mutex> guard(lock_);
    return instances_;
  }
  // Instances without a model are refused (null is returned).
  std::shared_ptr<Model3DAssetInstance> AddModel(const std::shared_ptr<Model3DAsset>& model) {
    if (!model) return nullptr;
    auto instance = std::make_shared<Model3DAssetInstance>(model);
    std::lock_guard<std::mutex> guard(lock_);
    instances_.push_back(instance);
    return instance;
  }

 private:
  int width_ = 1920;
  int height_ = 1080;
  zytl::ZyID depthLayerID_;
  bool includeInDepthMap_ = false;
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<Model3DAssetInstance>> instances_;
};

}  // namespace kavo::project
