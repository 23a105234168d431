#include "engine/adapters/PluginAdapter.h"

#include <GL/glew.h>

#include <cstring>
#include <exception>
#include <string>
#include <type_traits>

#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoAPI.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/AbstractPluginAudio.h"
#include "siblings/project/plugins/AbstractPluginAudioTransition.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

template <class I>
PluginAdapter<I>::PluginAdapter(const std::shared_ptr<PluginFile>& file) : file_(file) {}

template <class I>
PluginAdapter<I>::~PluginAdapter() = default;

template <class I>
const zytl::ZyID& PluginAdapter<I>::ID() const {
  return file_->ID();
}
template <class I>
const std::string& PluginAdapter<I>::ReverseDomainName() const {
  return file_->ReverseDomainName();
}
template <class I>
typename PluginAdapter<I>::PluginType PluginAdapter<I>::Type() const {
  return file_->Type();
}
template <class I>
const std::wstring& PluginAdapter<I>::Path() const {
  return file_->Path();
}
template <class I>
std::wstring PluginAdapter<I>::Name() const {
  return file_->Name();
}
template <class I>
std::wstring PluginAdapter<I>::Keywords() const {
  return file_->Keywords();
}
template <class I>
std::wstring PluginAdapter<I>::Author() const {
  return file_->Author();
}
template <class I>
std::wstring PluginAdapter<I>::Copyright() const {
  return file_->Copyright();
}
template <class I>
std::wstring PluginAdapter<I>::CategoryPath() const {
  return file_->CategoryPath();
}
template <class I>
const typename PluginAdapter<I>::VersionInfo& PluginAdapter<I>::Version() const {
  return file_->Version();
}
template <class I>
int PluginAdapter<I>::RequiredFeatures() const {
  return file_->RequiredFeatures();
}

// The file builds its set and tree on first use; where the application shows
// the plug-in makes no difference to a native plug-in.
template <class I>
const std::shared_ptr<project::PropertyManager>& PluginAdapter<I>::Properties(PluginLocation) const {
  return file_->Properties();
}
template <class I>
const std::shared_ptr<project::PropertyManager>& PluginAdapter<I>::GlobalProperties() const {
  return file_->GlobalPluginProperties();
}
template <class I>
const typename PluginAdapter<I>::UINodePtr& PluginAdapter<I>::UI(PluginLocation) const {
  return file_->UI();
}

template <class I>
void PluginAdapter<I>::SetupInstance(Instance* instance) {
  file_->SetupInstance(instance);
}

template <class I>
void PluginAdapter<I>::ShutdownInstance(Instance* instance) {
  try {
    file_->ShutdownInstance(instance);
  } catch (const std::exception& e) {
    LogSwallowed("ShutdownInstance", &e);
  } catch (...) {
    LogSwallowed("ShutdownInstance", nullptr);
  }
}

template <class I>
void PluginAdapter<I>::ShutdownInstanceInBackupContext(Instance* instance) {
  // Restores the caller's context on every way out, swallowing failures.
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  try {
    kavo::pendrel::PluginManager* manager = file_->GetPluginManager();
    if (std::shared_ptr<OFX::OpenGLContext> backup = manager ? manager->GetLumoBackupContext(false) : nullptr)
      backup->MakeCurrent();
  } catch (...) {
    // The plug-in is told in whatever context is current.
  }
  PluginAdapter<I>::ShutdownInstance(instance);
}

template <class I>
void PluginAdapter<I>::LogSwallowed(const char* call, const std::exception* e) const {
  kavo::pendrel::PluginManager* manager = file_->GetPluginManager();
  if (!manager) return;
  try {
    const std::wstring what = e ? platform::Utf8ToWide(e->what()) : std::wstring(L"unknown exception");
    manager->LogErrorValue(platform::Utf8ToWide(call) + L" failed for plugin: ", file_->Path());
    manager->LogErrorValue(L"  due to exception: ", what);
  } catch (...) {
    // Logging must not become the failure it reports.
  }
}

template <class I>
void PluginAdapter<I>::SyncData(Instance* instance) const {
  file_->SyncData(instance);
}
template <class I>
void PluginAdapter<I>::SerializeInstanceData(Instance* instance, project::XmlDocument& document,
                                             project::XmlNode& node) const {
  file_->SerializeInstanceData(instance, document, node);
}
template <class I>
void PluginAdapter<I>::DeserializeInstanceData(Instance* instance, unsigned char* bytes, int size) {
  file_->DeserializeInstanceData(instance, bytes, size);
}
template <class I>
void PluginAdapter<I>::NotifyInstanceRestored(Instance* instance, const VersionInfo& savedBy) const {
  file_->NotifyInstanceRestored(instance, savedBy);
}

