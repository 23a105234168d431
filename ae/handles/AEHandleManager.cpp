/*
 * Hands out the AEGP handles of one plug-in call from a mutex-guarded map keyed by object ID, key
 * space and millisecond time, making each handle on first request and returning the same pointer
 * afterwards. Every factory funnels into FindOrMake, which looks up and builds under one lock;
 * object factories then check the stored handle's Kind, so an ID already taken by another kind
 * gives null. Time-bound factories convert the A_Time to milliseconds first, and text outlines are
 * built inside the make step from text data reached through the owning PFProg.
 */
#include "ae/handles/AEHandleManager.h"

#include <limits>

#include "ae/handles/TextOutlines.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

// The text data that outlines come from in `prog`'s call: the renderer's
// during a render, else the manager's while the application can render
// outside one; null otherwise.
std::shared_ptr<lumo::LumoTextData> OutlineTextDataFor(PFProg* prog) {
  if (prog == nullptr) return nullptr;
  if (prog->renderer != nullptr) return prog->renderer->TextData();
  // A missing manager at either level ends in null, just like a missing render manager.
  project::AbstractPluginManager* manager = prog->manager != nullptr ? prog->manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr || !manager->RenderManager()) return nullptr;
  return manager->LumoTextData();
}

void BuildTextOutlines(TextOutlinesHandle& handle, const project::TextLayer& layer, int32_t ms) {
  // Cleared first, so each early return below leaves an empty list rather than stale contours.
  handle.outlines.clear();
  const std::shared_ptr<project::Project> project = handle.project.lock();
  if (!project) return;
  const std::shared_ptr<lumo::LumoTextData> textData = OutlineTextDataFor(handle.owner);
  if (!textData) return;
  // Outlines are asked for at layer time ms and at the matching composition time, the layer time
  // plus the layer's start: 500 with a start of 2000 gives 2500.
  const int compositionTime = ms + layer.StartTime(project->Assets());
  const project::Matrix4 matrix = layer.WorldTransformationAtTime(ms, *project, true, true, zytl::ZyID(), true);
  TextOutlineContours glyphs = TextOutlinesFor(*textData, matrix, layer.Text(), ms, compositionTime);
  // Each contour is moved out of the glyph list into its own PathOutlineHandle, keeping glyph
  // order and contour order within a glyph; each new handle registers itself as live.
  for (auto& glyph : glyphs)
    for (auto& contour : glyph)
      handle.outlines.push_back(
          std::make_unique<PathOutlineHandle>(handle.owner, handle.project, handle.layer, std::move(contour)));
}

}  // namespace

bool AEHandleManager::TimeToMilliseconds(const A_Time& time, int32_t& ms) {
  if (time.scale == 0) return false;
  // Division truncates toward zero: value 1001 at scale 30 gives 1001000 / 30 = 33366, and value
  // -1 at scale 3 gives -333.
  const int64_t value = static_cast<int64_t>(time.value) * 1000 / static_cast<int64_t>(time.scale);
  // Out-of-range results clamp rather than wrap: value 2147483647 at scale 1 would be
  // 2147483647000 and becomes 2147483647.
  if (value > std::numeric_limits<int32_t>::max())
    ms = std::numeric_limits<int32_t>::max();
  else if (value < std::numeric_limits<int32_t>::min())
    ms = std::numeric_limits<int32_t>::min();
  else
    ms = static_cast<int32_t>(value);
  return true;
}

size_t AEHandleManager::Count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handles_.size();
}

// make runs with mutex_ held, so it must not call a factory of this manager again, since
// std::mutex is not recursive; if make throws, nothing is stored and the lock is released.
template <class Make>
AEHandle* AEHandleManager::FindOrMake(const Key& key, Make make) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = handles_.find(key);
  if (it != handles_.end()) return it->second.get();
  std::shared_ptr<AEHandle> handle = make();
  AEHandle* raw = handle.get();
  // The find above failed under the same lock, so this emplace always inserts.
  handles_.emplace(key, std::move(handle));
  return raw;
}

LayerHandle* AEHandleManager::LayerHandleFor(const ProjectRef& project,
                                             const std::shared_ptr<project::AbstractLayer>& layer) {
  if (!layer) return nullptr;
  AEHandle* handle = FindOrMake(Key{layer->ID(), kObject, -1},
                                [&] { return std::make_shared<LayerHandle>(owner_, project, layer); });
  // Layers, comps, effects, assets and masks all share kObject space by ID, so an ID already
  // served as another kind lands here and yields null instead of a wrong cast.
  return handle->Kind() == kAEHandleLayer ? static_cast<LayerHandle*>(handle) : nullptr;
}

