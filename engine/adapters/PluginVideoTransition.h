/*
 * Adapter that presents a plug-in file as a video transition. Render skips aborted renders.
 * Otherwise it packs both input textures, the output texture, scale, matrices, times and the
 * manager's background-render flag into one record for the file. Position controls are rescaled
 * through the shared helper.
 */
#pragma once
// A native transition between two video clips.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"

namespace kavo::pendrel {

class PluginManager;

class PluginVideoTransition final : public PluginAdapter<project::AbstractPluginVideoTransition> {
 public:
  int Render(project::Transition* transition, kavo::lumo::lib::Renderer* renderer, unsigned int hostValue, int i1,
             int i2, tagKavoTexture& input1, tagKavoTexture& input2, tagKavoTexture& output, int width, int height,
             float renderScale, int resolutionMode, float pixelAspectRatio, float* clipMatrix, float* matrix2, int time,
             int startTime, int i3, int endTime) override;
  const std::shared_ptr<PluginFile>& GetPluginFile() const { return File(); }
  bool RescalePositionControls(Instance* instance, const zytl::matl::ZyPoint<2, float>& oldSize,
                               const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  // The constructor is private, so only PluginManager and WrapPluginFile create it. They pass the
  // file that the adapter base keeps.
  explicit PluginVideoTransition(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
