#pragma once
// How a scene quad combines its texture with a colour: the mode, the colour
// and a value (the materials give them their meaning).
#include <cstdint>
#include <memory>

#include "siblings/project/values/KavoColor.h"

namespace kavo::lumo::lib {

struct TextureEnvMode {
  int32_t mode = 0;
  kavo::project::KavoColor color{1.0f, 1.0f, 1.0f, 1.0f};
  float value = 0.0f;

  // Fills the record.
  static void Construct(TextureEnvMode& record, int32_t mode, const kavo::project::KavoColor& color, float value) {
    record.mode = mode;
    record.color = color;
    record.value = value;
  }
  // `mode` with colour (1, 1, 1, 1) in display space and value 0.
  static std::shared_ptr<TextureEnvMode> Create(int32_t mode) {
    auto made = std::make_shared<TextureEnvMode>();
    Construct(*made, mode, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
    return made;
  }
  // A copy faded for drawing one of `sampleCount` motion-blur samples, with
  // value 0; this record is left as it is.
  std::shared_ptr<TextureEnvMode> WithOpacity(float sampleCount) const;
};

}  // namespace kavo::lumo::lib
