#pragma once
// A native 2D video effect.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"

namespace kavo::pendrel {

class PluginManager;

class Plugin2DEffect final : public PluginAdapter<project::AbstractPlugin2D> {
 public:
  // Message 4 in the manager's first backup GL context; failures are logged.
  void ShutdownInstance(Instance* instance) override;
  // The layer picker the plug-in attached its custom viewer control to.
  std::string GetControlLayerAttachement() const override;
  // 1 for plug-ins that draw their own viewer overlay.
  project::AbstractPlugin::OverlayMode ViewerOverlayMode(Instance* instance) override;

  const std::shared_ptr<PluginFile>& GetPluginFile() const { return File(); }

  int GetRenderGrowth(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
                      tagKavoTexture& source, int width, int height, float renderScale, float pixelAspectRatio,
                      bool compositionSized, float* transform, int compositionTime, int time, int compositionFrame,
                      int frame, int length, int* growthLeft, int* growthRight, int* growthTop,
                      int* growthBottom) override;
  int Render(project::EffectInstance* instance, LayerChain& layers, kavo::lumo::lib::Renderer* renderer,
             unsigned int hostValue, tagKavoTexture& source, tagKavoTexture& output, int width, int height,
             float renderScale, int resolutionMode, float pixelAspectRatio, bool compositionSized, float* transform,
             float* clipMatrix, float* eyeMatrix, float* cameraProjection, float* cameraView, int compositionTime,
             int time, int compositionFrame, int frame, int length, int growthLeft, int growthRight, int growthTop,
             int growthBottom) override;
  // Asks the plug-in with a record filled from the instance's project; the
  // identity when there is no instance or manager, or the plug-in writes nothing.
  zytl::matl::ZyMatrix<4, 4, float> GetPixelDataTransform(project::EffectInstance* instance, int time) override;
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  explicit Plugin2DEffect(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
