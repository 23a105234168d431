#pragma once
// Small helpers the passes of a model draw share.
#include <GL/glew.h>

#include <cstdint>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/model3d/Model3DShaderData.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {

inline bool MotionBlurOn(const RendererSettings& settings, int32_t samples, int32_t atLeast) {
  return settings.motionBlurAllowed && settings.viewMode == ViewMode_CompositionCamera && samples >= atLeast;
}

// Pixel size of what the passes draw into: the multisample colour buffer
// at quality 3, else the back canvas.
inline void TargetSize(CanvasSurface& surface, int32_t quality, int32_t& width, int32_t& height) {
  if (quality == 3) {
    if (const auto& colour = surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0)) {
      width = colour->width;
      height = colour->height;
      return;
    }
  }
  const Canvas& back = *surface.BackCanvas();
  width = static_cast<int32_t>(back.PixelWidth());
  height = static_cast<int32_t>(back.PixelHeight());
  if (width <= 0 || height <= 0) {
    width = back.Texture()->width;
    height = back.Texture()->height;
  }
}

inline bool LastLightRange(const LightingState& lighting) {
  return lighting.last == static_cast<int32_t>(lighting.lights.lights.size()) - 1;
}

}  // namespace kavo::lumo::lib
