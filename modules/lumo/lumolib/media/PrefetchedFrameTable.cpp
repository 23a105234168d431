/*
 * Prefetched frames are kept per asset behind one mutex, so the prefetcher's Add and the render
 * thread's Take and Clear can run on different threads. Take scans an asset's entries in the order
 * they were added and stops at the first one with a matching frame number.
 */
#include "modules/lumo/lumolib/media/PrefetchedFrameTable.h"

#include "foundation/gl/ZyTexture.h"

namespace kavo::lumo::lib {

bool PrefetchedFrameTable::Take(const zytl::ZyID& asset, int32_t frame, CpuFrame& cpuFrame,
                                std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = frames_.find(asset);
  if (it == frames_.end()) return false;
  for (PrefetchedFrame& entry : it->second) {
    if (entry.frame != frame) continue;
    if (entry.kind == PrefetchedFrame_Cpu) {
      cpuFrame = entry.cpuFrame;
    } else if (entry.kind == PrefetchedFrame_Texture && entry.texture) {
      entry.texture->WaitFence();
      texture = entry.texture;
    }
    // A matching entry returns true even when neither output was set, for example a texture entry
    // whose texture is null. Callers must check both outputs.
    return true;
  }
  return false;
}

void PrefetchedFrameTable::Add(const zytl::ZyID& asset, PrefetchedFrame frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_[asset].push_back(std::move(frame));
}

void PrefetchedFrameTable::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  frames_.clear();
}

}  // namespace kavo::lumo::lib
