#pragma once
// The image of one clip at one time: where its pixels are (a texture record,
// and a CPU copy while CPU images are out) and the image handles handed out
// over it. Held only by shared pointers and never copied; it dies when the
// action that made it lets go, and the handles die with it.
//
// CPU copies live in guarded buffers: a plug-in writing past its image is
// caught at release (ReleaseImage answers false) and its output is not
// uploaded.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "kavo/KavoRenderRecords.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/GuardedPixelBuffer.h"
#include "ofxCore.h"
#include "platform/gl/EglContext.h"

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
  // Releases CPU images still out (an output is uploaded), draws a
  // converted output back into the render's output texture, purges the
  // clip's prepared images and lets its own texture go. Never throws.
  ~ImageInstance();
  ImageInstance(const ImageInstance&) = delete;
  ImageInstance& operator=(const ImageInstance&) = delete;

  // A new CPU image over `region` (the plug-in's rectangle, may be null),
  // owned by this image; null when there are no pixels to hand out. The
  // first of a batch reads the texture back.
  ImageInstancePropertySet* CreateImage(const OfxRectD* region);
  // One CPU image less; the last of a batch uploads an output image and
  // lets the copy go. False when a write outside the copy was found, now
  // or before (such an output is never uploaded).
  bool ReleaseImage();
  // A new texture image; an output image's texture is attached to the
  // current context's framebuffer with the viewport over its content.
  ImageInstancePropertySet_GL* CreateTexture();
  // The same where the caller knows the current context: `current`.
  ImageInstancePropertySet_GL* CreateTexture(platform::EglContextHandle current);
  // Renders a layer (or editor sequence object) through the application's
  // render manager into a cache texture held by the image; the content
  // size it should have comes back. False when nothing was asked for.
  bool RenderOutsideRender(const ClipImageRequest& request, const zytl::ZyID& layer, int frame, int* contentWidth,
                           int* contentHeight, const float* rectangle, bool includeInvisible);
  // Whether a plug-in wrote outside one of the image's CPU copies.
  bool ZoneTouched() const { return zoneTouched; }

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
  GuardedPixelBuffer pixelBuffer;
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
  bool zoneTouched = false;
  // Plug-in threads may share an image (prepared images, spawned threads).
  std::recursive_mutex mutex;
};

// Acquires the pixels of `clip` at `time` for `request`: where they come
// from, and a conversion to the clip's depth, components and size unless
// `noConversion`; `checkFormat` converts a texture of another depth.
// Exceptions of the project library, context switches and GL checks pass.
std::shared_ptr<ImageInstance> AcquireClipImage(const ClipImageRequest& request, std::weak_ptr<ClipInstance> clip,
                                                double time, bool checkFormat, bool noConversion);

// Removes the entries that are gone or are `image`, keeping the order.
// Called under the clip's image lock: the images it had to hold to look at
// go to `held`, for the caller to let go after unlocking (another thread
// may drop its reference meanwhile, and a last release runs a destructor
// that takes the same lock).
void PurgeImageList(std::vector<std::weak_ptr<ImageInstance>>& list, const ImageInstance* image,
                    std::vector<std::shared_ptr<ImageInstance>>& held);

}  // namespace kavo::pendrel::OFX
