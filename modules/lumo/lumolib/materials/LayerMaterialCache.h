#pragma once
// Intermediate pictures of the layer being edited (its content, partly and
// fully masked content and the output of one effect), so each render of the
// layer restarts just before the element being edited. One stage record per
// render-settings identifier, about one layer.
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/LayerChangeState.h"
#include "modules/lumo/lumolib/materials/LayerStage.h"

namespace kavo::lumo::lib {

class Renderer;
struct RendererSettings;

class LayerMaterialCache {
 public:
  LayerMaterialCache();

  // Switched on and off together with the canvas cache. While off, every
  // operation but RegisterChange, BeginEditing and the clears does nothing
  // and lookups find nothing.
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool on) { enabled_ = on; }

  // Appends a copy of `state` to the change list of the settings' key.
  void RegisterChange(const RendererSettings& settings, const LayerChangeState& state);
  // Empty when nothing was registered under the key.
  std::vector<LayerChangeState> ChangeList(const RendererSettings& settings) const;
  // Drops every change list.
  void ClearChangeLists();

  // Called by the application when the user starts editing an element of a
  // layer: the key's record starts over (no pictures) with `edit` as its
  // edit position. An edit position without a layer removes the record.
  void BeginEditing(const RendererSettings& settings, const LayerStagePosition& edit);
  // The edit position the registered changes of `layer` call for: the first
  // changed mask (stage 2), else the first changed effect (stage 4), else
  // the content (stage 1). Stage 0 when nothing of the layer was registered.
  LayerStagePosition EditPositionFromChanges(const RendererSettings& settings,
                                             const std::shared_ptr<kavo::project::AbstractLayer>& layer) const;

  // The record for a render of layer `layerID`: where it may resume and what
  // it stores. Updates the stored record (and releases pictures the edit
  // position makes useless); a fresh record when disabled, absent, or about
  // another layer.
  LayerStageRecord Lookup(const RendererSettings& settings, const zytl::ZyID& layerID);
  // The stored content of the key's record; empty when disabled or absent.
  CanvasCacheItemPtr GetContent(const RendererSettings& settings) const;

  // Copies of the surface's active canvas into the key's record, when
  // enabled and a record exists. CopyToNewCanvas failures pass through.
  void StoreStageCanvas(const RendererSettings& settings, Renderer& renderer);
  void StoreContent(const RendererSettings& settings, Renderer& renderer);
  void StoreMaskedContent(const RendererSettings& settings, Renderer& renderer);
  // The same with the surface's back canvas (the accumulated mask).
  void StorePartialMask(const RendererSettings& settings, Renderer& renderer);

  // Empties the change lists and the stage records.
  void Clear();

  // The key's record, null when none (for inspection).
  const LayerStageRecord* Record(const RendererSettings& settings) const;

 private:
  enum class Slot { Stage, Content, Masked, PartialMask };
  void Store(const RendererSettings& settings, Renderer& renderer, Slot slot);

  bool enabled_ = false;
  std::unordered_map<zytl::ZyID, std::vector<LayerChangeState>> changeLists_;
  std::unordered_map<zytl::ZyID, LayerStageRecord> records_;
};

}  // namespace kavo::lumo::lib
