#pragma once
// The render call clip images are acquired for: built by the render road or
// by a plug-in's clipGetImage / clipLoadTexture.
#include <memory>

#include "kavo/KavoRenderRecords.h"

namespace kavo::lumo::lib {
class Renderer;
}

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel::OFX {

class AbstractContextPair;

struct ClipImageRequest {
  // Of the calling thread; copied into every image made from the request.
  std::weak_ptr<AbstractContextPair> contextPair;
  project::AbstractPluginInstance* effectInstance = nullptr;
  // Null outside a render.
  lumo::lib::Renderer* renderer = nullptr;
  tagKavoTexture* sourceTexture = nullptr;
  // The "to" texture of a transition render.
  tagKavoTexture* secondSourceTexture = nullptr;
  tagKavoTexture* outputTexture = nullptr;
  float renderScale = 1.0f;
  float pixelAspectRatio = 1.0f;
  double renderTime = 0.0;
  // ResolutionForScale's mode.
  int qualityMode = 0;
  // Projection used when one texture is drawn into another (16 floats).
  const float* clipMatrix = nullptr;
  int width = 1;
  int height = 1;
};

// The renderer's resolution code: 0 at scale 0.25, 1 at 0.5, else 3 in
// quality mode 1 and 2 in any other.
int ResolutionForScale(float scale, int qualityMode);

}  // namespace kavo::pendrel::OFX
