/*
 * Holds one image handed to a plug-in, together with the CPU and GL handles made from it, all
 * guarded by one recursive mutex. The first CreateImage fills a guarded pixel buffer: input images
 * read their texture back into it, and output images get zeros. Every later call shares that
 * buffer and counts one more handle. ReleaseImage counts down, and at zero it checks the buffer's
 * zones, uploads an output's pixels back into its texture and lets the buffer go. CreateTexture
 * instead attaches the output texture to the current framebuffer. The destructor releases any CPU
 * handles left open, copies a converted output into the render's texture, leaves the clip's
 * prepared list and frees an owned texture.
 */
#include "ofx/host/ImageInstance.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/ImageInstancePropertySet_GL.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

// Texture unit 0, its 2D binding and enable state and the pixel-store
// alignments, put back whatever a transfer did to them.
class SavedTransferState {
 public:
  // Unit 0 is made active before the enable state and binding are read, so those are unit 0's,
  // which is the unit every transfer here uses.
  SavedTransferState() {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit_);
    glActiveTexture(GL_TEXTURE0);
    enabled_ = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
    // Rows of RGB and single-channel images are tightly packed.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With the default of 4, a 3-pixel RGB byte row of 9 bytes would be taken as 12, stepping past
    // the rows of the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  // The original active unit is restored last, so the binding restore above it lands on unit 0.
  // GL_TEXTURE_2D is only disabled again if it was off, because callers turn it on.
  ~SavedTransferState() {
    glPixelStorei(GL_PACK_ALIGNMENT, pack_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding_));
    if (!enabled_) glDisable(GL_TEXTURE_2D);
    glActiveTexture(static_cast<GLenum>(unit_));
  }
  SavedTransferState(const SavedTransferState&) = delete;
  SavedTransferState& operator=(const SavedTransferState&) = delete;

 private:
  GLint unit_ = GL_TEXTURE0;
  GLboolean enabled_ = GL_FALSE;
  GLint binding_ = 0;
  GLint pack_ = 4;
  GLint unpack_ = 4;
};

bool IsSingleChannel(int internalFormat) {
  int count = 0;
  return ComponentsFromGLFormat(internalFormat, &count) == Properties::ImageComponentAlpha;
}

// These plug-in identifiers get a CPU image even when the image has no texture (see CreateImage).
bool IsTimeWarpException(const std::string& identifier) {
  return identifier == "com.revisionfx.Twixtor" || identifier == "com.revisionfx.TwixtorVectorsIn";
}

// The image's own context pair is used while it lives; otherwise the manager's shared helper is
// used.
std::shared_ptr<PluginRenderHelper> HelperOf(const std::weak_ptr<AbstractContextPair>& pair) {
  if (auto held = pair.lock()) return held->RenderHelper();
  return OpenGLContextManager::Instance()->RenderHelper();
}

}  // namespace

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

// Each step sits in its own try, so one failure does not skip the rest and nothing leaves the
// destructor.
ImageInstance::~ImageInstance() {
  try {
    if (cpuImageCount > 0) {
      // Forcing the count to 1 lets a single ReleaseImage reach zero and run the write-back and
      // buffer release, however many handles were left open.
      cpuImageCount = 1;
      ReleaseImage();
    }
  } catch (...) {
  }
  try {
    // A converted output goes back into the texture the render writes.
    if (isOutput && outputTexture != nullptr && texture.name != 0 && texture.name != outputTexture->name) {
      // The calling context's work is flushed before switching to the image's own context, as in
      // CreateImage.
      glFlush();
      ScopedContextSwitch own(contextPair);
      zytl::gl::GLCheckRuntimeErrors();
      const int width = outputTexture->contentWidth;
      const int height = outputTexture->contentHeight;
      glViewport(0, 0, width, height);
      PluginRenderHelper::Matrix ortho;
      // The viewport and this projection both span the output's content size, so one unit is one
      // pixel of the output.
      ortho.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
      HelperOf(contextPair)->DrawTextureToTexture(texture, *outputTexture, ortho, width, height);
    }
  } catch (...) {
  }
  if (const std::shared_ptr<ClipInstance> held = clip.lock()) {
    // `looked` keeps every live entry alive until after the lock is released, so another image's
    // destructor, which takes the same lock, never runs while it is held.
    std::vector<std::shared_ptr<ImageInstance>> looked;
    {
      std::lock_guard<std::mutex> lock(held->ImagesMutex());
      PurgeImageList(held->PreparedImageList(), this, looked);
    }
  }
  try {
    // Only a texture this image owns is freed, in its own context: a cache holder by dropping it,
    // otherwise by returning the reserved name to the renderer.
    if (ownsTexture && texture.name != 0) {
      ScopedContextSwitch own(contextPair);
      if (textureHolder) {
        textureHolder.reset();
      } else if (renderer != nullptr && renderer->GetResourceManager()) {
        renderer->GetResourceManager()->ClearReservedTexture(texture.name);
      }
    }
  } catch (...) {
  }
  // The handles go with the image; a plug-in must not keep them.
  cpuImages.clear();
  textureImages.clear();
}