CompHandle* AEHandleManager::CompHandleFor(const ProjectRef& project,
                                           const std::shared_ptr<project::CompositionAsset>& composition) {
  if (!composition) return nullptr;
  AEHandle* handle = FindOrMake(Key{composition->ID(), kObject, -1},
                                [&] { return std::make_shared<CompHandle>(owner_, project, composition); });
  return handle->Kind() == kAEHandleComp ? static_cast<CompHandle*>(handle) : nullptr;
}

EffectInstanceHandle* AEHandleManager::EffectInstanceHandleFor(const ProjectRef& project,
                                                               const std::shared_ptr<project::EffectInstance>& effect) {
  if (!effect) return nullptr;
  AEHandle* handle = FindOrMake(Key{effect->ID(), kObject, -1},
                                [&] { return std::make_shared<EffectInstanceHandle>(owner_, project, effect); });
  return handle->Kind() == kAEHandleEffectInstance ? static_cast<EffectInstanceHandle*>(handle) : nullptr;
}

AEHandle* AEHandleManager::AssetHandleFor(const ProjectRef& project,
                                          const std::shared_ptr<project::AbstractAsset>& asset) {
  if (!asset) return nullptr;
  // A composition asset is built as a CompHandle, so CompHandleFor and AssetHandleFor agree on one
  // handle for the same ID in either order.
  AEHandle* handle = FindOrMake(Key{asset->ID(), kObject, -1}, [&]() -> std::shared_ptr<AEHandle> {
    if (auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset))
      return std::make_shared<CompHandle>(owner_, project, composition);
    return std::make_shared<AssetHandle>(owner_, project, asset);
  });
  const int32_t kind = handle->Kind();
  return kind == kAEHandleAsset || kind == kAEHandleComp ? handle : nullptr;
}

MaskHandle* AEHandleManager::MaskHandleFor(const ProjectRef& project,
                                           const std::shared_ptr<project::AbstractLayer>& layer,
                                           const std::shared_ptr<project::Mask>& mask) {
  if (!layer || !mask) return nullptr;
  AEHandle* handle = FindOrMake(Key{mask->ID(), kObject, -1},
                                [&] { return std::make_shared<MaskHandle>(owner_, project, layer, mask); });
  return handle->Kind() == kAEHandleMask ? static_cast<MaskHandle*>(handle) : nullptr;
}

MaskOutlineHandle* AEHandleManager::MaskOutlineHandleFor(const ProjectRef& project,
                                                         const std::shared_ptr<project::AbstractLayer>& layer,
                                                         const std::shared_ptr<project::Mask>& mask,
                                                         const A_Time& time) {
  int32_t ms = 0;
  if (!layer || !mask || !TimeToMilliseconds(time, ms)) return nullptr;
  // Times are keyed by whole milliseconds, so two A_Times within the same millisecond share one
  // handle, which keeps the time of the first request.
  AEHandle* handle = FindOrMake(Key{mask->ID(), kMaskOutline, ms}, [&] {
    return std::make_shared<MaskOutlineHandle>(owner_, project, layer, mask, time);
  });
  // No kind check is needed here: only this factory writes keys in kMaskOutline space.
  return static_cast<MaskOutlineHandle*>(handle);
}

TextOutlinesHandle* AEHandleManager::TextOutlinesHandleFor(const ProjectRef& project,
                                                           const std::shared_ptr<project::TextLayer>& layer,
                                                           const A_Time& time) {
  int32_t ms = 0;
  if (!layer || !TimeToMilliseconds(time, ms)) return nullptr;
  // Built while the key is held, so a second thread asking for the same
  // outlines never sees them half made.
  AEHandle* handle = FindOrMake(Key{layer->ID(), kTextOutlines, ms}, [&] {
    auto made = std::make_shared<TextOutlinesHandle>(owner_, project, layer, time);
    BuildTextOutlines(*made, *layer, ms);
    return made;
  });
  // Only this factory writes keys in kTextOutlines space, so the cast always matches the stored
  // kind.
  return static_cast<TextOutlinesHandle*>(handle);
}

}  // namespace kavo::pendrel
