#pragma once
// The GL state the host relies on around a call into plug-in code: taken
// when the guard begins and put back when it ends, with the errors the
// plug-in left drained (one line on standard output when there were any).
#include "foundation/context/PluginGLShadow.h"

namespace kavo::pendrel::OFX {

class PluginGLState {
 public:
  // Needs a current context; `what` names the call in the diagnostic line.
  explicit PluginGLState(const char* what);
  // The same, with the current context's shadow (see PluginGLShadow).
  PluginGLState(const char* what, PluginGLShadow* shadow);
  ~PluginGLState();
  PluginGLState(const PluginGLState&) = delete;
  PluginGLState& operator=(const PluginGLState&) = delete;

  // Drains the pending errors; how many there were (bounded).
  static int DrainErrors();
  // The state of the current context, asked of GL.
  static PluginGLValues Read();

 private:
  const char* what_;
  PluginGLShadow* shadow_ = nullptr;
  PluginGLValues saved_;
};

}  // namespace kavo::pendrel::OFX
