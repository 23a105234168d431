/*
 * Adapter that presents a plug-in file as an audio transition. Render packs its arguments into one
 * audio-transition record for the file.
 */
#pragma once
// A native transition between two audio clips.
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/PluginAdapter.h"
#include "siblings/project/plugins/AbstractPluginAudioTransition.h"

namespace kavo::pendrel {

class PluginManager;

class PluginAudioTransition final : public PluginAdapter<project::AbstractPluginAudioTransition> {
 public:
  int Render(project::Transition* transition, int i1, int i2, int i3, int i4, unsigned char* buffer1, int size1,
             unsigned char* buffer2, int size2, unsigned char* buffer3, int size3, int i5, int i6, int i7,
             int i8) override;

 private:
  friend class PluginManager;
  friend std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);
  // The constructor is private, so only PluginManager and WrapPluginFile can wrap a file this way.
  explicit PluginAudioTransition(const std::shared_ptr<PluginFile>& file) : PluginAdapter(file) {}
};

}  // namespace kavo::pendrel
