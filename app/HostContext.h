#pragma once
// The GL context an application has current while it talks to the engine.
#include "platform/gl/EglContext.h"

namespace pendrel::host {

// Makes a headless context current on the calling thread for its lifetime.
class HostContext {
 public:
  HostContext();
  ~HostContext();
  HostContext(const HostContext&) = delete;
  HostContext& operator=(const HostContext&) = delete;

 private:
  kavo::platform::GLContextHandles handles_;
};

}  // namespace pendrel::host
