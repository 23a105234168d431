/*
 * Declares the interface every video transition plug-in implements on top of AbstractPlugin: one
 * pure Render call that takes two input textures and an output texture, the frame size and scale,
 * matrices, and the current, start and end times.
 */
#pragma once
// A transition between two video clips.
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPluginVideoTransition : public AbstractPlugin {
 public:
  AbstractPluginVideoTransition() = default;
  ~AbstractPluginVideoTransition() override;

  virtual int Render(Transition* transition, kavo::lumo::lib::Renderer* renderer, unsigned int hostValue, int i1,
                     int i2, tagKavoTexture& input1, tagKavoTexture& input2, tagKavoTexture& output, int width,
                     int height, float renderScale, int resolutionMode, float pixelAspectRatio, float* clipMatrix,
                     float* matrix2, int time, int startTime, int i3, int endTime) = 0;  // 46
};

}  // namespace kavo::project
