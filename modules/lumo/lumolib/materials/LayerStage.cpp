/*
 * Orders positions in a layer's render pipeline and finds the picture a cache record resumes from.
 * Positions compare first by stage, then by mask or effect index within partial masks and effects.
 * Previous steps one element back, crossing from the first effect to the masked stage only when
 * the layer has at least one mask.
 */
#include "modules/lumo/lumolib/materials/LayerStage.h"

#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"

namespace kavo::lumo::lib {

LayerStagePosition LayerStagePosition::Previous(const LayerStagePosition& p) {
  LayerStagePosition previous = p;
  switch (p.stage) {
    case LayerStage_Content:
      previous.stage = LayerStage_Nothing;
      previous.index = -1;
      break;
    case LayerStage_PartialMasks:
      // For example, PartialMasks 2 gives PartialMasks 1, and PartialMasks 0 gives Content.
      if (p.index > 0) {
        previous.index = p.index - 1;
      } else {
        previous.stage = LayerStage_Content;
        previous.index = -1;
      }
      break;
    case LayerStage_Effect:
      if (p.index > 0) {
        previous.index = p.index - 1;
      } else if (LastMaskIndex(p.layer.lock()) >= 0) {
        previous.stage = LayerStage_Masked;  // the index stays as it was
      } else {
        previous.stage = LayerStage_Content;
        previous.index = -1;
      }
      break;
    default:
      break;
  }
  return previous;
}

bool LayerStagePosition::IsBefore(const LayerStagePosition& a, const LayerStagePosition& b) {
  const auto layerA = a.layer.lock();
  const auto layerB = b.layer.lock();
  // Positions of different or expired layers never precede one another.
  if (!layerA || !layerB || layerA->ID() != layerB->ID()) return false;
  if (a.stage != b.stage) return a.stage < b.stage;
  // Within the Nothing or Content stage, positions are equal, not ordered.
  return a.stage > LayerStage_Content && a.index < b.index;
}

int32_t LastMaskIndex(const std::shared_ptr<kavo::project::AbstractLayer>& layer) {
  if (!layer) return -1;
  switch (layer->Kind()) {
    case kavo::project::LayerKindAsset:
    case kavo::project::LayerKindEffect3D:
    case kavo::project::LayerKindGrade:
    case kavo::project::LayerKindText:
    case kavo::project::LayerKindModel3D:
      // A layer with no masks gives -1, so its first effect steps back to Content.
      return static_cast<int32_t>(layer->Masks().size()) - 1;
    default:
      return -1;
  }
}

const CanvasCacheItemPtr& LayerStageRecord::ResumeCanvas(const LayerStageRecord& record) {
  if (record.resume.stage == LayerStage_Content && record.contentCanvas) return record.contentCanvas;
  if (record.resume.stage == LayerStage_Masked && record.maskedCanvas) return record.maskedCanvas;
  // Falls back to the stage picture, which may be empty.
  return record.stageCanvas;
}

zytl::ZyID LayerStageRecord::LayerID(const LayerStageRecord& record) {
  const auto layer = record.edit.layer.lock();
  return layer ? layer->ID() : zytl::ZyID();
}

}  // namespace kavo::lumo::lib
