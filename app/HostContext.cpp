/*
 * Ties a headless GL context to a HostContext's lifetime: construction creates it and makes it
 * current, destruction releases and destroys it.
 */
#include <GL/glew.h>

#include "app/HostContext.h"

namespace pendrel::host {

HostContext::HostContext() : handles_(kavo::platform::CreateAndMakeCurrentHeadless()) {}

HostContext::~HostContext() {
  kavo::platform::ReleaseGLContext();
  kavo::platform::DestroyGLContext(handles_.context);
}

}  // namespace pendrel::host
