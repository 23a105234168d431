#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"

#include <stdexcept>

namespace kavo::lumo::lib {

void RenderEffect3DDepthLayers(const std::shared_ptr<Canvas>&, int32_t, const TriangleListVector&,
                               std::pair<int32_t, int32_t>, const std::shared_ptr<Camera>&,
                               const std::shared_ptr<Camera>&, Renderer&, int32_t, float, const LayerGroupRecords&,
                               RenderLookupTables&, const AbstractMaterial::RenderBufferPtr&, bool,
                               const std::wstring&, const std::shared_ptr<kavo::project::Effect3DLayer>&) {
  throw std::logic_error("Depth layers of 3D effects and models are not available yet");
}

}  // namespace kavo::lumo::lib
