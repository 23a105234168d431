// Which plug-in files still point to which manager. The application may keep
// an effect (and so its file) past the manager that made it; the manager then
// detaches its files on its way out, so that nothing reads it once it is gone.
#include <mutex>
#include <unordered_map>

#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginFilePrivate.h"

namespace kavo::pendrel {
namespace {

// One lock for all managers: a file may go on one thread while its manager
// goes on another, and the manager's own members are not safe to lock then.
// Both are never destroyed, so that a file held in a static can still go
// at exit.
std::mutex& LinkMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::unordered_multimap<const PluginManager*, PluginFile*>& Links() {
  static auto* links = new std::unordered_multimap<const PluginManager*, PluginFile*>;
  return *links;
}

}  // namespace

void PluginFile::LinkManager() {
  if (!d_->manager) return;
  std::lock_guard<std::mutex> lock(LinkMutex());
  Links().emplace(d_->manager, this);
}

void PluginFile::UnlinkManager() {
  std::lock_guard<std::mutex> lock(LinkMutex());
  if (!d_->manager) return;
  auto range = Links().equal_range(d_->manager);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == this) {
      Links().erase(it);
      break;
    }
  }
}

void PluginFile::DetachFromManager(const PluginManager* manager) {
  if (!manager) return;
  std::lock_guard<std::mutex> lock(LinkMutex());
  auto range = Links().equal_range(manager);
  for (auto it = range.first; it != range.second; ++it) it->second->d_->manager = nullptr;
  Links().erase(range.first, range.second);
}

}  // namespace kavo::pendrel
