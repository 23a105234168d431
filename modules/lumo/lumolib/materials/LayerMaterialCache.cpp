/*
 * Keeps, per render-settings key, the change lists registered against layers and one stage record
 * about the layer being edited. BeginEditing fixes the edit position. Lookup, called before a
 * render of the layer, picks where to resume from the pictures still held and points the store
 * position at the step just before the edit. The render passes then call the Store methods, which
 * copy a surface canvas into the matching slot.
 */
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"

#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/materials/CanvasCopies.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/project/layers/AbstractLayer.h"

namespace kavo::lumo::lib {

namespace {

// Initial bucket count of the change-list map, also restored when the map is emptied.
constexpr size_t kChangeListBuckets = 8;

// Stage, index and layer; the caller keeps what else it had.
void MovePosition(LayerStagePosition& p, int32_t stage, int32_t index) {
  p.stage = stage;
  p.index = index;
}

}  // namespace

LayerMaterialCache::LayerMaterialCache() { changeLists_.rehash(kChangeListBuckets); }

void LayerMaterialCache::RegisterChange(const RendererSettings& settings, const LayerChangeState& state) {
  // operator[] creates an empty list the first time a key is seen.
  changeLists_[settings.settingsId].push_back(state);
}

std::vector<LayerChangeState> LayerMaterialCache::ChangeList(const RendererSettings& settings) const {
  auto found = changeLists_.find(settings.settingsId);
  // Returns a copy, so callers can keep it past later registrations.
  return found == changeLists_.end() ? std::vector<LayerChangeState>{} : found->second;
}

void LayerMaterialCache::ClearChangeLists() {
  // Starts over small, as a new cache.
  std::unordered_map<zytl::ZyID, std::vector<LayerChangeState>> fresh;
  fresh.rehash(kChangeListBuckets);
  // Swapping in a new map, unlike clear(), also gives up the old bucket array.
  changeLists_.swap(fresh);
}

void LayerMaterialCache::BeginEditing(const RendererSettings& settings, const LayerStagePosition& edit) {
  // An empty or expired layer means no edit, so the key's record is removed.
  if (!edit.layer.lock()) {
    records_.erase(settings.settingsId);
    return;
  }
  LayerStageRecord record;
  record.edit = edit;
  // Replaces any existing record, dropping its pictures and positions.
  records_[settings.settingsId] = std::move(record);
}

LayerStagePosition LayerMaterialCache::EditPositionFromChanges(
    const RendererSettings& settings, const std::shared_ptr<kavo::project::AbstractLayer>& layer) const {
  LayerStagePosition edit;
  auto found = changeLists_.find(settings.settingsId);
  if (!layer || found == changeLists_.end()) return edit;
  int32_t mask = -1;
  int32_t effect = -1;
  bool any = false;
  for (const LayerChangeState& state : found->second) {
    const auto changed = state.layer.lock();
    // Changes are matched by layer ID, and changes whose layer has expired are skipped.
    if (!changed || changed->ID() != layer->ID()) continue;
    any = true;
    // Keeps the smallest non-negative index over all matching changes, and any changed mask
    // outranks effects. For example, changes at masks 3 and 1 and at effect 0 give PartialMasks 1.
    if (state.masksChanged && state.firstChangedMask >= 0 && (mask < 0 || state.firstChangedMask < mask))
      mask = state.firstChangedMask;
    if (state.effectsChanged && state.firstChangedEffect >= 0 && (effect < 0 || state.firstChangedEffect < effect))
      effect = state.firstChangedEffect;
  }
  // When no change names this layer, the default position is returned, with no layer.
  if (!any) return edit;
  edit.layer = layer;
  if (mask >= 0) {
    MovePosition(edit, LayerStage_PartialMasks, mask);
  } else if (effect >= 0) {
    MovePosition(edit, LayerStage_Effect, effect);
  } else {
    MovePosition(edit, LayerStage_Content, -1);
  }
  return edit;
}

LayerStageRecord LayerMaterialCache::Lookup(const RendererSettings& settings, const zytl::ZyID& layerID) {
  if (!enabled_) return {};
  auto found = records_.find(settings.settingsId);
  // A record about another layer, or whose edit layer expired and so gives a default ID, yields a
  // fresh record and leaves the stored one untouched.
  if (found == records_.end() || LayerStageRecord::LayerID(found->second) != layerID) return {};
  LayerStageRecord& r = found->second;

  const CanvasCacheItemPtr& storeCanvas =
      r.store.stage == LayerStage_PartialMasks ? r.partialMaskCanvas : r.stageCanvas;
  // If the previous render's store position lies before the edit and its picture survives, the
  // render resumes there. Otherwise it falls back to the furthest fixed stage still before the
  // edit, releasing every picture from that stage on.
  if (LayerStagePosition::IsBefore(r.store, r.edit) && storeCanvas) {
    r.resume = r.store;
  } else if (r.edit.stage >= LayerStage_Effect && r.maskedCanvas) {
    MovePosition(r.resume, LayerStage_Masked, -1);
    r.stageCanvas.reset();
    r.partialMaskCanvas.reset();
  } else if (r.edit.stage >= LayerStage_PartialMasks && r.contentCanvas) {
    MovePosition(r.resume, LayerStage_Content, -1);
    r.stageCanvas.reset();
    r.partialMaskCanvas.reset();
    r.maskedCanvas.reset();
  } else {
    MovePosition(r.resume, LayerStage_Nothing, -1);
    r.stageCanvas.reset();
    r.partialMaskCanvas.reset();
    r.contentCanvas.reset();
    r.maskedCanvas.reset();
  }
  // This render keeps the picture just before the edited element. For example, an edit at
  // PartialMasks 2 stores PartialMasks 1, which the next Lookup resumes from, so the mask pass
  // starts at mask 2.
  r.store = LayerStagePosition::Previous(r.edit);
  // Returns a copy; the pictures are shared pointers, so both records hold the same canvases.
  return r;
}

CanvasCacheItemPtr LayerMaterialCache::GetContent(const RendererSettings& settings) const {
  if (!enabled_) return nullptr;
  auto found = records_.find(settings.settingsId);
  return found == records_.end() ? nullptr : found->second.contentCanvas;
}

void LayerMaterialCache::Store(const RendererSettings& settings, Renderer& renderer, Slot slot) {
  if (!enabled_) return;
  auto found = records_.find(settings.settingsId);
  if (found == records_.end()) return;
  const auto& surface = renderer.Surface();
  if (!surface) return;  // no GL members: nothing was drawn to keep
  // The partial mask lives in the back canvas; every other slot takes the active canvas.
  const CanvasPtr& source = slot == Slot::PartialMask ? surface->BackCanvas() : surface->ActiveCanvas();
  auto item = std::make_shared<CanvasCacheItem>();
  // The picture is copied into a new canvas at the settings' quality, so later drawing into the
  // surface leaves the stored picture as it was.
  CopyToNewCanvas(item->canvas, renderer.GetResourceManager(), *source, *surface, settings.qualityIndex);
  LayerStageRecord& record = found->second;
  switch (slot) {
    case Slot::Stage: record.stageCanvas = std::move(item); break;
    case Slot::Content: record.contentCanvas = std::move(item); break;
    case Slot::Masked: record.maskedCanvas = std::move(item); break;
    case Slot::PartialMask: record.partialMaskCanvas = std::move(item); break;
  }
}

void LayerMaterialCache::StoreStageCanvas(const RendererSettings& settings, Renderer& renderer) {
  Store(settings, renderer, Slot::Stage);
}
void LayerMaterialCache::StoreContent(const RendererSettings& settings, Renderer& renderer) {
  Store(settings, renderer, Slot::Content);
}
void LayerMaterialCache::StoreMaskedContent(const RendererSettings& settings, Renderer& renderer) {
  Store(settings, renderer, Slot::Masked);
}
void LayerMaterialCache::StorePartialMask(const RendererSettings& settings, Renderer& renderer) {
  Store(settings, renderer, Slot::PartialMask);
}

void LayerMaterialCache::Clear() {
  ClearChangeLists();
  records_.clear();
}

const LayerStageRecord* LayerMaterialCache::Record(const RendererSettings& settings) const {
  auto found = records_.find(settings.settingsId);
  return found == records_.end() ? nullptr : &found->second;
}

}  // namespace kavo::lumo::lib