ImageInstancePropertySet* ImageInstance::CreateImage(const OfxRectD* region) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // Only the first open handle fills the buffer and sets the format; later handles share those
  // pixels.
  if (cpuImageCount == 0) {
    // What the calling context drew must be seen from the image's own.
    glFlush();
    ScopedContextSwitch own(contextPair);
    // Any earlier buffer goes first; its mapping may come straight back below.
    pixelBuffer.clear();
    const std::shared_ptr<ClipInstance> held = clip.lock();
    const std::string pluginIdentifier =
        held && held->Owner() != nullptr ? held->Owner()->Identifier() : std::string();
    // With no texture there is nothing to read, except for the listed plug-ins, whose image takes
    // the zeroed branch below.
    if (texture.name == 0 && !IsTimeWarpException(pluginIdentifier)) return nullptr;

    int components = 4;
    glFormat = GL_RGBA;
    const Properties::ImageComponent clipComponents =
        held ? held->CurrentComponents() : Properties::ImageComponentRGBA;
    if (clipComponents == Properties::ImageComponentRGB) {
      glFormat = GL_RGB;
      components = 3;
    } else if (clipComponents == Properties::ImageComponentAlpha) {
      // A single-channel texture keeps its value in red; GL_ALPHA would
      // read 1 from it and write 0 into it.
      glFormat = texture.name == 0 || IsSingleChannel(texture.internalFormat) ? GL_RED : GL_ALPHA;
      components = 1;
    }
    int componentBytes = 1;
    glType = GL_UNSIGNED_BYTE;
    const Properties::PixelDepth depth = held ? held->CurrentPixelDepth() : Properties::BitDepthByte;
    if (depth == Properties::BitDepthShort) {
      glType = GL_UNSIGNED_SHORT;
      componentBytes = 2;
    } else if (depth == Properties::BitDepthFloat) {
      glType = GL_FLOAT;
      componentBytes = 4;
    }
    // Example: RGB float gives 3 × 4 = 12 bytes per pixel; RGBA byte gives 4.
    bytesPerPixel = components * componentBytes;

    if (!isOutput && texture.name != 0) {
      const int width = std::max(texture.allocatedWidth, 0);
      const int height = std::max(texture.allocatedHeight, 0);
      // The allocated size is used because glGetTexImage returns the whole level, not just the
      // content. The zone is one row. 1920×1080 RGBA byte gives 7680-byte rows and 8294400 bytes.
      rowBytes = width * bytesPerPixel;
      // The read-back below writes every byte.
      pixelBuffer.Allocate(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), static_cast<size_t>(rowBytes),
                           false);
      glFlush();
      SavedTransferState saved;
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture.name);
      glGetTexImage(GL_TEXTURE_2D, 0, static_cast<GLenum>(glFormat), static_cast<GLenum>(glType), pixelBuffer.data());
      // A failed read leaves an earlier buffer's pixels: never hand those out.
      if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::memset(pixelBuffer.data(), 0, pixelBuffer.size());
        // The zeros are in place before any throw. With GL checks off, the plug-in simply gets a
        // black image.
        if (zytl::gl::GLCheckIsOn()) zytl::gl::ThrowForGLErrorCode(error);
      }
      zytl::gl::GLCheckRuntimeErrors();
    } else {
      // A texture-less image takes its size from the render's output texture.
      if (texture.name == 0 && outputTexture != nullptr) {
        texture.contentWidth = outputTexture->contentWidth;
        texture.contentHeight = outputTexture->contentHeight;
      }
      const int width = std::max(texture.contentWidth, 0);
      const int height = std::max(texture.contentHeight, 0);
      // Input images are sized by their allocated texture, outputs by content, matching the upload
      // size in ReleaseImage.
      rowBytes = width * bytesPerPixel;
      pixelBuffer.Allocate(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), static_cast<size_t>(rowBytes));
    }
  }
  // Every call makes a new handle, kept in `cpuImages` so the returned pointer lives as long as
  // the image.
  cpuImages.push_back(std::make_shared<ImageInstancePropertySet>(this, region));
  ++cpuImageCount;
  return cpuImages.back().get();
}

