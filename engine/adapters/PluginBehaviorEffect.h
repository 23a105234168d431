#pragma once
// A native behaviour effect.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPluginBehavior.h"

namespace kavo::pendrel {

class PluginManager;

class PluginBehaviorEffect final : public PluginAdapter<project::AbstractPluginBehavior> {
 public:
  // Message 4 in the manager's first backup GL context; failures are logged.
  void ShutdownInstance(Instance* instance) override;
  // The layer picker the plug-in attached its custom viewer control to.
  std::string GetControlLayerAttachement() const override;
  // 1 for plug-ins that draw their own viewer overlay.
  project::AbstractPlugin::OverlayMode ViewerOverlayMode(Instance* instance) override;

  const std::shared_ptr<PluginFile>& GetPluginFile() const { return File(); }

  Matrix TransformationAtTime(project::EffectInstance* instance, int time1, int time2) override;
  float OpacityAtTime(project::EffectInstance* instance, int time1, int time2) override;
  void SubObjectTransformationAtTime(project::EffectInstance* instance, Matrix& parentMatrix, Point& point1,
                                     Point& point2, std::vector<Matrix>& matrices, std::vector<ClipValue>& clipValues,
                                     std::vector<float>& values, int time1, int time2) override;
  // The names of the plug-in's parenting-chain layer pickers.
  const std::vector<const char*>& ParentingChainLayerPickers() const override;
  // 3 without a message when the file is not a behaviour plug-in.
  int SimulateBehavior(project::EffectInstance* instance, tagKavoBehaviorSC* context) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  explicit PluginBehaviorEffect(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
