#pragma once
// The renderer textures reserved for one plug-in call. Released when the
// call's host record goes, so that a call gives back exactly what it was
// lent and never what a concurrent render on the same renderer reserved.
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace kavo::lumo::lib {
class ResourceManager;
}

namespace kavo::pendrel {

class RendererReservations {
 public:
  RendererReservations() = default;
  // Releases what is still recorded.
  ~RendererReservations();
  RendererReservations(const RendererReservations&) = delete;
  RendererReservations& operator=(const RendererReservations&) = delete;

  // A name reserved with `manager` during the call.
  void Add(const std::shared_ptr<lumo::lib::ResourceManager>& manager, uint32_t name);
  // Forgets a name the plug-in released itself.
  void Forget(const lumo::lib::ResourceManager* manager, uint32_t name);
  // Releases every recorded name with its manager; never throws.
  void ReleaseAll() noexcept;
  size_t Count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::shared_ptr<lumo::lib::ResourceManager>, uint32_t>> entries_;
};

}  // namespace kavo::pendrel
