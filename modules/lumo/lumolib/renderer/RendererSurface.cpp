/*
 * Helpers that keep texture unit 0 and the surface's active canvas in step around draws. One
 * returns the surface only when the surface and shader state both exist; the other two unbind or
 * rebind the active canvas texture, if there is one.
 */
#include "modules/lumo/lumolib/renderer/RendererSurface.h"

#include <GL/glew.h>

#include <stdexcept>

#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {

CanvasSurface& SurfaceWithGLMembers(Renderer& renderer) {
  if (!renderer.Surface() || !renderer.ShaderStateRef()) throw std::logic_error("The renderer has no GL members");
  return *renderer.Surface();
}

void UnbindActiveCanvas(CanvasSurface& surface) {
  // Unit 0 is selected first, so the unbind acts on unit 0 whichever unit was active.
  glActiveTexture(GL_TEXTURE0);
  if (surface.ActiveCanvas()) surface.ActiveCanvas()->UnbindTexture();
}

void RebindActiveCanvas(CanvasSurface& surface) {
  glActiveTexture(GL_TEXTURE0);
  if (surface.ActiveCanvas()) surface.ActiveCanvas()->BindTexture();
}

}  // namespace kavo::lumo::lib
