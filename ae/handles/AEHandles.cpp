// The AEGP handles and the process-wide set of live ones.
#include "ae/handles/AEHandles.h"

#include <mutex>
#include <unordered_set>

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

// Handles of calls on every thread come and go here.
struct LiveAEHandleSet {
  // Taken by every constructor, destructor and lookup, whichever thread runs them.
  std::mutex mutex;
  // Addresses as seen by the AEHandle base constructor; lookups compare raw addresses and never
  // read through them.
  std::unordered_set<const void*> handles;
};

LiveAEHandleSet& LiveAEHandleRegistry() {
  // Never destroyed: handles may die during static destruction.
  static LiveAEHandleSet* registry = new LiveAEHandleSet;
  return *registry;
}

template <class T>
zytl::ZyID HandleObjectID(const std::weak_ptr<T>& object) {
  const std::shared_ptr<T> locked = object.lock();
  return locked ? locked->ID() : zytl::ZyID();
}

}  // namespace

// Registering in the base constructor makes every derived handle live before its own members
// exist, and it stays live until this base destructor runs after theirs.
AEHandle::AEHandle(PFProg* owner, std::weak_ptr<project::Project> project) : owner(owner), project(std::move(project)) {
  LiveAEHandleSet& registry = LiveAEHandleRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.handles.insert(this);
}

AEHandle::~AEHandle() {
  LiveAEHandleSet& registry = LiveAEHandleRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.handles.erase(this);
}

// Only a set lookup uses the pointer, so a stale or foreign address returns null without ever
// being read.
AEHandle* AEHandle::Live(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  LiveAEHandleSet& registry = LiveAEHandleRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (registry.handles.count(pointer) == 0) return nullptr;
  // Only addresses of AEHandle objects are ever registered.
  return static_cast<AEHandle*>(const_cast<void*>(pointer));
}

int32_t AEHandle::KindOf(const void* pointer) {
  const AEHandle* handle = Live(pointer);
  return handle != nullptr ? handle->Kind() : kAEHandleNone;
}

size_t AEHandle::LiveCount() {
  LiveAEHandleSet& registry = LiveAEHandleRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.handles.size();
}

// Each of these yields the null ZyID once the weak object has expired; mask, outline and path
// handles inherit the layer's ID through LayerHandle.
zytl::ZyID LayerHandle::ObjectID() const { return HandleObjectID(layer); }
zytl::ZyID CompHandle::ObjectID() const { return HandleObjectID(composition); }
zytl::ZyID EffectInstanceHandle::ObjectID() const { return HandleObjectID(effect); }
zytl::ZyID AssetHandle::ObjectID() const { return HandleObjectID(asset); }

}  // namespace kavo::pendrel
