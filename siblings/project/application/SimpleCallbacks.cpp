/*
 * Carries out the plug-in manager's callbacks by writing a line per call to a log kept under
 * mutex_ and applying edits straight to the project model. ProjectFor picks the project: the one
 * from SetProject first, else the one the instance's plug-in manager names. ObjectProperties
 * resolves an identifier to a property manager through that project. Layer edits check their
 * arguments through NeedLayer and the composition before changing anything, throwing
 * std::invalid_argument or std::out_of_range. mutex_ guards only the log and the stored settings,
 * so model edits run outside it.
 */
#include "siblings/project/application/SimpleCallbacks.h"

#include <stdexcept>

#include "platform/text/Utf.h"

#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/plugins/PluginInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::project {

namespace {

// A null instance gives null properties, which the keyframe callbacks take as nothing to do.
std::shared_ptr<PropertyManager> PropertiesOf(AbstractPluginInstance* instance) {
  return instance ? instance->Properties() : nullptr;
}

// Most layer edits call this only for its throw; `operation` just names the call in the message,
// as in "SetLayer3D needs a layer".
const AbstractLayer& NeedLayer(const std::shared_ptr<AbstractLayer>& layer, const char* operation) {
  if (!layer) throw std::invalid_argument(std::string(operation) + " needs a layer");
  return *layer;
}

// Log lines are built before any check, so a null layer must still print, as "null".
std::string LayerText(const std::shared_ptr<AbstractLayer>& layer) {
  return layer ? layer->ID().ToString() : std::string("null");
}

// Where `layer` sits in `composition`'s list, or -1.
int PositionIn(const CompositionAsset& composition, const AbstractLayer& layer) {
  // Matches by identifier, not by pointer, so the first layer with the same ID counts.
  const auto layers = composition.Layers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i]->ID() == layer.ID()) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Each callback logs before it validates, so a call that throws is still in the log.
void SimpleCallbacks::Log(std::string call) {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(call));
}

// Returns a copy taken under the lock, so the caller can read it while callbacks keep logging.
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

// The lock covers only reading project_ and is released before the manager is asked, so the
// manager's lookup never runs with mutex_ held; the result is null when neither gives a project.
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
  // The instance answers for a null ID or its own. After that the project is searched in order:
  // compositions' layers first (the first composition with a match wins), then visual clips, then
  // audio clips.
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
  // Also reached when the instance does not match and no project is found.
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

// Only a PluginInstance keeps property states; any other instance, or a null one, answers 1.
uint8_t SimpleCallbacks::PropertyState(AbstractPluginInstance* instance, const std::string& name) {
  Log("PropertyState(" + name + ")");
  if (auto* own = dynamic_cast<PluginInstance*>(instance)) return own->PropertyState(name);
  return 1;
}

void SimpleCallbacks::SetPropertyState(AbstractPluginInstance* instance, const std::string& name, uint8_t shown) {
  Log("SetPropertyState(" + name + ", " + std::to_string(shown) + ")");
  // A null instance leaves only the log line.
  if (instance) instance->SetPropertyState(name, shown);
}

// Like RedrawCustomUI, BeginTransaction and EndTransaction, this only records the call.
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
  // A key is written when makeKey is set or the property is already animated; only a static
  // property with makeKey false has its static value replaced. So makeKey false on an animated
  // property still adds a key at `time`.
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
  // Does nothing when the instance, the property's keyframes or a key at exactly `time` is
  // missing.
  if (const auto properties = PropertiesOf(instance))
    if (const auto keys = properties->KeyFrames(name))
      if (const auto key = keys->Get(time)) key->SetTemporalType(type);
}

void SimpleCallbacks::DeleteKeyFrame(AbstractPluginInstance* instance, const std::string& name, int time) {
  Log("DeleteKeyFrame(" + name + ", " + std::to_string(time) + ")");
  // Like the type change, quietly skips a null instance or a property with no keyframes.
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
  // Returns without change when the instance, either property or a key at sourceTime is missing;
  // only the source key's value is passed on, not its temporal type.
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
  // Log takes mutex_ itself, so it has to run before this lock: std::mutex is not recursive.
  std::lock_guard<std::mutex> lock(mutex_);
  return contextMenuAnswer_;
}

// The composition argument is not used; the asset always goes to the project's asset list.
void SimpleCallbacks::AddAssetToProject(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>&,
                                        const std::shared_ptr<AbstractAsset>& asset) {
  Log("AddAssetToProject(" + (asset ? asset->ID().ToString() : std::string("null")) + ")");
  if (!asset) throw std::invalid_argument("AddAssetToProject needs an asset");
  const auto project = ProjectFor(instance);
  if (!project) throw std::invalid_argument("No project to add asset " + asset->ID().ToString() + " to");
  project->Assets().Add(asset);
}

void SimpleCallbacks::AddLayerToComposition(AbstractPluginInstance*, const std::shared_ptr<CompositionAsset>& composition,
                                            const std::shared_ptr<AbstractLayer>& layer) {
  Log("AddLayerToComposition(" + (layer ? layer->ID().ToString() : std::string("null")) + ")");
  if (!composition || !layer) throw std::invalid_argument("AddLayerToComposition needs a composition and a layer");
  // Whether a layer is refused is left to CompositionAsset::AddLayer; a false answer throws.
  if (!composition->AddLayer(layer))
    throw std::invalid_argument("The composition refused layer " + layer->ID().ToString());
}

