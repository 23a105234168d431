#include "engine/adapters/PluginAE2DEffect.h"

#include <QIcon>
#include <cstdio>
#include <exception>

#include "ae/host/AEManagerServices.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {
namespace {

// The parameter set-up runs plug-in code: nothing of it may reach the
// application. A failed set-up leaves the empty objects of construction.
void SetUp(AEPluginFile& file) {
  try {
    file.EnsurePluginSetup();
  } catch (const std::exception& e) {
    std::fprintf(stdout, "Plugin exception: %s: %s\n", file.ReverseDomainName().c_str(), e.what());
    std::fflush(stdout);
  } catch (...) {
    std::fprintf(stdout, "Plugin exception: %s\n", file.ReverseDomainName().c_str());
    std::fflush(stdout);
  }
}

}  // namespace

std::shared_ptr<PluginAE2DEffect> PluginAE2DEffect::Create(const std::shared_ptr<AEPluginFile>& file) {
  return std::shared_ptr<PluginAE2DEffect>(new PluginAE2DEffect(file));
}

PluginAE2DEffect::PluginAE2DEffect(const std::shared_ptr<AEPluginFile>& file) : file_(file) {}

PluginAE2DEffect::~PluginAE2DEffect() = default;

const zytl::ZyID& PluginAE2DEffect::ID() const { return file_->ID(); }
const std::string& PluginAE2DEffect::ReverseDomainName() const { return file_->ReverseDomainName(); }
PluginAE2DEffect::PluginType PluginAE2DEffect::Type() const { return file_->Type(); }
const std::wstring& PluginAE2DEffect::Path() const { return file_->Path(); }
std::wstring PluginAE2DEffect::Name() const { return file_->Name(); }
std::wstring PluginAE2DEffect::Keywords() const { return file_->Keywords(); }
std::wstring PluginAE2DEffect::Author() const { return file_->Author(); }
std::wstring PluginAE2DEffect::Copyright() const { return file_->Copyright(); }
std::wstring PluginAE2DEffect::CategoryPath() const { return file_->CategoryPath(); }
const PluginAE2DEffect::VersionInfo& PluginAE2DEffect::Version() const { return file_->Version(); }
int PluginAE2DEffect::RequiredFeatures() const { return file_->RequiredFeatures(); }

const std::shared_ptr<project::PropertyManager>& PluginAE2DEffect::Properties(PluginLocation) const {
  SetUp(*file_);
  return file_->Properties();
}

const std::shared_ptr<project::PropertyManager>& PluginAE2DEffect::GlobalProperties() const {
  SetUp(*file_);
  return file_->GlobalPluginProperties();
}

const std::shared_ptr<project::AbstractPluginUITreeNode>& PluginAE2DEffect::UI(PluginLocation) const {
  SetUp(*file_);
  return file_->UI();
}

project::AbstractPluginManager* PluginAE2DEffect::PluginManager() const {
  AEManagerServices* manager = file_->GetPluginManager();
  return manager != nullptr ? manager->ProjectPluginManager() : nullptr;
}

std::string PluginAE2DEffect::OptionsButtonName() {
  // The plug-in names its button during its set-up.
  SetUp(*file_);
  return file_->OptionsButtonName();
}

PluginAE2DEffect::OverlayMode PluginAE2DEffect::ViewerOverlayMode(Instance*) {
  return (RequiredFeatures() & 0x40) != 0 ? OverlayCustom : OverlayNone;
}

const QIcon* PluginAE2DEffect::Icon() {
  const QIcon& icon = file_->Icon();
  return icon.isNull() ? nullptr : &icon;
}

std::shared_ptr<project::AbstractPluginUITreeNode> PluginAE2DEffect::CurrentUINode() const {
  return file_->CurrentUINode();
}

void PluginAE2DEffect::SetCurrentUINode(const std::shared_ptr<project::AbstractPluginUITreeNode>& node) {
  file_->SetCurrentUINode(node);
}

// --- not served yet: instances, changes, custom interface and renders ------
// Each answers its neutral value (nothing done, false) or a failure code; no
// instance is made, so none of these reaches the plug-in.

void PluginAE2DEffect::SetupInstance(Instance*) {}
void PluginAE2DEffect::ShutdownInstance(Instance*) {}
void PluginAE2DEffect::SerializeInstanceData(Instance*, project::XmlDocument&, project::XmlNode&) const {}
void PluginAE2DEffect::DeserializeInstanceData(Instance*, unsigned char*, int) {}
void PluginAE2DEffect::BeginNotifyPropertyChanged(Instance*, project::ChangeReason, bool) {}
void PluginAE2DEffect::NotifyPropertyChanged(Instance*, const char*, project::ChangeReason, bool) {}
void PluginAE2DEffect::EndNotifyPropertyChanged(Instance*, project::ChangeReason, bool) {}
void PluginAE2DEffect::NotifySetParent(Instance*) {}
bool PluginAE2DEffect::RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&,
                                               const zytl::matl::ZyPoint<2, float>&, bool) {
  return false;
}
bool PluginAE2DEffect::About(bool) { return false; }
void PluginAE2DEffect::Options(Instance*) {}
void PluginAE2DEffect::CustomUISetup(Instance*, const char*) {}
void PluginAE2DEffect::CustomUIShutdown(Instance*, const char*) {}
void PluginAE2DEffect::CustomUIRender(Instance*, const char*, int, int, int, double, double, double, double, double,
                                      double, bool) {}
bool PluginAE2DEffect::CustomUIMouseEvent(Instance*, const char*, int, MouseEventType, int, int, double, double,
                                          double, int, int, double, int, int, int, int, float*, CursorShape*) {
  return false;
}
bool PluginAE2DEffect::CustomUIKeyEvent(Instance*, const char*, int, KeyEventType, int, std::string) { return false; }
bool PluginAE2DEffect::CustomUIGainFocus(Instance*, const char*, int) { return false; }
bool PluginAE2DEffect::CustomUILoseFocus(Instance*, const char*, int) { return false; }

int PluginAE2DEffect::GetRenderGrowth(project::EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*,
                                      tagKavoTexture&, int, int, float, float, bool, float*, int, int, int, int, int,
                                      int*, int*, int*, int*) {
  return KavoErrorNotAvailable;
}

int PluginAE2DEffect::Render(project::EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int,
                             tagKavoTexture&, tagKavoTexture&, int, int, float, int, float, bool, float*, float*,
                             float*, float*, float*, int, int, int, int, int, int, int, int, int) {
  return KavoErrorNotAvailable;
}

}  // namespace kavo::pendrel
