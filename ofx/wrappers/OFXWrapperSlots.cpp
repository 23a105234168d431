#include "ofx/wrappers/OFXWrapperSlots.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "ofx/host/PluginChangeReasonSource.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX::wrapperslots {

std::shared_ptr<Plugin> Lock(const OFXWrapperRecord& record) {
  std::shared_ptr<Plugin> plugin = record.plugin.lock();
  if (!plugin) throw std::runtime_error("The OpenFX plug-in is gone");
  return plugin;
}

const std::string& ReverseDomainName(const OFXWrapperRecord& record) { return Lock(record)->Identifier(); }
const std::wstring& Path(const OFXWrapperRecord& record) { return Lock(record)->BundlePath(); }
std::wstring Name(const OFXWrapperRecord& record) { return Lock(record)->DisplayName(); }
std::wstring Keywords(const OFXWrapperRecord& record) { return Lock(record)->Keywords(); }
std::wstring CategoryPath(const OFXWrapperRecord& record) { return Lock(record)->CategoryPath(); }

const project::AbstractPlugin::VersionInfo& Version(const OFXWrapperRecord& record) {
  const std::array<int, 4> numbers = Lock(record)->VersionNumbers();
  record.version = {numbers[0], numbers[1], numbers[2], numbers[3]};
  return record.version;
}

const std::shared_ptr<project::PropertyManager>& GlobalProperties() {
  static const std::shared_ptr<project::PropertyManager> empty = std::make_shared<project::PropertyManager>();
  return empty;
}

bool RescalePositionControls(project::AbstractPluginInstance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) {
  try {
    const std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance);
    if (!ofx) return false;
    ofx->GetParamSet().RescalePositionControls(instance, oldSize, newSize, defaultsOnly);
    return true;
  } catch (const std::exception& e) {
    PrintError("OFX property changed error: ", e);
    return false;
  }
}

bool InitializePlugin(const OFXWrapperRecord& record) { return Lock(record)->LoadAndDescribe(); }

void PrepareForCustomUI(const OFXWrapperRecord& record, const char* errorPrefix) {
  try {
    InitializePlugin(record);
  } catch (const std::exception& e) {
    std::printf("%s%s\n", errorPrefix, e.what());
  }
}

project::AbstractPluginManager* PluginManager(const OFXWrapperRecord& record) {
  const std::shared_ptr<Plugin> plugin = record.plugin.lock();
  if (!plugin || plugin->Package() == nullptr) return nullptr;
  return dynamic_cast<project::AbstractPluginManager*>(plugin->Package()->Manager());
}

std::shared_ptr<PluginContextInstance> InstanceOf(const project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return {};
  return std::dynamic_pointer_cast<PluginContextInstance>(instance->PluginData());
}

std::shared_ptr<PluginContextInstance> SetupInstance(const OFXWrapperRecord& record,
                                                     project::AbstractPluginInstance* instance) {
  if (instance == nullptr) return {};
  return Lock(record)->NewInstance(instance);
}

void ShutdownInstance(project::AbstractPluginInstance* instance) {
  if (instance != nullptr) instance->SetPluginData(nullptr);
}

void SyncData(project::AbstractPluginInstance* instance) {
  if (const std::shared_ptr<PluginContextInstance> ofx = InstanceOf(instance)) ofx->SyncPrivateData(instance);
}

ChangeReasonScope::ChangeReasonScope(PluginContextInstance& ofx, project::ChangeReason reason, bool push)
    : ofx_(ofx), pushed_(push && ofx.GetChangeReasonSource() != nullptr) {
  if (pushed_) ofx_.GetChangeReasonSource()->SetPropertyChangeReason(reason);
}

ChangeReasonScope::~ChangeReasonScope() {
  if (pushed_) ofx_.GetChangeReasonSource()->ResetPropertyChangeReason();
}

void SendInstanceChange(PluginContextInstance& ofx, project::AbstractPluginInstance* instance, const char* name,
                        project::ChangeReason reason, bool renderSide, double time) {
  if (!ofx.BeginInstanceChanged(instance, reason, renderSide)) return;
  ofx.InstanceChanged(instance, reason, name != nullptr ? name : "", time, renderSide);
  ofx.EndInstanceChanged(instance, reason, renderSide);
}

double ChangeTime(project::AbstractPluginInstance* instance) {
  const auto* effect = dynamic_cast<const project::EffectInstance*>(instance);
  project::AbstractPluginManager* manager = instance != nullptr ? instance->PluginManager() : nullptr;
  if (effect == nullptr || manager == nullptr) return 0;
  const std::shared_ptr<project::Project> project = manager->CurrentProjectForEffectInstance(instance);
  if (!project) return 0;
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (sequence && sequence->ID() == effect->ParentTimelineID()) {
    const auto object = sequence->FindVisualObjectByID(effect->ParentID());
    return sequence->CurrentTimeIndicator() - (object ? object->StartFrame() : 0);
  }
  const auto composition =
      project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
  if (!composition) return 0;
  const auto layer = composition->FindLayerByID(effect->ParentID());
  return composition->CurrentTimeIndicator() - (layer ? layer->StartFrame() : 0);
}

void PrintError(const char* prefix, const std::exception& error) {
  std::fprintf(stdout, "%s%s\n", prefix, error.what());
  std::fflush(stdout);
}

}  // namespace kavo::pendrel::OFX::wrapperslots
