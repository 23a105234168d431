// The fade of one motion-blur sample. The samples are added into a cleared
// canvas (never drawn over each other), so n of them at alpha x f sum to
// alpha x (1 + n x value / 100): their average, with `value` (percent) as an
// extra gain on it.
#include <algorithm>

#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace kavo::lumo::lib {

std::shared_ptr<TextureEnvMode> TextureEnvMode::WithOpacity(float sampleCount) const {
  auto faded = std::make_shared<TextureEnvMode>();
  faded->mode = mode;
  faded->color = color;
  faded->value = 0.0f;
  const float f = (sampleCount * value / 100.0f + 1.0f) * (1.0f / sampleCount);
  if (mode != 0) {
    const bool linear = color.IsLinear();
    const float alpha = color.A() * f;
    faded->color = kavo::project::KavoColor(color.R(linear), color.G(linear), color.B(linear),
                                            alpha >= 1.0f ? 1.0f : alpha, linear);
  } else {
    // A plain texture is drawn through the modulating mode with white.
    faded->mode = 3;
    faded->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, std::min(1.0f, f), false);
  }
  return faded;
}

}  // namespace kavo::lumo::lib