// Property-change, background, parent and custom user-interface calls need
// the instance's place in its timeline, which the adapters do not work out
// yet: until they do, nothing reaches the plug-in and the answers say so.
template <class I>
void PluginAdapter<I>::BeginNotifyPropertyChanged(Instance*, project::ChangeReason, bool) {}
template <class I>
void PluginAdapter<I>::NotifyPropertyChanged(Instance*, const char*, project::ChangeReason, bool) {}
template <class I>
void PluginAdapter<I>::EndNotifyPropertyChanged(Instance*, project::ChangeReason, bool) {}
template <class I>
void PluginAdapter<I>::NotifyBackgroundProcess(Instance*) {}

// The plug-in hears of a new carrier as a change of "Effect_Parent_Layer".
// The visual kinds only; a 2D effect is told at frame 0, behaviours and
// geometry at frame -1. Exceptions reach the caller.
template <class I>
void PluginAdapter<I>::NotifySetParent(Instance* instance) {
  constexpr bool is2D = std::is_same_v<I, project::AbstractPlugin2D>;
  if constexpr (is2D || std::is_same_v<I, project::AbstractPluginBehavior> ||
                std::is_same_v<I, project::AbstractPluginGeometry>) {
    kavo::lumo::lib::Renderer* renderer = nullptr;
    std::string parentID;
    tagKavoRenderContext2D rc;
    std::memset(&rc, 0, sizeof rc);
    rc.renderer = &renderer;
    if (auto* effect = dynamic_cast<project::EffectInstance*>(instance)) {
      parentID = effect->ParentID().ToString();
      rc.parentID = parentID.c_str();
    }
    file_->NotifyPropertyChanged(instance, "Effect_Parent_Layer", project::ChangeReason(0), RenderContext2D, &rc, 0,
                                 is2D ? 0 : -1, false, nullptr, PluginFile::LayerChain());
  }
}

template <class I>
bool PluginAdapter<I>::InitializePlugin(bool) {
  return true;
}
template <class I>
project::AbstractPluginManager* PluginAdapter<I>::PluginManager() const {
  return file_->GetPluginManager();
}
template <class I>
bool PluginAdapter<I>::IsOFX() const {
  return false;
}
template <class I>
bool PluginAdapter<I>::IsAE() const {
  return false;
}

// Audio effects, audio transitions and behaviours have no position to scale.
template <class I>
bool PluginAdapter<I>::RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                                               const zytl::matl::ZyPoint<2, float>&, bool) {
  return true;
}

template <class I>
void PluginAdapter<I>::CustomUISetup(Instance*, const char*) {}
template <class I>
void PluginAdapter<I>::CustomUIShutdown(Instance*, const char*) {}
template <class I>
void PluginAdapter<I>::CustomUIRender(Instance*, const char*, int, int, int, double, double, double, double, double,
                                      double, bool) {}
template <class I>
bool PluginAdapter<I>::CustomUIMouseEvent(Instance*, const char*, int, MouseEventType, int, int, double, double, double,
                                          int, int, double, int, int, int, int, float*, CursorShape*) {
  return false;
}
template <class I>
bool PluginAdapter<I>::CustomUIKeyEvent(Instance*, const char*, int, KeyEventType, int, std::string) {
  return false;
}
template <class I>
bool PluginAdapter<I>::CustomUIGainFocus(Instance*, const char*, int) {
  return false;
}
template <class I>
bool PluginAdapter<I>::CustomUILoseFocus(Instance*, const char*, int) {
  return false;
}
template <class I>
bool PluginAdapter<I>::CustomUIHasContextMenu(Instance*, int) {
  return false;
}
template <class I>
bool PluginAdapter<I>::CustomUIContextMenu(Instance*, int) {
  return false;
}

template <class I>
typename PluginAdapter<I>::UINodePtr PluginAdapter<I>::CurrentUINode() const {
  return file_->CurrentUINode();
}
template <class I>
void PluginAdapter<I>::SetCurrentUINode(const UINodePtr& node) {
  file_->SetCurrentUINode(node);
}

template class PluginAdapter<project::AbstractPlugin2D>;
template class PluginAdapter<project::AbstractPluginAudio>;
template class PluginAdapter<project::AbstractPluginVideoTransition>;
template class PluginAdapter<project::AbstractPluginAudioTransition>;
template class PluginAdapter<project::AbstractPluginGeometry>;
template class PluginAdapter<project::AbstractPluginBehavior>;

}  // namespace kavo::pendrel
