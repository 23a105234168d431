#include "ofx/host/PluginContextInstance.h"

#include <algorithm>

#include "ofx/catalogue/PropertyCatalogue.h"
#include "ofx/host/PluginChangeReasonSource.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"

namespace kavo::pendrel::OFX {

// The instance's property set, with the values a new instance starts from;
// the action code refreshes the project values before each action.
struct PluginContextInstance_Impl : PropertyMap {
  PluginContextInstance_Impl() {
    type.SetDirect(Properties::ObjectTypeImageEffectInstance);
    projectSize[0] = 1920;
    projectSize[1] = 1080;
    projectExtent[0] = 1920;
    projectExtent[1] = 1080;
    pixelAspectRatio[0] = 1.0;
    effectDuration[0] = 1000.0;
    frameRate[0] = 25.0;
    AddStringProperty(&type, true);
    AddStringProperty(&context, true);
    AddPointerProperty(&instanceData, false);
    AddDoubleProperty(&projectSize, true);
    AddDoubleProperty(&projectOffset, true);
    AddDoubleProperty(&projectExtent, true);
    AddDoubleProperty(&pixelAspectRatio, true);
    AddDoubleProperty(&effectDuration, true);
    AddIntProperty(&sequentialRender, false);
    AddDoubleProperty(&frameRate, true);
    AddIntProperty(&isInteractive, true);
    AddPointerProperty(&pluginHandle, true);
  }

  Properties::Type type;
  Properties::ImageEffectContext context;
  Properties::InstanceData instanceData;
  Properties::ImageEffectProjectSize projectSize;
  Properties::ImageEffectProjectOffset projectOffset;
  Properties::ImageEffectProjectExtent projectExtent;
  Properties::ImageEffectProjectPAR pixelAspectRatio;
  Properties::ImageEffectInstanceEffectDuration effectDuration;
  Properties::ImageEffectInstanceSequentialRender sequentialRender;
  Properties::ImageEffectFrameRate frameRate;
  Properties::IsInteractive isInteractive;
  Properties::ImageEffectPluginHandle pluginHandle;

  project::AbstractPluginInstance* projectInstance = nullptr;
  project::AbstractPluginManager* manager = nullptr;
  PluginChangeReasonSource* reasons = nullptr;
  ParamSet parameters;

  mutable std::mutex actionsMutex;
  std::vector<std::weak_ptr<PluginActionHelper>> actions;

