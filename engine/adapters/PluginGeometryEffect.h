#pragma once
// A native geometry effect.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"

namespace kavo::pendrel {

class PluginManager;

class PluginGeometryEffect final : public PluginAdapter<project::AbstractPluginGeometry> {
 public:
  // Message 4 in the manager's first backup GL context; failures are logged.
  void ShutdownInstance(Instance* instance) override;
  // The layer picker the plug-in attached its custom viewer control to.
  std::string GetControlLayerAttachement() const override;
  // 1 for plug-ins that draw their own viewer overlay.
  project::AbstractPlugin::OverlayMode ViewerOverlayMode(Instance* instance) override;

  const std::shared_ptr<PluginFile>& GetPluginFile() const { return File(); }

  // 3 without a message when the file is not a geometry plug-in.
  int ProcessGeometry(project::EffectInstance* instance, tagKavoGeometryMC* context) override;
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  explicit PluginGeometryEffect(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
