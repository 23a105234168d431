#pragma once

namespace kavo::lumo::lib {

class CanvasSurface;
class Renderer;

// The renderer's canvas surface for a draw that needs its GL members (surface
// and shader state); a renderer without them is refused.
CanvasSurface& SurfaceWithGLMembers(Renderer& renderer);

// Texture unit 0 without, and again with, the surface's active canvas: passes
// that render into a canvas must not sample it at the same time.
void UnbindActiveCanvas(CanvasSurface& surface);
void RebindActiveCanvas(CanvasSurface& surface);

}  // namespace kavo::lumo::lib
