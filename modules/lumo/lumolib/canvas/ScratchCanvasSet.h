#pragma once
// Private canvases and multisample render buffers of the per-layer passes,
// taken from the pool before a pass and let go after it. Counts the bytes it
// holds. Render thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace zytl::gl {
class ZyRenderBuffer;
}

namespace kavo::lumo::lib {

class ResourceManager;

class ScratchCanvasSet {
 public:
  // Two canvases of width x height in `internalFormat` (size policy 0),
  // each sized at `quality`. A pool refusal throws "Could not create a
  // Canvas" and adds nothing.
  void AddCanvases(const std::shared_ptr<ResourceManager>& resources, int32_t width, int32_t height,
                   uint32_t internalFormat, int32_t quality);
  // One render buffer (size policy 0).
  void AddRenderBuffer(const std::shared_ptr<ResourceManager>& resources, uint32_t sampleMode,
                       uint32_t internalFormat, int32_t width, int32_t height);
  // Lets everything go; what no one else holds returns to the pool.
  void Clear();

  int64_t totalBytes = 0;
  std::vector<CanvasPtr> canvases;
  std::vector<std::shared_ptr<zytl::gl::ZyRenderBuffer>> renderBuffers;
};

}  // namespace kavo::lumo::lib
