#include "ofx/host/ImageInstance.h"

#include <utility>

#include "foundation/gl/ZyTexture.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/ImageInstancePropertySet_GL.h"
#include "siblings/project/project/ObjectID.h"

namespace kavo::pendrel::OFX {

ImageInstance::ImageInstance(std::weak_ptr<ClipInstance> clip, double time, double renderTime, float renderScale,
                             float pixelAspectRatio, std::weak_ptr<AbstractContextPair> contextPair,
                             lumo::lib::Renderer* renderer, tagKavoTexture* outputTexture)
    : contextPair(std::move(contextPair)),
      renderer(renderer),
      renderScale(renderScale),
      renderTime(renderTime),
      pixelAspectRatio(pixelAspectRatio),
      clip(std::move(clip)),
      time(time),
      outputTexture(outputTexture),
      identifier(project::NewObjectID()) {
  texture.renderScaleX = 1.0f;
  texture.renderScaleY = 1.0f;
}

ImageInstance::~ImageInstance() = default;

}  // namespace kavo::pendrel::OFX
