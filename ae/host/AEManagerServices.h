#pragma once
// What the After Effects-style host asks of the plug-in manager that owns
// its plug-in files, beyond the project library's plug-in manager
// interface: the engine's PluginManager answers; tests give their own.
#include <memory>
#include <string>

#include "foundation/zytl/ZyID.h"

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::project {
class AbstractPlugin;
class AbstractPluginInstance;
class AbstractPluginManager;
}  // namespace kavo::project

namespace kavo::pendrel {

namespace OFX {
class OpenGLContext;
}
class AEPluginFile;

class AEManagerServices {
 public:
  virtual ~AEManagerServices() = default;

  // The same manager as the project library sees it.
  virtual project::AbstractPluginManager* ProjectPluginManager() = 0;
  // The effect instance a call serves, for callbacks that get none; every
  // enter is matched by one exit.
  virtual void EnterAEEffectInstance(project::AbstractPluginInstance* instance) = 0;
  virtual void ExitAEEffectInstance() = 0;
  // The renderer when it still exists and either `force` is set or one of
  // the manager's renderer contexts is current on the calling thread.
  virtual lumo::lib::Renderer* GetLumoRenderer(bool force) const = 0;
  // The renderer's own GL context, or null before a renderer is set.
  virtual std::shared_ptr<OFX::OpenGLContext> GetLumoContext() = 0;
  // The small number plug-ins see for an effect, and back; throw
  // std::out_of_range for an unknown one.
  virtual int GetEffectAEID(const zytl::ZyID& id) const = 0;
  virtual zytl::ZyID GetEffectKVID(int aeID) = 0;
  virtual std::string GetEffectRDN(const zytl::ZyID& id) const = 0;
  // A second GL context sharing the renderer's objects, for work outside
  // a render (the first or the second one); null when there is none.
  virtual std::shared_ptr<OFX::OpenGLContext> GetLumoBackupContext(bool /*second*/) { return nullptr; }
  // The manager's log.
  virtual void LogError(const std::wstring& text, bool endLine = true) = 0;
  virtual void LogInfo(const std::wstring& /*text*/, bool /*endLine*/ = true) {}
  virtual bool IsPluginLoggingEnabled() const = 0;
  // The reason of the property change the calling thread is in (0: the
  // user's own; see the change-reason stack).
  virtual int PropertyChangeReason() { return 0; }
  // The After Effects file behind `plugin` when it is one, else null.
  virtual AEPluginFile* AEFileOf(const project::AbstractPlugin& /*plugin*/) { return nullptr; }
  // The application's window (`PluginManager::Create`, `SetWindowHandle`),
  // or null.
  virtual void* WindowHandle() const { return nullptr; }
};

}  // namespace kavo::pendrel
