/*
 * Declares the manager the application talks to and the Callbacks object the engine calls back
 * into. The manager answers for the loaded plug-ins, the current UI and render projects, the
 * render manager, renderer and text data it is given, and flags for background rendering and OFX
 * entry; HostCallbacks() hands out the Callbacks. Through Callbacks a plug-in instance asks the
 * application to read or change control states, keyframes, transactions, layers and the current
 * time, mostly naming itself as the first argument.
 */
#pragma once
// The plug-in manager as the application sees it, and the application's
// callback object it is given. The order of the virtual operations of both is
// part of the contract between the application and the engine.
#include <memory>
#include <set>
#include <string>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/ExternalTypes.h"
#include "siblings/project/plugins/ZyList.h"
#include "siblings/project/values/ChangeReason.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::project {

class AbstractPlugin;
class AbstractPluginTreeNode;
class AbstractRenderManager;

class AbstractPluginManager {
 public:
  // The application's answers and services. Any of them may throw; the
  // engine maps exceptions to its own failure codes.
  class Callbacks {
   public:
    // Virtual, so the application's implementation is destroyed correctly through a Callbacks
    // pointer.
    virtual ~Callbacks();
    // The shown state uses the same values, 1 shown and 0 hidden, as
    // AbstractPluginInstance::SetPropertyState.
    virtual uint8_t PropertyState(AbstractPluginInstance* instance, const std::string& name) = 0;
    virtual void SetPropertyState(AbstractPluginInstance* instance, const std::string& name, uint8_t shown) = 0;
    virtual void SetHistogramViewMode(AbstractPluginInstance* instance, const std::string& name, int mode) = 0;
    virtual void RedrawCustomUI(AbstractPluginInstance* instance, const std::string& controlName) = 0;
    // The name is passed as UTF-8; EndTransaction takes only the instance.
    virtual void BeginTransaction(AbstractPluginInstance* instance, const std::string& utf8Name) = 0;
    virtual void EndTransaction(AbstractPluginInstance* instance) = 0;
    // `objectID` names the object whose property is set, apart from the requesting instance;
    // values travel as PropertyValue.
    virtual void SetPropertyValue(AbstractPluginInstance* instance, const zytl::ZyID& objectID,
                                  const std::string& name, int time, const PropertyValue& value, bool makeKey,
                                  bool bit3) = 0;
    virtual void SetKeyFrameTemporalInterpolationType(AbstractPluginInstance* instance, const std::string& name,
                                                      int time, KavoKeyFrameTemporalType type) = 0;
    // DeleteKeyFrame removes one key by time; DeleteAllKeyFrames takes no time.
    virtual void DeleteKeyFrame(AbstractPluginInstance* instance, const std::string& name, int time) = 0;
    virtual void DeleteAllKeyFrames(AbstractPluginInstance* instance, const std::string& name) = 0;
    // Source and target are each a property name and a time, so a key may move between properties.
    virtual void CopyKeyFrame(AbstractPluginInstance* instance, const std::string& sourceName, int sourceTime,
                              const std::string& targetName, int targetTime) = 0;
    virtual void RedrawAllCustomUI(AbstractPluginInstance* instance) = 0;
    // Items joined with "|"; the chosen item's index.
    virtual int ContextMenu(const std::string& utf8Items) = 0;
    // An asset a plug-in made (a solid), before the layer that shows it.
    virtual void AddAssetToProject(AbstractPluginInstance* instance,
                                   const std::shared_ptr<CompositionAsset>& composition,
                                   const std::shared_ptr<AbstractAsset>& asset) = 0;
    virtual void AddLayerToComposition(AbstractPluginInstance* instance,
                                       const std::shared_ptr<CompositionAsset>& composition,
                                       const std::shared_ptr<AbstractLayer>& layer) = 0;
    // Layer edits a plug-in asks for; frames are the composition's.
    virtual void DeleteLayer(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>& composition,
                             const std::shared_ptr<AbstractLayer>& layer) = 0;
    virtual void SetLayerStartFrame(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                                    int frame) = 0;
    virtual void SetLayerEndFrame(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                                  int frame) = 0;
    virtual void SetLayer3D(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                            bool on) = 0;
    virtual void SetLayerParent(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                                const std::shared_ptr<AbstractLayer>& parent) = 0;
    virtual void SetLayerVisible(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                                 bool visible) = 0;
    virtual void RenameLayer(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                             const std::wstring& name) = 0;
    // `index` counts from the top of the composition's layer list, from 0.
    virtual void MoveLayerToIndex(AbstractPluginInstance* instance,
                                  const std::shared_ptr<CompositionAsset>& composition,
                                  const std::shared_ptr<AbstractLayer>& layer, int index) = 0;
    virtual void SetCTI(AbstractPluginInstance* instance, int frame) = 0;
    // The only callback that takes shared ownership of an EffectInstance instead of a raw
    // AbstractPluginInstance pointer.
    virtual void RequestBackgroundProcess(std::shared_ptr<EffectInstance> instance, int value) = 0;
    virtual void PluginsLoaded() = 0;
  };

