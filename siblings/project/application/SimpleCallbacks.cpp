#include "siblings/project/application/SimpleCallbacks.h"

#include <stdexcept>

#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::project {

namespace {

std::shared_ptr<PropertyManager> PropertiesOf(AbstractPluginInstance* instance) {
  return instance ? instance->Properties() : nullptr;
}

}  // namespace

void SimpleCallbacks::Log(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

std::vector<std::string> SimpleCallbacks::Calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

int SimpleCallbacks::PluginsLoadedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pluginsLoaded_;
}

void SimpleCallbacks::SetProject(std::shared_ptr<Project> project) {
  std::lock_guard<std::mutex> lock(mutex_);
  project_ = std::move(project);
}

std::shared_ptr<Project> SimpleCallbacks::ProjectFor(AbstractPluginInstance* instance) const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (project_) return project_;
  }
  AbstractPluginManager* manager = instance ? instance->PluginManager() : nullptr;
  return manager ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
}

std::shared_ptr<PropertyManager> SimpleCallbacks::ObjectProperties(AbstractPluginInstance* instance,
                                                                   const zytl::ZyID& id) const {
  if (instance && (id.IsNull() || id == instance->ID())) return instance->Properties();
  if (const auto project = ProjectFor(instance)) {
    for (const auto& asset : project->Assets().Assets())
      if (const auto composition = std::dynamic_pointer_cast<CompositionAsset>(asset))
        if (const auto layer = composition->FindLayerByID(id)) return layer->Properties();
    if (const auto sequence = project->Sequence()) {
      if (const auto clip = sequence->FindVisualObjectByID(id)) return clip->Properties();
      if (const auto clip = sequence->FindAudioObjectByID(id)) return clip->Properties();
    }
  }
  throw std::invalid_argument("No object " + id.ToString() + " to set a property of");
}

void SimpleCallbacks::SetContextMenuAnswer(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  contextMenuAnswer_ = index;
}

void SimpleCallbacks::SetPluginsLoadedHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadedHook_ = std::move(hook);
}

uint8_t SimpleCallbacks::PropertyState(AbstractPluginInstance* instance, const std::string& name) {
  Log("PropertyState(" + name + ")");
  if (auto* own = dynamic_cast<PluginInstance*>(instance)) return own->PropertyState(name);
  return 1;
}

void SimpleCallbacks::SetPropertyState(AbstractPluginInstance* instance, const std::string& name, uint8_t shown) {
  Log("SetPropertyState(" + name + ", " + std::to_string(shown) + ")");
  if (instance) instance->SetPropertyState(name, shown);
}

void SimpleCallbacks::SetHistogramViewMode(AbstractPluginInstance*, const std::string& name, int mode) {
  Log("SetHistogramViewMode(" + name + ", " + std::to_string(mode) + ")");
}

void SimpleCallbacks::RedrawCustomUI(AbstractPluginInstance*, const std::string& controlName) {
  Log("RedrawCustomUI(" + controlName + ")");
}

void SimpleCallbacks::BeginTransaction(AbstractPluginInstance*, const std::string& utf8Name) {
  Log("BeginTransaction(" + utf8Name + ")");
}

void SimpleCallbacks::EndTransaction(AbstractPluginInstance*) { Log("EndTransaction()"); }

void SimpleCallbacks::SetPropertyValue(AbstractPluginInstance* instance, const zytl::ZyID& objectID,
                                       const std::string& name, int time, const PropertyValue& value, bool makeKey,
                                       bool bit3) {
  Log("SetPropertyValue(" + objectID.ToString() + ", " + name + ", " + std::to_string(time) + ", " +
      (makeKey ? "key" : "nokey") + ", " + (bit3 ? "1" : "0") + ")");
  const auto properties = ObjectProperties(instance, objectID);
  if (makeKey || !properties->IsStatic(name)) {
    properties->KeyFrames(name)->Set(time, value);
  } else {
    properties->SetStaticValue(name, value);
  }
}

void SimpleCallbacks::SetKeyFrameTemporalInterpolationType(AbstractPluginInstance* instance,
                                                           const std::string& name, int time,
                                                           KavoKeyFrameTemporalType type) {
  Log("SetKeyFrameTemporalInterpolationType(" + name + ", " + std::to_string(time) + ", " + std::to_string(type) +
      ")");
  if (const auto properties = PropertiesOf(instance))
    if (const auto keys = properties->KeyFrames(name))
      if (const auto key = keys->Get(time)) key->SetTemporalType(type);
}

void SimpleCallbacks::DeleteKeyFrame(AbstractPluginInstance* instance, const std::string& name, int time) {
  Log("DeleteKeyFrame(" + name + ", " + std::to_string(time) + ")");
  if (const auto properties = PropertiesOf(instance))
    if (const auto keys = properties->KeyFrames(name)) keys->Remove(time);
}

void SimpleCallbacks::DeleteAllKeyFrames(AbstractPluginInstance* instance, const std::string& name) {
  Log("DeleteAllKeyFrames(" + name + ")");
  if (const auto properties = PropertiesOf(instance))
    if (const auto keys = properties->KeyFrames(name)) keys->Clear();
}

void SimpleCallbacks::CopyKeyFrame(AbstractPluginInstance* instance, const std::string& sourceName, int sourceTime,
                                   const std::string& targetName, int targetTime) {
  Log("CopyKeyFrame(" + sourceName + ", " + std::to_string(sourceTime) + ", " + targetName + ", " +
      std::to_string(targetTime) + ")");
  const auto properties = PropertiesOf(instance);
  if (!properties) return;
  const auto source = properties->KeyFrames(sourceName);
  const auto target = properties->KeyFrames(targetName);
  if (!source || !target) return;
  if (const auto key = source->Get(sourceTime)) target->Set(targetTime, key->Value());
}

void SimpleCallbacks::RedrawAllCustomUI(AbstractPluginInstance*) { Log("RedrawAllCustomUI()"); }

int SimpleCallbacks::ContextMenu(const std::string& utf8Items) {
  Log("ContextMenu(" + utf8Items + ")");
  std::lock_guard<std::mutex> lock(mutex_);
  return contextMenuAnswer_;
}

void SimpleCallbacks::AddLayerToComposition(AbstractPluginInstance*, const std::shared_ptr<CompositionAsset>& composition,
                                            const std::shared_ptr<AbstractLayer>& layer) {
  Log("AddLayerToComposition(" + (layer ? layer->ID().ToString() : std::string("null")) + ")");
  if (!composition || !layer) throw std::invalid_argument("AddLayerToComposition needs a composition and a layer");
  if (!composition->AddLayer(layer))
    throw std::invalid_argument("The composition refused layer " + layer->ID().ToString());
}

void SimpleCallbacks::SetCTI(AbstractPluginInstance*, int frame) { Log("SetCTI(" + std::to_string(frame) + ")"); }

void SimpleCallbacks::RequestBackgroundProcess(std::shared_ptr<EffectInstance>, int value) {
  Log("RequestBackgroundProcess(" + std::to_string(value) + ")");
}

void SimpleCallbacks::PluginsLoaded() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pluginsLoaded_;
    calls_.push_back("PluginsLoaded()");
    hook = loadedHook_;
  }
  if (hook) hook();
}

}  // namespace kavo::project