bool ImageInstance::ReleaseImage() {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  // A release with no open handle leaves the count at zero.
  if (cpuImageCount > 0) --cpuImageCount;
  if (cpuImageCount == 0 && !pixelBuffer.empty()) {
    // `zoneTouched` never resets, so one stray write marks the image for the rest of its life.
    if (!pixelBuffer.ZonesIntact()) zoneTouched = true;
    // An output whose zones were written is not uploaded, so its texture keeps what it had.
    if (isOutput && !zoneTouched && texture.name != 0 && pixelBuffer.size() > 0) {
      glFlush();
      ScopedContextSwitch own(contextPair);
      // Flushed again inside the image's context before the upload reads the pixels.
      glFlush();
      SavedTransferState saved;
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture.name);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texture.contentWidth, texture.contentHeight,
                      static_cast<GLenum>(glFormat), static_cast<GLenum>(glType), pixelBuffer.data());
      zytl::gl::GLCheckRuntimeErrors();
    }
    // The buffer goes at the last release whether or not it was uploaded.
    pixelBuffer.clear();
  }
  return !zoneTouched;
}

ImageInstancePropertySet_GL* ImageInstance::CreateTexture() {
  // Only an output image needs to know the current context.
  return CreateTexture(isOutput ? platform::CurrentGLContextHandle() : nullptr);
}

ImageInstancePropertySet_GL* ImageInstance::CreateTexture(platform::EglContextHandle current) {
  std::lock_guard<std::recursive_mutex> lock(mutex);
  textureImages.push_back(std::make_shared<ImageInstancePropertySet_GL>(this));
  // With a known context that has its own framebuffer, that framebuffer is bound; otherwise the
  // texture attaches to whatever framebuffer is already bound.
  if (isOutput) {
    // The plug-in draws straight into the output.
    if (const std::shared_ptr<OpenGLContext> context = OpenGLContextManager::Instance()->ContextOf(current))
      if (context->Framebuffer() != 0) glBindFramebuffer(GL_FRAMEBUFFER, context->Framebuffer());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
    glViewport(0, 0, texture.contentWidth, texture.contentHeight);
    zytl::gl::GLCheckRuntimeErrors();
  }
  return textureImages.back().get();
}

