// Managers, instances and application callbacks as the engine tests make them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {
class EffectInstance;
class PropertyManager;
}  // namespace kavo::project

namespace kavo::pendrel {
class PluginManager;
}

namespace kavo::pendrel::enginetest {

// A manager whose background load has finished; with no folder it finds no plug-ins.
std::shared_ptr<PluginManager> MakeManager(project::AbstractPluginManager::Callbacks* callbacks = nullptr,
                                           int flags = 0, const std::wstring& folder = L"/nonexistent");

// Each of the three IDs comes from its own NewObjectID call; a null manager and null properties
// are passed on as given.
std::shared_ptr<project::EffectInstance> MakeInstance(PluginManager* manager = nullptr,
                                                      std::shared_ptr<project::PropertyManager> properties = nullptr);

// The application's side: answers every request and does nothing with it.
class NullCallbacks : public project::AbstractPluginManager::Callbacks {
 public:
  // Reports state 1 for every property, whatever instance and name are asked about.
  uint8_t PropertyState(project::AbstractPluginInstance*, const std::string&) override { return 1; }
  // This and every other setter below do nothing, so a test driving the manager sees no
  // application-side change.
  void SetPropertyState(project::AbstractPluginInstance*, const std::string&, uint8_t) override {}
  void SetHistogramViewMode(project::AbstractPluginInstance*, const std::string&, int) override {}
  void RedrawCustomUI(project::AbstractPluginInstance*, const std::string&) override {}
  void BeginTransaction(project::AbstractPluginInstance*, const std::string&) override {}
  void EndTransaction(project::AbstractPluginInstance*) override {}
  void SetPropertyValue(project::AbstractPluginInstance*, const zytl::ZyID&, const std::string&, int,
                        const project::PropertyValue&, bool, bool) override {}
  void SetKeyFrameTemporalInterpolationType(project::AbstractPluginInstance*, const std::string&, int,
                                            project::KavoKeyFrameTemporalType) override {}
  void DeleteKeyFrame(project::AbstractPluginInstance*, const std::string&, int) override {}
  void DeleteAllKeyFrames(project::AbstractPluginInstance*, const std::string&) override {}
  void CopyKeyFrame(project::AbstractPluginInstance*, const std::string&, int, const std::string&, int) override {}
  void RedrawAllCustomUI(project::AbstractPluginInstance*) override {}
  // Returns -1 for every menu, whatever its text.
  int ContextMenu(const std::string&) override { return -1; }
  void AddAssetToProject(project::AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                         const std::shared_ptr<project::AbstractAsset>&) override {}
  void AddLayerToComposition(project::AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                             const std::shared_ptr<project::AbstractLayer>&) override {}
  void DeleteLayer(project::AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                   const std::shared_ptr<project::AbstractLayer>&) override {}
  void SetLayerStartFrame(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetLayerEndFrame(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetLayer3D(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, bool) override {}
  void SetLayerParent(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&,
                      const std::shared_ptr<project::AbstractLayer>&) override {}
  void SetLayerVisible(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, bool) override {}
  void RenameLayer(project::AbstractPluginInstance*, const std::shared_ptr<project::AbstractLayer>&, const std::wstring&) override {}
  void MoveLayerToIndex(project::AbstractPluginInstance*, const std::shared_ptr<project::CompositionAsset>&,
                        const std::shared_ptr<project::AbstractLayer>&, int) override {}
  void SetCTI(project::AbstractPluginInstance*, int) override {}
  // Drops the request; RequestCallbacks overrides only this method to keep them.
  void RequestBackgroundProcess(std::shared_ptr<project::EffectInstance>, int) override {}
  void PluginsLoaded() override {}
};

// Keeps the background-processing requests the manager passes on.
class RequestCallbacks : public NullCallbacks {
 public:
  // The shared pointer is dropped on return and only the raw pointer is kept, so the list does not
  // keep an instance alive; after the instance is gone, compare the pointer but never dereference
  // it.
  void RequestBackgroundProcess(std::shared_ptr<project::EffectInstance> instance, int value) override {
    requests.emplace_back(instance.get(), value);
  }

  // Requests in the order they arrived, each as the instance pointer and the value passed with it;
  // repeats are kept as separate entries.
  std::vector<std::pair<project::EffectInstance*, int>> requests;
};

// A value read from a packed record, wherever it stands.
template <class T>
T At(const uint8_t* bytes, size_t offset) {
  T value;
  // memcpy instead of a pointer cast, so an offset not aligned for T works and no aliasing rule is
  // broken; At<uint32_t>(bytes, 3) reads bytes 3 to 6 in host byte order. The caller must make
  // sure offset plus sizeof(T) stays inside the buffer.
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Checks the half-open range [from, to): from 4 to 8 looks at bytes 4, 5, 6 and 7, and from >= to
// checks nothing and yields true.
inline bool AllZero(const uint8_t* bytes, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace kavo::pendrel::enginetest
