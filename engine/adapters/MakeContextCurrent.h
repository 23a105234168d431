#pragma once
// Makes the renderer's own GL context current for a call from the
// application's user interface. Takes no lock: the renderer's context is the
// application's, and it decides who may hold it.
#include "modules/lumo/lumolib/renderer/RendererGLContext.h"
#include "platform/gl/EglContext.h"

namespace kavo::pendrel {

// A null display or context releases the calling thread's context. Otherwise
// up to 30 tries, each followed by a pause of as many milliseconds as tries
// so far (the successful one included). Throws std::runtime_error "Unable to
// set current GL context (CODE)" with the EGL error of the last try.
void MakeContextCurrent(const kavo::lumo::lib::RendererGLContext& record);

// Replaceable so that driver failures and the pauses can be reproduced; null
// restores the platform's. Each returns the previous one.
using RendererMakeCurrentFunction = bool (*)(const kavo::platform::GLContextHandles&);
using RendererSleepFunction = void (*)(int milliseconds);
RendererMakeCurrentFunction SetRendererMakeCurrentFunction(RendererMakeCurrentFunction function);
RendererSleepFunction SetRendererSleepFunction(RendererSleepFunction function);

}  // namespace kavo::pendrel
