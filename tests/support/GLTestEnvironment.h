#pragma once
// Every test program gets one headless GL context, current on the main
// thread for the whole run (the application owns its context; tests play the
// application).
#include "platform/gl/EglContext.h"

namespace pendrel::test {

// The context the environment made current on the main thread.
const kavo::platform::GLContextHandles& MainGLContext();

}  // namespace pendrel::test
