/*
 * Reports the pixel size of a layer's or sequence object's content, chosen by kind. Sizes start at
 * 0×0, which remains for unsupported kinds or media that cannot be found.
 */
#include "modules/lumo/lumolib/materials/LayerContentSize.h"

#include <memory>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AbstractSequenceObject.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/sequence/TextVisualObject.h"

namespace kavo::lumo::lib {

namespace {

namespace project = kavo::project;

// Media that cannot be read reports no picture size.
bool MediaAvailable(const project::AbstractAsset& asset) { return asset.Width() > 0 && asset.Height() > 0; }

// Leaves width and height untouched when there is no reference, no asset, or no proxy video. The
// callers zero them first.
void AssetSize(const project::AssetReference* reference, const project::Project& project, int32_t& width,
               int32_t& height) {
  if (!reference) return;
  const std::shared_ptr<project::AbstractAsset> asset = project.Assets().GetByID(reference->AssetID());
  if (!asset) return;
  if (MediaAvailable(*asset)) {
    width = asset->Width();
    height = asset->Height();
    return;
  }
  const std::shared_ptr<project::AssetProxy> proxy = asset->Proxy();
  // Example: an asset that reports 0×0 but has a 960×540 proxy video yields 960×540.
  if (proxy && proxy->HasVideo()) {
    width = proxy->VideoAsset()->Width();
    height = proxy->VideoAsset()->Height();
  }
}

}  // namespace

void GetLayerContentSize(const project::AbstractLayer& layer, const project::Project& project, int32_t& width,
                         int32_t& height) {
  // Zeroed first, so the default case and failed lookups return 0×0.
  width = 0;
  height = 0;
  switch (layer.Kind()) {
    case project::LayerKindAsset:
      AssetSize(layer.Reference(), project, width, height);
      break;
    case project::LayerKindEffect3D: {
      const auto& effectLayer = static_cast<const project::Effect3DLayer&>(layer);
      // Effect and model layers need the project's asset list to know their size.
      width = effectLayer.Width(project.Assets());
      height = effectLayer.Height(project.Assets());
      break;
    }
    case project::LayerKindGrade: {
      const auto& grade = static_cast<const project::GradeLayer&>(layer);
      width = grade.Width();
      height = grade.Height();
      break;
    }
    case project::LayerKindText: {
      const auto& text = static_cast<const project::TextLayer&>(layer);
      // The text layer's size is converted to int32_t.
      width = static_cast<int32_t>(text.Width());
      height = static_cast<int32_t>(text.Height());
      break;
    }
    case project::LayerKindModel3D: {
      const auto& model = static_cast<const project::Model3DLayer&>(layer);
      width = model.Width(project.Assets());
      height = model.Height(project.Assets());
      break;
    }
    default:
      break;
  }
}

void GetSequenceObjectContentSize(const project::AbstractSequenceObject& object, const project::Project& project,
                                  int32_t& width, int32_t& height) {
  width = 0;
  height = 0;
  switch (object.ObjectKind()) {
    case project::SequenceObjectText: {
      const auto& text = static_cast<const project::TextVisualObject&>(object);
      // Text objects take their size from their text record.
      width = static_cast<int32_t>(text.Text()->Width());
      height = static_cast<int32_t>(text.Text()->Height());
      break;
    }
    case project::SequenceObjectAsset:
      // Asset objects go through the same lookup and proxy fallback as asset layers.
      AssetSize(object.Reference(), project, width, height);
      break;
    default:
      break;
  }
}

}  // namespace kavo::lumo::lib
