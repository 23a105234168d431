#pragma once
// An imported 3D model: geometry batches, the materials they index, the
// group hierarchy that places them and the options of the import.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/GeometryBatch.h"
#include "siblings/project/assets/Model3DGroup.h"
#include "siblings/project/assets/Model3DImportOptions.h"
#include "siblings/project/assets/Model3DMaterial.h"
#include "siblings/project/assets/Model3DTransformNode.h"

namespace kavo::project {

class Model3DAsset : public AbstractAsset {
 public:
  // Without a root group the asset gets one that holds every batch.
  Model3DAsset(const zytl::ZyID& id, std::wstring name, std::vector<std::shared_ptr<GeometryBatch>> batches,
               std::vector<std::shared_ptr<Model3DMaterial>> materials,
               std::shared_ptr<Model3DGroup> rootGroup = nullptr)
      : AbstractAsset(id, std::move(name)),
        batches_(std::move(batches)),
        materials_(std::move(materials)),
        rootGroup_(std::move(rootGroup)),
        options_(std::make_shared<Model3DImportOptions>()) {
    if (!rootGroup_) {
      rootGroup_ = std::make_shared<Model3DGroup>(L"Root");
      for (uint64_t i = 0; i < batches_.size(); ++i) rootGroup_->AddGeometryBatch(i);
    }
  }
  Model3DAsset(const Model3DAsset& other)
      : AbstractAsset(other),
        batches_(other.batches_),
        materials_(other.materials_),
        rootGroup_(other.rootGroup_),
        rootNode_(other.rootNode_),
        options_(std::make_shared<Model3DImportOptions>(*other.options_)),
        filename_(other.filename_),
        selectedMaterials_(other.selectedMaterials_),
        selectedGroups_(other.selectedGroups_),
        ready_(other.ready_.load()) {}

  static std::shared_ptr<Model3DAsset> Create(std::wstring name,
                                              std::vector<std::shared_ptr<GeometryBatch>> batches,
                                              std::vector<std::shared_ptr<Model3DMaterial>> materials,
                                              std::shared_ptr<Model3DGroup> rootGroup = nullptr) {
    return std::make_shared<Model3DAsset>(zytl::ZyID(), std::move(name), std::move(batches), std::move(materials),
                                          std::move(rootGroup));
  }

  int Kind() const override { return AssetKindModel3D; }
  bool HasVideo() const override { return true; }
  bool IsReady() const override { return ready_.load(); }
  void SetReady(bool ready) { ready_.store(ready); }

  const std::vector<std::shared_ptr<GeometryBatch>>& GeometryBatches() const { return batches_; }
  const std::vector<std::shared_ptr<Model3DMaterial>>& Materials() const { return materials_; }
  const std::shared_ptr<Model3DGroup>& RootGroup() const { return rootGroup_; }
  // The asset's own options object (never null).
  const std::shared_ptr<Model3DImportOptions>& OriginalOptions() const { return options_; }
  // The placement of the groups as the file gives it; every new instance
  // starts with a copy. May be empty.
  const std::shared_ptr<Model3DTransformNode>& RootTransformNode() const { return rootNode_; }
  void SetRootTransformNode(std::shared_ptr<Model3DTransformNode> root) { rootNode_ = std::move(root); }
  // The file the model was imported from; empty for a model built in memory.
  const std::wstring& Filename() const { return filename_; }
  // What the user selected of the model in the viewer (materials and
  // groups by ID); drawn as an overlay.
  const std::vector<zytl::ZyID>& SelectedMaterialIDList() const { return selectedMaterials_; }
  const std::vector<zytl::ZyID>& SelectedGroupIDList() const { return selectedGroups_; }
  void SetSelectedMaterialIDList(std::vector<zytl::ZyID> ids) { selectedMaterials_ = std::move(ids); }
  void SetSelectedGroupIDList(std::vector<zytl::ZyID> ids) { selectedGroups_ = std::move(ids); }
  void SetFilename(std::wstring path) { filename_ = std::move(path); }

 private:
  std::vector<std::shared_ptr<GeometryBatch>> batches_;
  std::vector<std::shared_ptr<Model3DMaterial>> materials_;
  std::shared_ptr<Model3DGroup> rootGroup_;
  std::shared_ptr<Model3DTransformNode> rootNode_;
  std::shared_ptr<Model3DImportOptions> options_;
  std::wstring filename_;
  std::vector<zytl::ZyID> selectedMaterials_;
  std::vector<zytl::ZyID> selectedGroups_;
  std::atomic<bool> ready_{true};
};

}  // namespace kavo::project