  mutable std::mutex editCountMutex;
  int interfaceEdits = 0;
  int renderEdits = 0;
};

PluginContextInstance::PluginContextInstance(project::AbstractPluginManager* manager,
                                             PluginChangeReasonSource* reasons,
                                             project::AbstractPluginInstance* projectInstance)
    : impl_(std::make_unique<PluginContextInstance_Impl>()) {
  AddKind(HandleKindImageEffect);
  impl_->manager = manager;
  impl_->reasons = reasons;
  impl_->projectInstance = projectInstance;
}

PluginContextInstance::~PluginContextInstance() = default;

std::shared_ptr<PluginActionHelper> PluginContextInstance::BeginPluginAction(
    project::AbstractPluginInstance* effectInstance, const char* action, double time, bool renderAction) {
  {
    std::lock_guard<std::mutex> lock(impl_->actionsMutex);
    auto& actions = impl_->actions;
    actions.erase(std::remove_if(actions.begin(), actions.end(), [](const auto& a) { return a.expired(); }),
                  actions.end());
  }
  auto helper = std::make_shared<PluginActionHelper>(effectInstance, action, this, time, renderAction);
  std::lock_guard<std::mutex> lock(impl_->actionsMutex);
  impl_->actions.push_back(helper);
  return helper;
}

std::shared_ptr<PluginActionHelper> PluginContextInstance::CurrentPluginAction() const {
  const std::thread::id self = std::this_thread::get_id();
  std::shared_ptr<PluginActionHelper> newestOwn, newestAny;
  std::lock_guard<std::mutex> lock(impl_->actionsMutex);
  for (const auto& weak : impl_->actions) {
    auto action = weak.lock();
    if (!action) continue;
    newestAny = action;
    if (action->thread == self) newestOwn = action;
  }
  return newestOwn ? newestOwn : newestAny;
}

double PluginContextInstance::CurrentActionTime() const {
  auto action = CurrentPluginAction();
  return action ? action->time : 0.0;
}

const char* PluginContextInstance::CurrentActionName() const {
  auto action = CurrentPluginAction();
  return action ? action->action : nullptr;
}

project::AbstractPluginInstance* PluginContextInstance::CurrentEffectInstance() const {
  auto action = CurrentPluginAction();
  if (action && action->effectInstance != nullptr) return action->effectInstance;
  return OnRenderThread() ? nullptr : impl_->projectInstance;
}

PropertyMap& PluginContextInstance::GetPropertySet() { return *impl_; }

ParamSet& PluginContextInstance::GetParamSet() { return impl_->parameters; }

double PluginContextInstance::FrameRate() const { return impl_->frameRate[0]; }

void PluginContextInstance::SetFrameRate(double framesPerSecond) { impl_->frameRate[0] = framesPerSecond; }

int PluginContextInstance::FrameToMs(double time) const {
  const double rate = FrameRate();
  if (rate == 0) return 0;
  return static_cast<int>(time / rate * 1000.0 + 0.5);
}

bool PluginContextInstance::OnRenderThread() const {
  if (impl_->manager == nullptr) return false;
  auto renderManager = impl_->manager->RenderManager();
  return renderManager && renderManager->IsRenderThread();
}

PluginContextInstance::PluginModifyParam_Guard::PluginModifyParam_Guard(PluginContextInstance* instance)
    : instance_(instance), renderSide_(instance != nullptr && instance->OnRenderThread()) {
  if (instance_ == nullptr) return;
  std::lock_guard<std::mutex> lock(instance_->impl_->editCountMutex);
  ++(renderSide_ ? instance_->impl_->renderEdits : instance_->impl_->interfaceEdits);
}

PluginContextInstance::PluginModifyParam_Guard::~PluginModifyParam_Guard() {
  if (instance_ == nullptr) return;
  // The side is decided again, as when the guard was made.
  const bool renderSide = instance_->OnRenderThread();
  std::lock_guard<std::mutex> lock(instance_->impl_->editCountMutex);
  int& count = renderSide ? instance_->impl_->renderEdits : instance_->impl_->interfaceEdits;
  if (count > 0) --count;
}

std::shared_ptr<PluginContextInstance::PluginModifyParam_Guard> PluginContextInstance::MakePluginModifyParamGuard(
    PluginContextInstance* instance) {
  return std::make_shared<PluginModifyParam_Guard>(instance);
}

bool PluginContextInstance::IsPluginModifyingParam() const {
  const bool renderSide = OnRenderThread();
  std::lock_guard<std::mutex> lock(impl_->editCountMutex);
  return (renderSide ? impl_->renderEdits : impl_->interfaceEdits) != 0;
}

int PluginContextInstance::PluginParamEditCount(bool renderSide) const {
  std::lock_guard<std::mutex> lock(impl_->editCountMutex);
  return renderSide ? impl_->renderEdits : impl_->interfaceEdits;
}

project::AbstractPluginManager* PluginContextInstance::GetPluginManager() const { return impl_->manager; }

PluginChangeReasonSource* PluginContextInstance::GetChangeReasonSource() const { return impl_->reasons; }

project::ChangeReason PluginContextInstance::PropertyChangeReason() const {
  return impl_->reasons != nullptr ? impl_->reasons->PropertyChangeReason() : 0;
}

project::AbstractPluginInstance* PluginContextInstance::ProjectInstance() const { return impl_->projectInstance; }

}  // namespace kavo::pendrel::OFX