  using PluginList = ZyList<std::shared_ptr<AbstractPlugin>>;

  // The interface holds no data, so the defaulted copy and move do nothing at this level.
  AbstractPluginManager() = default;
  AbstractPluginManager(const AbstractPluginManager&) = default;
  AbstractPluginManager(AbstractPluginManager&&) = default;
  AbstractPluginManager& operator=(const AbstractPluginManager&) = default;
  AbstractPluginManager& operator=(AbstractPluginManager&&) = default;

  virtual ~AbstractPluginManager();
  virtual Callbacks* HostCallbacks() const = 0;
  virtual std::shared_ptr<Project> CurrentProjectForEffectInstance(AbstractPluginInstance* instance) = 0;
  // The UI project and the render project are set separately, so the shown project and the one
  // being rendered may differ; AbstractPluginInstance::IsRenderInstance tells which side an
  // instance belongs to.
  virtual void SetCurrentUIProject(const std::shared_ptr<Project>& project) = 0;
  virtual void SetCurrentRenderProject(const std::shared_ptr<Project>& project, bool age) = 0;
  // Set through a weak pointer but read back as a shared one.
  virtual void SetRenderManager(std::weak_ptr<AbstractRenderManager> renderManager) = 0;
  virtual std::shared_ptr<AbstractRenderManager> RenderManager() = 0;
  virtual std::shared_ptr<tesmer::Tesmer> GetTesmerEngine() = 0;
  // Plugins() returns a reference to a list, while ScopePlugins() returns a list of its own by
  // value.
  virtual const PluginList& Plugins() = 0;
  virtual PluginList ScopePlugins() = 0;
  virtual std::shared_ptr<AbstractPlugin> PluginByID(const zytl::ZyID& id) = 0;
  // Names of plug-ins missing during deserialization gather here; they come back as a std::set, so
  // they are sorted and unique.
  virtual bool ArePluginsToDeserializeMissing() = 0;
  virtual void AddMissingPluginToDeserialize(const std::wstring& name) = 0;
  virtual void ClearMissingPluginsToDeserialize() = 0;
  virtual const std::set<std::wstring>& MissingPluginsToDeserialize() = 0;
  virtual bool IsInOFXPluginEntryPoint() const = 0;
  virtual void SetInOFXPluginEntryPoint(bool inside) = 0;
  virtual std::shared_ptr<AbstractPluginTreeNode> PluginCategoryTree() = 0;
  virtual bool HasOFXPlugins() = 0;
  virtual void ClearOFXCacheOnClose(bool clear) = 0;
  virtual void SetWindowHandle(void* handle) = 0;
  virtual void BeginBackgroundRender() = 0;
  virtual void EndBackgroundRender() = 0;
  virtual bool IsBackgroundRender() const = 0;
  // The Lumo renderer is handed over as a weak pointer, like the render manager.
  virtual void SetLumoRenderer(std::weak_ptr<kavo::lumo::lib::Renderer> renderer) = 0;
  // Text data is read and replaced as a shared pointer.
  virtual std::shared_ptr<kavo::lumo::LumoTextData> LumoTextData() = 0;
  virtual void SetLumoTextData(std::shared_ptr<kavo::lumo::LumoTextData> textData) = 0;
};

}  // namespace kavo::project
