/*
 * Extends the plug-in interface with one operation, slot 46, rendering an audio transition from a
 * Transition, three byte buffers each with its size, and unnamed integers.
 */
#pragma once
// A transition between two audio clips.
#include "siblings/project/plugins/AbstractPlugin.h"

namespace kavo::project {

class AbstractPluginAudioTransition : public AbstractPlugin {
 public:
  AbstractPluginAudioTransition() = default;
  ~AbstractPluginAudioTransition() override;

  virtual int Render(Transition* transition, int i1, int i2, int i3, int i4, unsigned char* buffer1, int size1,
                     unsigned char* buffer2, int size2, unsigned char* buffer3, int size3, int i5, int i6, int i7,
                     int i8) = 0;  // 46
};

}  // namespace kavo::project
