#pragma once
// What the renderer is asked to do for the whole render: read by the plug-in
// hosts to describe a render to a plug-in.
#include <cstdint>

namespace kavo::lumo::lib {

struct RendererSettings {
  // Colours are processed in linear light.
  bool linearColor = false;
  // The kind of pass being drawn; 6 is a pass without a camera.
  int32_t renderPassKind = 0;
  // ANDed with a composition's own motion-blur switch.
  bool motionBlurAllowed = true;
};

}  // namespace kavo::lumo::lib
