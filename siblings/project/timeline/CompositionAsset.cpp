/*
 * Keeps a composition's layers in stacking order behind a mutex, with an id index and a camera
 * list that insertion and removal update together. Adding a layer rejects any that would make the
 * composition show itself, directly or through nested compositions, and records this composition
 * as the layer's parent. Audio and pixel-change queries walk the nested compositions that asset
 * layers show, and each structural change counts an edit and flags a full rebuild.
 */
#include "siblings/project/timeline/CompositionAsset.h"

#include <algorithm>

#include <unordered_set>

#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/project/EditCount.h"

namespace kavo::project {

CompositionAsset::CompositionAsset(const zytl::ZyID& id, std::wstring name, const AudioVideoSettings& settings)
    : AbstractAsset(id, std::move(name)), settings_(settings) {}

CompositionAsset::CompositionAsset(const CompositionAsset& other)
    : AbstractAsset(other),
      settings_(other.settings_),
      renderSettings_(other.renderSettings_),
      currentTimeIndicator_(other.currentTimeIndicator_),
      layers_(other.Layers()) {
  // Layers() locks the source while copying; the copy shares the layer objects and rebuilds its id
  // index and camera list from them.
  for (const auto& layer : layers_) layersByID_.emplace(layer->ID(), layer);
  Locked_CollectCameraLayers();
}

// The caller holds layersLock_ or the object is not yet shared; cameras end up listed in layer
// order.
void CompositionAsset::Locked_CollectCameraLayers() {
  cameraLayers_.clear();
  for (const auto& layer : layers_)
    if (layer->Kind() == LayerKindCamera)
      if (auto camera = std::dynamic_pointer_cast<CameraLayer>(layer)) cameraLayers_.push_back(std::move(camera));
}

std::shared_ptr<CompositionAsset> CompositionAsset::Create(std::wstring name, const AudioVideoSettings& settings) {
  return std::make_shared<CompositionAsset>(zytl::ZyID(), std::move(name), settings);
}

namespace {

// Nesting beyond this counts as silent, as the audio engine's mix does.
constexpr size_t kMaxAudioNesting = 64;

// The composition an asset layer shows; empty for every other layer.
const CompositionAsset* ShownCompositionOf(const AbstractLayer& layer, std::shared_ptr<AbstractAsset>& keep) {
  if (layer.Kind() != LayerKindAsset) return nullptr;
  const auto* assetLayer = dynamic_cast<const AssetLayer*>(&layer);
  if (!assetLayer) return nullptr;
  keep = assetLayer->LinkedAsset();
  return dynamic_cast<const CompositionAsset*>(keep.get());
}

}  // namespace

// Both walks below go through the nested compositions breadth first with a
// list of their own, so that neither the depth of the nesting (one stack
// frame per level) nor a composition shown along many paths (once per path)
// decides their cost: each composition is asked once.
bool CompositionAsset::HasAudio() const {
  // Each entry pairs a composition with its nesting depth, this one at 1; `keep` holds the nested
  // assets so the raw pointers in `pending` stay valid for the whole walk.
  std::vector<std::pair<const CompositionAsset*, size_t>> pending{{this, 1}};
  std::vector<std::shared_ptr<AbstractAsset>> keep;
  std::unordered_set<const CompositionAsset*> seen{this};
  for (size_t next = 0; next < pending.size(); ++next) {
    const auto [composition, depth] = pending[next];
    for (const auto& layer : composition->Layers()) {
      std::shared_ptr<AbstractAsset> asset;
      if (const CompositionAsset* nested = ShownCompositionOf(*layer, asset)) {
        // A composition met again shows itself or was asked already.
        if (depth < kMaxAudioNesting && seen.insert(nested).second) {
          pending.emplace_back(nested, depth + 1);
          keep.push_back(std::move(asset));
        }
      } else if (layer->HasAudio()) {
        return true;
      }
    }
  }
  return false;
}

std::vector<std::shared_ptr<AbstractLayer>> CompositionAsset::Layers() const {
  std::lock_guard<std::mutex> guard(layersLock_);
  // Returns a copy so callers can iterate without holding the lock.
  return layers_;
}

size_t CompositionAsset::LayerCount() const {
  std::lock_guard<std::mutex> guard(layersLock_);
  return layers_.size();
}

std::shared_ptr<AbstractLayer> CompositionAsset::FindLayerByID(const zytl::ZyID& id) const {
  // A null id never matches any layer.
  if (id.IsNull()) return nullptr;
  std::lock_guard<std::mutex> guard(layersLock_);
  const auto found = layersByID_.find(id);
  return found != layersByID_.end() ? found->second : nullptr;
}

bool CompositionAsset::AddLayer(const std::shared_ptr<AbstractLayer>& layer) {
  // size_t(-1) is at least any list size, so InsertLayer puts the layer at the bottom.
  return InsertLayer(static_cast<size_t>(-1), layer);
}

namespace {

// The composition a layer shows; empty for other layers.
std::shared_ptr<CompositionAsset> ShownComposition(const AbstractLayer& layer) {
  const auto* assetLayer = dynamic_cast<const AssetLayer*>(&layer);
  return assetLayer ? std::dynamic_pointer_cast<CompositionAsset>(assetLayer->LinkedAsset()) : nullptr;
}

}  // namespace

bool CompositionAsset::WouldContainItself(const AbstractLayer& layer) const {
  std::vector<std::shared_ptr<CompositionAsset>> pending;
  if (auto shown = ShownComposition(layer)) pending.push_back(std::move(shown));
  std::unordered_set<const CompositionAsset*> visited;
  while (!pending.empty()) {
    const std::shared_ptr<CompositionAsset> nested = std::move(pending.back());
    pending.pop_back();
    // Checked before the visited set, so reaching this composition along any path, including the
    // composition the layer itself shows, answers true.
    if (nested.get() == this) return true;
    // A composition already expanded is skipped, so a cycle that does not pass through this one
    // still ends.
    if (!visited.insert(nested.get()).second) continue;
    for (const auto& inner : nested->Layers())
      if (auto shown = ShownComposition(*inner)) pending.push_back(std::move(shown));
  }
  return false;
}

void CompositionAsset::SimulateLayers(const std::shared_ptr<Project>&, int) {}

bool CompositionAsset::InsertLayer(size_t index, const std::shared_ptr<AbstractLayer>& layer) {
  // Rejected in this order: no layer, a layer that would nest this composition in itself, a layer
  // owned by another composition, and an id already present; nothing changes on rejection.
  if (!layer) return false;
  if (WouldContainItself(*layer)) return false;
  const auto& owner = layer->ParentCompositionID();
  if (!owner.IsNull() && owner != ID()) return false;
  {
    std::lock_guard<std::mutex> guard(layersLock_);
    if (!layersByID_.emplace(layer->ID(), layer).second) return false;
    // An index past the end appends: with three layers, index 7 inserts at 3 and counts as the
    // bottom.
    const bool atBottom = index >= layers_.size();
    layers_.insert(layers_.begin() + static_cast<std::ptrdiff_t>(std::min(index, layers_.size())), layer);
    if (layer->Kind() == LayerKindCamera) {
      // A camera added at the bottom comes last; one put among the others
      // takes its place by a walk, once.
      auto camera = std::dynamic_pointer_cast<CameraLayer>(layer);
      if (camera && atBottom)
        cameraLayers_.push_back(std::move(camera));
      else if (camera)
        Locked_CollectCameraLayers();
    }
  }
  // A composition not held by a shared pointer still names itself.
  layer->SetParentComposition(std::static_pointer_cast<CompositionAsset>(weak_from_this().lock()), ID());
  // Type 1 also raises the flag that asks for a full rebuild.
  MarkPixelDataChanged(1);
  return true;
}

bool CompositionAsset::RemoveLayer(const zytl::ZyID& id) {
  std::shared_ptr<AbstractLayer> removed;
  {
    std::lock_guard<std::mutex> guard(layersLock_);
    // Searched linearly in layer order; the index erase below then needs only the id.
    const auto it = std::find_if(layers_.begin(), layers_.end(), [&](const auto& l) { return l->ID() == id; });
    if (it == layers_.end()) return false;
    removed = *it;
    layers_.erase(it);
    layersByID_.erase(id);
    // Dropped from the camera list too, so ActiveCameraLayer never offers a layer that is gone.
    const auto camera = std::find(cameraLayers_.begin(), cameraLayers_.end(), removed);
    if (camera != cameraLayers_.end()) cameraLayers_.erase(camera);
  }
  // The parent link is cleared outside the lock, just as InsertLayer sets it outside.
  removed->SetParentComposition(std::weak_ptr<CompositionAsset>(), zytl::ZyID());
  MarkPixelDataChanged(1);
  return true;
}

bool CompositionAsset::HasPixelDataChanged() const {
  // Breadth first like HasAudio, but with no depth limit; `keep` again holds the nested assets
  // alive.
  std::vector<const CompositionAsset*> pending{this};
  std::vector<std::shared_ptr<AbstractAsset>> keep;
  std::unordered_set<const CompositionAsset*> seen{this};
  for (size_t next = 0; next < pending.size(); ++next) {
    const CompositionAsset* composition = pending[next];
    // A composition counts as changed when its base asset flag or its rebuild flag is set.
    if (composition->AbstractAsset::HasPixelDataChanged() || composition->rebuildAll_.load()) return true;
    for (const auto& layer : composition->Layers()) {
      std::shared_ptr<AbstractAsset> asset;
      if (const CompositionAsset* nested = ShownCompositionOf(*layer, asset)) {
        // The layer's own changes; those of what it shows come from the list.
        if (layer->AbstractLayer::HasPixelDataChanged()) return true;
        if (seen.insert(nested).second) {
          pending.push_back(nested);
          keep.push_back(std::move(asset));
        }
      } else if (layer->HasPixelDataChanged()) {
        return true;
      }
    }
  }
  return false;
}

bool CompositionAsset::HasPixelDataChanged(int changeType) const {
  // Type 1 asks only this composition's rebuild flag; every other type runs the full nested walk.
  return changeType == 1 ? rebuildAll_.load() : HasPixelDataChanged();
}

void CompositionAsset::MarkPixelDataChanged(int changeType) {
  // The edit is counted before either flag changes.
  CountEdit();
  if (changeType == 1) rebuildAll_.store(true);
  AbstractAsset::MarkPixelDataChanged();
}

void CompositionAsset::ClearPixelDataChanges() {
  AbstractAsset::ClearPixelDataChanges();
  rebuildAll_.store(false);
  // Each direct layer is cleared from a copy of the list taken under the lock.
  for (const auto& layer : Layers()) layer->ClearPixelDataChanges();
}

std::shared_ptr<CameraLayer> CompositionAsset::ActiveCameraLayer(int frame) const {
  std::lock_guard<std::mutex> guard(layersLock_);
  // The first camera in layer order that is visible and active at `frame` wins; when none is, the
  // result is empty.
  for (const auto& camera : cameraLayers_)
    if (camera->IsVisible() && camera->IsActiveAtFrame(frame)) return camera;
  return nullptr;
}

}  // namespace kavo::project
