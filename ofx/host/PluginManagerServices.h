#pragma once
// What the OpenFX host asks of the plug-in manager that owns it, beyond the
// project library's plug-in manager interface: the engine's PluginManager
// answers; tests give their own.
#include <memory>

#include "ofx/host/PluginChangeReasonSource.h"

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::project {
class AbstractRenderManager;
}

namespace kavo::pendrel::OFX {

class OFXGlobalHost;
class OpenGLContext;

class PluginManagerServices : public PluginChangeReasonSource {
 public:
  ~PluginManagerServices() override = default;

  // The application's edition code (1000, 1500, 2000, 2500).
  virtual int HostEdition() const = 0;
  // The OpenFX diagnostic flag: plug-in exceptions go to standard output.
  virtual bool IsPluginLoggingEnabled() const = 0;
  // The manager's one global host, alive as long as the manager.
  virtual OFXGlobalHost& GetOFXHost() = 0;
  // Whether a call into an OpenFX plug-in's main entry is running.
  virtual bool IsInOFXPluginEntryPoint() const = 0;
  virtual void SetInOFXPluginEntryPoint(bool inside) = 0;
  // The application's render manager; empty when none is set or it is gone.
  virtual std::shared_ptr<project::AbstractRenderManager> RenderManager() = 0;
  // The renderer when it still exists and either `force` is set or one of
  // the manager's renderer contexts is current on the calling thread.
  virtual lumo::lib::Renderer* GetLumoRenderer(bool force) const = 0;
  // The renderer's own GL context; null when none was handed in.
  virtual std::shared_ptr<OpenGLContext> GetLumoContext() { return nullptr; }
  // One of two contexts sharing with the renderer's, made on first use;
  // null when there is none.
  virtual std::shared_ptr<OpenGLContext> GetLumoBackupContext(bool) { return nullptr; }
};

}  // namespace kavo::pendrel::OFX
