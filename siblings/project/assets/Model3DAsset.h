#pragma once
// An imported 3D model: geometry batches and the materials they index.
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/GeometryBatch.h"
#include "siblings/project/assets/Model3DMaterial.h"

namespace kavo::project {

class Model3DAsset : public AbstractAsset {
 public:
  Model3DAsset(const zytl::ZyID& id, std::wstring name, std::vector<std::shared_ptr<GeometryBatch>> batches,
               std::vector<std::shared_ptr<Model3DMaterial>> materials)
      : AbstractAsset(id, std::move(name)), batches_(std::move(batches)), materials_(std::move(materials)) {}
  Model3DAsset(const Model3DAsset& other) = default;

  static std::shared_ptr<Model3DAsset> Create(std::wstring name,
                                              std::vector<std::shared_ptr<GeometryBatch>> batches,
                                              std::vector<std::shared_ptr<Model3DMaterial>> materials) {
    return std::make_shared<Model3DAsset>(zytl::ZyID(), std::move(name), std::move(batches), std::move(materials));
  }

  int Kind() const override { return AssetKindModel3D; }
  bool HasVideo() const override { return true; }

  const std::vector<std::shared_ptr<GeometryBatch>>& GeometryBatches() const { return batches_; }
  const std::vector<std::shared_ptr<Model3DMaterial>>& Materials() const { return materials_; }

 private:
  std::vector<std::shared_ptr<GeometryBatch>> batches_;
  std::vector<std::shared_ptr<Model3DMaterial>> materials_;
};

}  // namespace kavo::project
