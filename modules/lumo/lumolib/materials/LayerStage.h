#pragma once
// Where the render of an edited layer may resume and what it stores: the
// content, the masks up to one, all masks, or the output of one effect.
#include <cstdint>
#include <memory>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/renderer/CanvasCacheItem.h"

namespace kavo::project {
class AbstractLayer;
}

namespace kavo::lumo::lib {

enum LayerStage : int32_t {
  LayerStage_Nothing = 0,
  LayerStage_Content = 1,
  LayerStage_PartialMasks = 2,  // masks up to `index` applied
  LayerStage_Masked = 3,        // all masks applied
  LayerStage_Effect = 4,        // output of the effect at `index`
};

struct LayerStagePosition {
  int32_t stage = LayerStage_Nothing;
  int32_t index = -1;
  std::weak_ptr<kavo::project::AbstractLayer> layer;

  // The position just before `p`, on the same layer.
  static LayerStagePosition Previous(const LayerStagePosition& p);
  // False unless both layers are alive and the same layer.
  static bool IsBefore(const LayerStagePosition& a, const LayerStagePosition& b);
};

// The number of masks of a layer that can carry masks, minus 1; -1 for the
// other kinds (and an empty pointer).
int32_t LastMaskIndex(const std::shared_ptr<kavo::project::AbstractLayer>& layer);

struct LayerStageRecord {
  LayerStagePosition resume;
  LayerStagePosition store;
  LayerStagePosition edit;
  CanvasCacheItemPtr stageCanvas = std::make_shared<CanvasCacheItem>();
  CanvasCacheItemPtr partialMaskCanvas;
  CanvasCacheItemPtr contentCanvas;
  CanvasCacheItemPtr maskedCanvas;

  // The picture to resume from.
  static const CanvasCacheItemPtr& ResumeCanvas(const LayerStageRecord& record);
  // Of the edit position's layer; all zero once the layer has gone.
  static zytl::ZyID LayerID(const LayerStageRecord& record);
};

}  // namespace kavo::lumo::lib
