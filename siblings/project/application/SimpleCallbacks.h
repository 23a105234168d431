#pragma once
// A small working application side of the plug-in manager's callbacks, for
// the example host and tests: edits go straight into the project (as an
// application without undo would apply them), everything else is recorded.
// Every call is logged in order as "Name(arguments)".
//
// The project is the one given to SetProject, else the one the instance's
// plug-in manager names for it (CurrentProjectForEffectInstance).
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {

class SimpleCallbacks : public AbstractPluginManager::Callbacks {
 public:
  uint8_t PropertyState(AbstractPluginInstance* instance, const std::string& name) override;
  void SetPropertyState(AbstractPluginInstance* instance, const std::string& name, uint8_t shown) override;
  void SetHistogramViewMode(AbstractPluginInstance* instance, const std::string& name, int mode) override;
  void RedrawCustomUI(AbstractPluginInstance* instance, const std::string& controlName) override;
  void BeginTransaction(AbstractPluginInstance* instance, const std::string& utf8Name) override;
  void EndTransaction(AbstractPluginInstance* instance) override;
  // Writes the property of the object `objectID` names: the instance itself
  // (also for the null identifier), else a layer of one of the project's
  // compositions or a clip of its editor sequence. A keyframe when `makeKey`
  // or the property is animated, else the static value. Throws
  // std::invalid_argument for an object that is not there, and what the
  // property manager throws for an unknown property or a value of another
  // alternative.
  void SetPropertyValue(AbstractPluginInstance* instance, const zytl::ZyID& objectID, const std::string& name,
                        int time, const PropertyValue& value, bool makeKey, bool bit3) override;
  void SetKeyFrameTemporalInterpolationType(AbstractPluginInstance* instance, const std::string& name, int time,
                                            KavoKeyFrameTemporalType type) override;
  void DeleteKeyFrame(AbstractPluginInstance* instance, const std::string& name, int time) override;
  void DeleteAllKeyFrames(AbstractPluginInstance* instance, const std::string& name) override;
  // A key into a property of another alternative throws std::invalid_argument.
  void CopyKeyFrame(AbstractPluginInstance* instance, const std::string& sourceName, int sourceTime,
                    const std::string& targetName, int targetTime) override;
  void RedrawAllCustomUI(AbstractPluginInstance* instance) override;
  int ContextMenu(const std::string& utf8Items) override;
  // Adds the asset to the project (SetProject's, else the instance's);
  // throws std::invalid_argument for a null asset or no project.
  void AddAssetToProject(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>& composition,
                         const std::shared_ptr<AbstractAsset>& asset) override;
  // Adds the layer at the bottom of the composition; throws
  // std::invalid_argument when either is null or the composition refuses it.
  void AddLayerToComposition(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>& composition,
                             const std::shared_ptr<AbstractLayer>& layer) override;
  // The layer edits: applied to the layer (and its composition) directly,
  // logged with the layer's identifier first. Each throws
  // std::invalid_argument for a null layer or composition; deleting or
  // moving a layer that is not in the composition, a move outside the list,
  // and a parent outside the layer's composition or one that would close a
  // loop of parents throw too, with nothing changed.
  void DeleteLayer(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>& composition,
                   const std::shared_ptr<AbstractLayer>& layer) override;
  void SetLayerStartFrame(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                          int frame) override;
  void SetLayerEndFrame(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                        int frame) override;
  void SetLayer3D(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer, bool on) override;
  // A null parent clears the layer's parent.
  void SetLayerParent(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                      const std::shared_ptr<AbstractLayer>& parent) override;
  void SetLayerVisible(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                       bool visible) override;
  void RenameLayer(AbstractPluginInstance* instance, const std::shared_ptr<AbstractLayer>& layer,
                   const std::wstring& name) override;
  void MoveLayerToIndex(AbstractPluginInstance* instance, const std::shared_ptr<CompositionAsset>& composition,
                        const std::shared_ptr<AbstractLayer>& layer, int index) override;
  void SetCTI(AbstractPluginInstance* instance, int frame) override;
  void RequestBackgroundProcess(std::shared_ptr<EffectInstance> instance, int value) override;
  void PluginsLoaded() override;

  // The project edits go to; empty: ask the instance's plug-in manager.
  void SetProject(std::shared_ptr<Project> project);

  std::vector<std::string> Calls() const;
  int PluginsLoadedCount() const;
  // The item ContextMenu answers with (-1: the menu was dismissed).
  void SetContextMenuAnswer(int index);
  // Called from PluginsLoaded, on the manager's loading thread.
  void SetPluginsLoadedHook(std::function<void()> hook);

 private:
  void Log(std::string call);
  std::shared_ptr<Project> ProjectFor(AbstractPluginInstance* instance) const;
  std::shared_ptr<PropertyManager> ObjectProperties(AbstractPluginInstance* instance, const zytl::ZyID& id) const;

  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
  int pluginsLoaded_ = 0;
  int contextMenuAnswer_ = -1;
  std::function<void()> loadedHook_;
  std::shared_ptr<Project> project_;
};

}  // namespace kavo::project
