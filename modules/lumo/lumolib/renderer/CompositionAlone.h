#pragma once
// The application's draw of one composition frame on its own: the
// composition material as the only layer of a flat scene.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

class AbstractMaterial;
class CompositionLayerMaterial;
class Renderer;

// The frame ends as the surface's current canvas, upside down (its top row
// first in memory, as pictures are read out), with the surface detached and
// framebuffer 0 bound. 0 done, 1 no picture, 2 cancelled.
// Render thread, the renderer's GL context current.
// The world grid of a composition material's scene follows the settings:
// the grid of the view mode when the world grid is shown, none otherwise.
// Other materials are left alone.
void UpdateWorldGridForMaterial(const std::shared_ptr<AbstractMaterial>& material, Renderer& renderer);

int32_t RenderCompositionMaterialAlone(const std::shared_ptr<CompositionLayerMaterial>& material, Renderer& renderer,
                                       int32_t quality);

}  // namespace kavo::lumo::lib
