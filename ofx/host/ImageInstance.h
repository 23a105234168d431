#pragma once
// The image of one clip at one time: where its pixels are (a texture record,
// and a CPU copy while CPU images are out) and the image handles handed out
// over it. Held only by shared pointers and never copied; it dies when the
// action that made it lets go, and the handles die with it.
//
// This declares what the image property sets read; acquiring the pixels,
// the CPU copy and the GL work belong to the clip-image code.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "kavo/KavoRenderRecords.h"

namespace kavo::lumo::lib {
class Renderer;
}

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::pendrel::OFX {

class AbstractContextPair;
class ClipInstance;
class ImageInstancePropertySet;
class ImageInstancePropertySet_GL;

class ImageInstance {
 public:
  // The texture record starts empty (GL name 0) with both trailing factors
  // 1.0; lists empty, counters 0, flags false.
  ImageInstance(std::weak_ptr<ClipInstance> clip, double time, double renderTime, float renderScale,
                float pixelAspectRatio, std::weak_ptr<AbstractContextPair> contextPair = {},
                lumo::lib::Renderer* renderer = nullptr, tagKavoTexture* outputTexture = nullptr);
  ~ImageInstance();
  ImageInstance(const ImageInstance&) = delete;
  ImageInstance& operator=(const ImageInstance&) = delete;

  // Around every GL read or write of the image its own context is current.
  std::weak_ptr<AbstractContextPair> contextPair;
  // Its resource manager owns textures reserved for the render.
  lumo::lib::Renderer* renderer = nullptr;
  float renderScale = 1.0f;
  // The clip's region of definition is taken at this time.
  double renderTime = 0.0;
  float pixelAspectRatio = 1.0f;
  std::weak_ptr<ClipInstance> clip;
  // The time the image was asked for.
  double time = 0.0;
  std::vector<std::shared_ptr<ImageInstancePropertySet_GL>> textureImages;
  // CPU images handed out and not yet released.
  int cpuImageCount = 0;
  // CPU copy of the pixels while CPU images are out; rows bottom-up.
  std::vector<uint8_t> pixelBuffer;
  int glFormat = 0;
  int glType = 0;
  int rowBytes = 0;
  int bytesPerPixel = 0;
  std::vector<std::shared_ptr<ImageInstancePropertySet>> cpuImages;
  // GL name 0 when the image has none.
  tagKavoTexture texture{};
  tagKavoTexture* outputTexture = nullptr;
  // The host made the texture for this image and releases it with it.
  bool ownsTexture = false;
  // The "Output" clip's image of a render.
  bool isOutput = false;
  // Keeps a texture taken from the texture cache alive.
  std::shared_ptr<zytl::gl::ZyTexture> textureHolder;
  // Fresh for every image, so that plug-ins caching by it never take one
  // image for another; every handle over the image reports it.
  const zytl::ZyID identifier;
};

}  // namespace kavo::pendrel::OFX
