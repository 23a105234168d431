/*
 * Turns a layer's recorded changes into the flags the scene builder uses to choose between a
 * rebuild and partial updates. Each list-bearing kind reads its change types, some add
 * kind-specific rebuild rules, and flat layers that follow an active camera are rebuilt. The first
 * changed mask and effect positions are found only when their flags are set.
 */
#include "modules/lumo/lumolib/materials/LayerChangeState.h"

#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

// A bool property the layer may lack (then false).
bool LayerSwitch(const project::AbstractLayer& layer, const char* name) {
  // HasProperty is checked first, so a missing property reads as false instead of being read.
  const project::PropertyManager& properties = *layer.Properties();
  return properties.HasProperty(name) && project::StaticValueBool(properties, name);
}

// The three change types every kind but asset layers reports.
template <class L>
void ReadListedChanges(const L& layer, LayerChangeState& state) {
  // These kinds leave contentChanged false; only asset layers set it.
  state.effectsChanged = layer.HasPixelDataChanged(L::ChangeType_Effects);
  state.masksChanged = layer.HasPixelDataChanged(L::ChangeType_Masks);
  state.rebuild = layer.HasPixelDataChanged(L::ChangeType_Layer);
}

}  // namespace

LayerChangeState LayerChangeState::Compute(const std::shared_ptr<project::AbstractLayer>& layer,
                                           const project::CompositionAsset* composition, int32_t frame,
                                           const RendererSettings& settings) {
  LayerChangeState state;
  state.layer = layer;
  // A null layer is always rebuilt, with every other flag left at its default.
  if (!layer) {
    state.rebuild = true;
    return state;
  }
  // A flat layer drawn through the active camera follows it.
  const auto cameraRule = [&](bool withoutParent) {
    if (state.rebuild || layer->DimensionMode() != project::DimensionFlat) return;
    if (!withoutParent && !layer->HasParentLayer()) return;
    if (!composition) return;
    const auto camera = composition->ActiveCameraLayer(frame);
    if (camera && camera->CameraFlag()) state.rebuild = true;
  };
  switch (layer->Kind()) {
    case project::LayerKindAsset: {
      const auto& asset = static_cast<const project::AssetLayer&>(*layer);
      state.masksChanged = asset.HasPixelDataChanged(project::AssetLayer::ChangeType_Masks);
      state.effectsChanged = asset.HasPixelDataChanged(project::AssetLayer::ChangeType_Effects);
      state.contentChanged = asset.HasPixelDataChanged(project::AssetLayer::ChangeType_Content);
      // A change of the pixel content forces a rebuild as well.
      state.rebuild = asset.HasPixelDataChanged(project::AssetLayer::ChangeType_Layer) || state.contentChanged;
      cameraRule(false);
      break;
    }
    case project::LayerKindEffect3D:
      ReadListedChanges(static_cast<const project::Effect3DLayer&>(*layer), state);
      cameraRule(true);
      break;
    case project::LayerKindGrade:
      ReadListedChanges(static_cast<const project::GradeLayer&>(*layer), state);
      cameraRule(false);
      break;
    case project::LayerKindText:
      ReadListedChanges(static_cast<const project::TextLayer&>(*layer), state);
      // Text layers that receive ambient occlusion are rebuilt every time, whatever changed.
      if (LayerSwitch(*layer, "receiveAmbientOcclusion")) state.rebuild = true;
      cameraRule(false);
      break;
    case project::LayerKindModel3D:
      ReadListedChanges(static_cast<const project::Model3DLayer&>(*layer), state);
      cameraRule(true);
      // Reflections force a rebuild only when the composition itself needs one under these
      // settings.
      if (!state.rebuild && LayerSwitch(*layer, "receiveReflections") && composition &&
          CompositionNeedsRebuild(*composition, settings))
        state.rebuild = true;
      cameraRule(false);
      break;
    // Other kinds keep every flag false, so they are never rebuilt here.
    default:
      break;
  }
  // The positions stay -1 unless their flag is set.
  if (state.masksChanged) state.firstChangedMask = FirstChangedIndex(layer->MaskChanges());
  if (state.effectsChanged) state.firstChangedEffect = FirstChangedIndex(layer->EffectChanges());
  return state;
}

}  // namespace kavo::lumo::lib