bool ImageInstance::RenderOutsideRender(const ClipImageRequest& request, const zytl::ZyID& layerID, int frame,
                                        int* contentWidth, int* contentHeight, const float* rectangle,
                                        bool includeInvisible) {
  *contentWidth = 0;
  *contentHeight = 0;
  const std::shared_ptr<ClipInstance> held = clip.lock();
  PluginContextInstance* instance = held ? held->Owner() : nullptr;
  // Both sizes are already 0, so every false return reports an empty 0×0 result.
  if (instance == nullptr || instance->GetPluginManager() == nullptr) return false;
  PluginManagerServices* services = instance->Manager();
  const std::shared_ptr<project::AbstractRenderManager> renderManager =
      services != nullptr ? services->RenderManager() : nullptr;
  if (!renderManager) return false;
  project::AbstractPluginInstance* effect = request.effectInstance;
  const std::shared_ptr<project::Project> project = instance->GetPluginManager()->CurrentProjectForEffectInstance(effect);
  if (!project) return false;
  const auto* onParent = dynamic_cast<const project::EffectInstance*>(effect);
  const bool onLayerOrClip = effect != nullptr && effect->Kind() == project::AbstractPluginInstance::KindEffect;
  std::shared_ptr<project::CompositionAsset> composition;
  // A composition is found only for an effect on a layer whose parent timeline is a composition;
  // otherwise the sequence path below is taken.
  if (onLayerOrClip && onParent != nullptr)
    composition = project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onParent->ParentTimelineID());
  // An effect's input is its own layer without it and what follows it.
  const zytl::ZyID stopEffect =
      onParent != nullptr && layerID == onParent->ParentID() ? onParent->ID() : zytl::ZyID();
  const int resolution = ResolutionForScale(renderScale, 0);

  if (composition) {
    const std::shared_ptr<project::AbstractLayer> layer = composition->FindLayerByID(layerID);
    if (!layer) return false;
    const int kind = layer->Kind();
    // Cameras, lights and points have no image to render.
    if (kind == project::LayerKindCamera || kind == project::LayerKindLight || kind == project::LayerKindPoint)
      return false;
    int width = composition->Width();
    int height = composition->Height();
    // An asset layer is rendered at its source's size, any other layer at the composition's size.
    if (kind == project::LayerKindAsset)
      if (auto asset = layer->SourceAsset(project->Assets())) {
        width = asset->Width();
        height = asset->Height();
      }
    if (width <= 0 || height <= 0) return false;
    // Assigning replaces any texture an earlier call left in `textureHolder`.
    textureHolder = GetTextureCache()->AcquireTexture(width, height, GL_RGBA, false);
    *contentWidth = width;
    *contentHeight = height;
    renderManager->RenderLayerToTexture(composition, layer, frame, textureHolder, resolution, stopEffect, true,
                                        rectangle, includeInvisible);
    return true;
  }
  const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
  if (!sequence) return false;
  const std::shared_ptr<project::VisualObject> object = sequence->FindVisualObjectByID(layerID);
  if (!object) return false;
  int width = sequence->Settings().Width();
  int height = sequence->Settings().Height();
  // A full-frame object takes the sequence size; any other takes its source's size, and no source
  // means 0 and false.
  if (!object->IsFullFrame()) {
    const auto asset = object->SourceAsset(project->Assets());
    width = asset ? asset->Width() : 0;
    height = asset ? asset->Height() : 0;
  }
  if (width <= 0 || height <= 0) return false;
  textureHolder = GetTextureCache()->AcquireTexture(width, height, GL_RGBA, false);
  *contentWidth = width;
  *contentHeight = height;
  renderManager->RenderSequenceObjectToTexture(object, frame, textureHolder, resolution, stopEffect, true, rectangle,
                                               includeInvisible);
  return true;
}

// Drops expired entries and the one equal to `image`. Every live entry, the match included, goes
// into `held` first, so none is destroyed inside the caller's lock.
void PurgeImageList(std::vector<std::weak_ptr<ImageInstance>>& list, const ImageInstance* image,
                    std::vector<std::shared_ptr<ImageInstance>>& held) {
  list.erase(std::remove_if(list.begin(), list.end(),
                            [image, &held](const std::weak_ptr<ImageInstance>& entry) {
                              std::shared_ptr<ImageInstance> alive = entry.lock();
                              if (!alive) return true;
                              const bool same = alive.get() == image;
                              held.push_back(std::move(alive));
                              return same;
                            }),
             list.end());
}

}  // namespace kavo::pendrel::OFX
