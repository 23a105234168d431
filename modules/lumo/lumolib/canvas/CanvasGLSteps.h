#pragma once
// Small checked GL steps shared by the canvas surface's sources.
#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::lumo::lib::canvas_steps {

inline void SelectUnit(GLenum unit) {
  glActiveTexture(unit);
  zytl::gl::GLCheckRuntimeErrors();
}

inline void UnbindTarget(uint32_t target) {
  glBindTexture(target, 0);
  zytl::gl::GLCheckRuntimeErrors();
}

inline void RequireCanvas(const CanvasPtr& canvas) {
  if (!canvas || !canvas->texture) throw std::invalid_argument("CanvasSurface: no canvas given");
}

}  // namespace kavo::lumo::lib::canvas_steps