void SimpleCallbacks::DeleteLayer(AbstractPluginInstance*, const std::shared_ptr<CompositionAsset>& composition,
                                  const std::shared_ptr<AbstractLayer>& layer) {
  Log("DeleteLayer(" + LayerText(layer) + ")");
  const AbstractLayer& l = NeedLayer(layer, "DeleteLayer");
  // A null composition and a layer it cannot remove give the same error.
  if (!composition || !composition->RemoveLayer(l.ID()))
    throw std::invalid_argument("Layer " + l.ID().ToString() + " is not in the composition");
}

void SimpleCallbacks::SetLayerStartFrame(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer,
                                         int frame) {
  Log("SetLayerStartFrame(" + LayerText(layer) + ", " + std::to_string(frame) + ")");
  // NeedLayer only guards against a null layer here; its result is not needed.
  NeedLayer(layer, "SetLayerStartFrame");
  layer->SetStartFrame(frame);
}

void SimpleCallbacks::SetLayerEndFrame(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer,
                                       int frame) {
  Log("SetLayerEndFrame(" + LayerText(layer) + ", " + std::to_string(frame) + ")");
  NeedLayer(layer, "SetLayerEndFrame");
  layer->SetEndFrame(frame);
}

void SimpleCallbacks::SetLayer3D(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer, bool on) {
  Log("SetLayer3D(" + LayerText(layer) + ", " + (on ? "1" : "0") + ")");
  NeedLayer(layer, "SetLayer3D");
  layer->Set3D(on);
}

void SimpleCallbacks::SetLayerParent(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer,
                                     const std::shared_ptr<AbstractLayer>& parent) {
  Log("SetLayerParent(" + LayerText(layer) + ", " + LayerText(parent) + ")");
  const AbstractLayer& l = NeedLayer(layer, "SetLayerParent");
  if (!parent) {
    // Clearing needs no composition check, so a layer outside any composition can still drop its
    // parent.
    layer->SetParentLayer(zytl::ZyID());
    return;
  }
  const auto composition = l.ParentComposition();
  // The parent must be found by identifier in the layer's own composition, so a layer with no
  // composition cannot take a parent.
  if (!composition || !composition->FindLayerByID(parent->ID()))
    throw std::invalid_argument("The parent is not in the layer's composition");
  // Walk up from the new parent: meeting the layer would close a loop. The
  // walk is bounded by the list's length, so a loop already there ends it.
  std::shared_ptr<AbstractLayer> up = parent;
  // With three layers the walk has four steps. For layer C and parent A, where A's parent is B and
  // B's is C, up goes A, B, C and throws on reaching C.
  for (size_t steps = composition->LayerCount() + 1; up && steps > 0; --steps, up = up->ParentLayer())
    if (up->ID() == l.ID()) throw std::invalid_argument("The parent would close a loop of parents");
  layer->SetParentLayer(parent->ID());
}

void SimpleCallbacks::SetLayerVisible(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer,
                                      bool visible) {
  Log("SetLayerVisible(" + LayerText(layer) + ", " + (visible ? "1" : "0") + ")");
  NeedLayer(layer, "SetLayerVisible");
  layer->SetVisible(visible);
}

void SimpleCallbacks::RenameLayer(AbstractPluginInstance*, const std::shared_ptr<AbstractLayer>& layer,
                                  const std::wstring& name) {
  Log("RenameLayer(" + LayerText(layer) + ", " + platform::WideToUtf8(name) + ")");
  NeedLayer(layer, "RenameLayer");
  layer->SetName(name);
}

void SimpleCallbacks::MoveLayerToIndex(AbstractPluginInstance*, const std::shared_ptr<CompositionAsset>& composition,
                                       const std::shared_ptr<AbstractLayer>& layer, int index) {
  Log("MoveLayerToIndex(" + LayerText(layer) + ", " + std::to_string(index) + ")");
  const AbstractLayer& l = NeedLayer(layer, "MoveLayerToIndex");
  if (!composition || PositionIn(*composition, l) < 0)
    throw std::invalid_argument("Layer " + l.ID().ToString() + " is not in the composition");
  // The index is checked against the count before the removal, so with three layers 0 to 2 are
  // allowed.
  if (index < 0 || static_cast<size_t>(index) >= composition->LayerCount())
    throw std::out_of_range("No place " + std::to_string(index) + " in the composition");
  // Insertion is into the list shortened by one: moving the first of three layers to 2 removes it
  // and inserts it at 2, the end.
  composition->RemoveLayer(l.ID());
  composition->InsertLayer(static_cast<size_t>(index), layer);
}

// Records the frame only; nothing in the project moves.
void SimpleCallbacks::SetCTI(AbstractPluginInstance*, int frame) { Log("SetCTI(" + std::to_string(frame) + ")"); }

void SimpleCallbacks::RequestBackgroundProcess(std::shared_ptr<EffectInstance>, int value) {
  Log("RequestBackgroundProcess(" + std::to_string(value) + ")");
}

void SimpleCallbacks::PluginsLoaded() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++pluginsLoaded_;
    // Pushed directly instead of through Log, which would try to take the mutex this block already
    // holds.
    calls_.push_back("PluginsLoaded()");
    hook = loadedHook_;
  }
  // The hook is copied under the lock and called after release, so a hook that calls Calls or
  // PluginsLoadedCount does not deadlock.
  if (hook) hook();
}

}  // namespace kavo::project
