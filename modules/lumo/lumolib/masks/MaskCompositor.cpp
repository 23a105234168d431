#include "modules/lumo/lumolib/masks/MaskCompositor.h"

#include <stdexcept>

namespace kavo::lumo::lib {

void MaskCompositor::Composite(const std::shared_ptr<MaskData>&, std::shared_ptr<zytl::gl::ZyVertexBufferObject>&,
                               const std::shared_ptr<ShaderState>&, CanvasSurface&, int32_t,
                               const std::shared_ptr<ResourcePool>&) {
  throw std::logic_error("MaskCompositor::Composite: mask compositing is not available yet");
}

}  // namespace kavo::lumo::lib
