#pragma once
// The renderer's own GL context as the application made it. Either handle
// may be null (a renderer without a context of its own).
#include "platform/gl/EglContext.h"

namespace kavo::lumo::lib {

struct RendererGLContext {
  kavo::platform::EglDisplayHandle deviceContext = nullptr;
  kavo::platform::EglContextHandle glContext = nullptr;
};

}  // namespace kavo::lumo::lib
