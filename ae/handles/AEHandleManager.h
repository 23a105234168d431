#pragma once
// The AEGP handles of one plug-in call: made on demand, one per project
// object (and, for outlines, per time), the same pointer for every request
// of the call, all released when the call's PFProg goes.
//
// A plug-in may call suites from worker threads during its call: the
// factories lock. A factory answers null for a time with scale 0, and when
// the object's ID already stands for a handle of an unrelated kind.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "ae/handles/AEHandles.h"

namespace kavo::project {
class TextLayer;
}

namespace kavo::pendrel {

class AEHandleManager {
 public:
  explicit AEHandleManager(PFProg* owner) : owner_(owner) {}
  AEHandleManager(const AEHandleManager&) = delete;
  AEHandleManager& operator=(const AEHandleManager&) = delete;

  using ProjectRef = std::weak_ptr<project::Project>;

  LayerHandle* LayerHandleFor(const ProjectRef& project, const std::shared_ptr<project::AbstractLayer>& layer);
  CompHandle* CompHandleFor(const ProjectRef& project, const std::shared_ptr<project::CompositionAsset>& composition);
  EffectInstanceHandle* EffectInstanceHandleFor(const ProjectRef& project,
                                                const std::shared_ptr<project::EffectInstance>& effect);
  // A composition is served as its CompHandle, whichever factory asks first.
  AEHandle* AssetHandleFor(const ProjectRef& project, const std::shared_ptr<project::AbstractAsset>& asset);
  MaskHandle* MaskHandleFor(const ProjectRef& project, const std::shared_ptr<project::AbstractLayer>& layer,
                            const std::shared_ptr<project::Mask>& mask);
  MaskOutlineHandle* MaskOutlineHandleFor(const ProjectRef& project,
                                          const std::shared_ptr<project::AbstractLayer>& layer,
                                          const std::shared_ptr<project::Mask>& mask, const A_Time& time);
  // The outlines are computed once, when the handle is made.
  TextOutlinesHandle* TextOutlinesHandleFor(const ProjectRef& project,
                                            const std::shared_ptr<project::TextLayer>& layer, const A_Time& time);

  // Milliseconds of an A_Time (value x 1000 / scale, toward zero, held in
  // 32 bits); false for scale 0.
  static bool TimeToMilliseconds(const A_Time& time, int32_t& ms);

  PFProg* Owner() const { return owner_; }
  size_t Count() const;

 private:
  // Object handles share one key space, one key per object; each kind of
  // time-bound handle has its own, so no time can meet an object's key.
  enum Space : int32_t { kObject = 0, kMaskOutline = 1, kTextOutlines = 2 };
  using Key = std::tuple<zytl::ZyID, int32_t, int32_t>;

  // The handle at `key`, or the one `make` builds stored there.
  template <class Make>
  AEHandle* FindOrMake(const Key& key, Make make);

  mutable std::mutex mutex_;
  std::map<Key, std::shared_ptr<AEHandle>> handles_;
  PFProg* owner_;
};

}  // namespace kavo::pendrel
