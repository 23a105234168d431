#pragma once
// The application's draw of one composition frame on its own: the
// composition material as the only layer of a flat scene.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

class AbstractMaterial;
class Canvas;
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

// The same frame for a caller that only reads it out (an export). When the
// last draw would only copy the material's picture into the surface (its
// layer quad is its own rectangle), that draw is left out and `picture` is
// the canvas the layer texture render drew, its bottom row first in memory
// (`topRowFirst` false); otherwise the frame is drawn as above and `picture`
// is the surface's current canvas (`topRowFirst` true). `picture` is empty
// unless 0 is returned; it holds the frame until the renderer draws again.
int32_t RenderCompositionPicture(const std::shared_ptr<CompositionLayerMaterial>& material, Renderer& renderer,
                                 int32_t quality, std::shared_ptr<Canvas>& picture, bool& topRowFirst);

}  // namespace kavo::lumo::lib
