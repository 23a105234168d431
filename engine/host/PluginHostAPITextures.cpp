// Textures for plug-ins. Two roads: inside a render (or when the application
// has no render manager) the renderer of the call draws the picture and
// lends it through its resource manager; outside a render the texture cache
// lends a texture and the application's render manager draws into it.
#include <GL/glew.h>

#include "engine/host/PluginHostAPI.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/LayerReference.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/host/PluginHostAPITimeline.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/RenderContextType.h"
#include "foundation/util/RenderResolution.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/text/Utf.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetReference.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

using lumo::lib::Renderer;
using zytl::gl::ZyTexture;

// Mode left in a ContextView when there is no record or the record is neither 2D nor a video
// transition; RenderResolutionFromScale then gets it with unit scales.
constexpr int32_t kNoContextMode = 100;

// What the callbacks read from the render context the plug-in passes back.
// Only fields that exist in the variant the call handed out are read: the
// type comes from the host record, not from the plug-in.
struct ContextView {
  // Read from the first field of any of the four render records; it stays null when that field's
  // slot is empty.
  Renderer* renderer = nullptr;
  bool is2D = false;
  // parentID, instanceID and length come only from a 2D record, and GetSourceTexture uses them
  // instead of the effect instance when is2D is set.
  const char* parentID = nullptr;
  const char* instanceID = nullptr;
  int32_t length = 0;
  // Only 2D and video-transition records set the scales and mode; every other call keeps 1, 1 and
  // kNoContextMode.
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t mode = kNoContextMode;

  // The resolution that the drawing requests of this file are given, derived from the scales and
  // mode.
  int32_t Resolution() const { return RenderResolutionFromScale(scaleX, scaleY, mode); }
};

// Fills in only what the record's type holds and leaves the rest at their defaults, so callers can
// read every field without checking the type.
ContextView ReadContext(const KavoHost* h, const void* rc) {
  ContextView view;
  const int32_t type = h->renderContextType;
  // Other records (custom user interface, geometry, behaviours) have no
  // renderer field at all.
  if (!rc || type < RenderContext2D || type > RenderContextAudioTransition) return view;
  // The first field of the four render variants: where the renderer pointer is.
  void* rendererSlot = *static_cast<void* const*>(rc);
  // The record's first field points at a slot holding the Renderer pointer, so two loads are
  // needed; an empty slot leaves renderer null.
  if (rendererSlot) view.renderer = *static_cast<Renderer* const*>(rendererSlot);
  switch (type) {
    case RenderContext2D: {
      // Only the 2D record carries the parent and instance identifiers and the length that
      // GetSourceTexture needs.
      const auto* c = static_cast<const tagKavoRenderContext2D*>(rc);
      view.is2D = true;
      view.parentID = c->parentID;
      view.instanceID = c->instanceID;
      view.length = c->length;
      view.scaleX = c->renderScaleX;
      view.scaleY = c->renderScaleY;
      view.mode = c->resolutionMode;
      break;
    }
    case RenderContextVideoTransition: {
      // Transitions give scale and mode but no identifiers, so GetSourceTexture falls back to the
      // effect instance for them.
      const auto* c = static_cast<const tagKavoRenderContextVideoTransition*>(rc);
      view.scaleX = c->renderScaleX;
      view.scaleY = c->renderScaleY;
      view.mode = c->resolutionMode;
      break;
    }
    default:
      break;  // only the renderer is common to every record
  }
  return view;
}

// Outside a render call, with a render manager to draw: the cache road.
std::shared_ptr<project::AbstractRenderManager> CacheRoadRenderManager(const KavoHost* h) {
  // Callers use a non-null result to pick the cache road. The result is null inside a render,
  // without a manager, or when the manager has no render manager, and the renderer road is then
  // taken.
  if (h->inRender || !h->manager) return nullptr;
  return h->manager->RenderManager();
}

// Describes a cache texture to the plug-in: the content size is the one asked for, and the
// allocated size is read from the texture itself, so the two can differ.
void FillCacheRecord(tagKavoTexture* record, const ZyTexture& texture, int32_t contentWidth, int32_t contentHeight) {
  record->name = texture.Name();
  record->target = GL_TEXTURE_2D;
  record->internalFormat = static_cast<int32_t>(texture.InternalFormat());
  record->allocatedWidth = texture.Width();
  record->allocatedHeight = texture.Height();
  record->contentWidth = contentWidth;
  record->contentHeight = contentHeight;
  record->contentOffsetX = 0.0f;
  record->contentOffsetY = 0.0f;
  // Extents are the share of the allocation the content covers; e.g. 1920x1080 content in a
  // 2048x1088 texture gives extentU 0.9375 and extentV about 0.993.
  record->extentU = static_cast<float>(contentWidth) / static_cast<float>(texture.Width());
  record->extentV = static_cast<float>(contentHeight) / static_cast<float>(texture.Height());
  record->renderScaleX = 1.0f;
  record->renderScaleY = 1.0f;
}

// A cache texture lent to this call until its host record goes.
std::shared_ptr<ZyTexture> LendCacheTexture(KavoHost* h, int32_t width, int32_t height, uint32_t internalFormat,
                                            bool exact) {
  // exact goes to the cache as given. The texture is then kept in the host's list under its lock,
  // so it stays alive while the plug-in draws with its GL name and ClearReservedTexture can find
  // it.
  std::shared_ptr<ZyTexture> texture = GetTextureCache()->AcquireTexture(width, height, internalFormat, exact);
  std::lock_guard<std::mutex> lock(h->reservedTexturesLock);
  h->reservedTextures.push_back(texture);
  return texture;
}

// Every texture the renderer lent on the render road during one request is
// given back when the call ends (unless the plug-in clears it first),
// whatever the request answered: failed requests lend blank textures too.
template <class Request>
int RenderedRequest(KavoHost* h, Renderer* renderer, Request request) {
  std::vector<uint32_t> lent;
  int status;
  {
    // The log is scoped so that recording stops before the names are registered; it collects every
    // name reserved while it is alive.
    Renderer::ReservationLog log(*renderer);
    try {
      status = request();
    } catch (...) {
      // A throwing request may already have lent textures, so their names are registered before
      // the exception goes on to the caller's guard.
      lent = log.Names();
      for (uint32_t name : lent) h->rendererReservations.Add(renderer->GetResourceManager(), name);
      throw;
    }
    lent = log.Names();
  }
  // Each name is tied to this renderer's resource manager, so the end of the call releases it
  // there.
  for (uint32_t name : lent) h->rendererReservations.Add(renderer->GetResourceManager(), name);
  return status;
}

// The picture of a layer or clip of the effect's timeline, by the cache road.
struct CachePicture {
  int status = KavoSuccess;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AbstractLayer> layer;
  std::shared_ptr<project::VisualObject> clip;
  int32_t width = 0;
  int32_t height = 0;
  // Set only for a clip's source picture; layer pictures ask the cache for a texture that need not
  // be exact.
  bool exact = false;
};

// The source flag matters only for sequence clips; composition layers ignore it.
CachePicture FindCachePicture(KavoHost* h, const zytl::ZyID& id, bool source) {
  CachePicture picture;
  // Uses the lookup by instance kind, so a transition looks on the editor sequence.
  const hostapi::EffectTimeline timeline = hostapi::FindTextureTimeline(h);
  if (timeline.status != 0) {
    picture.status = timeline.status;
    return picture;
  }
  if (timeline.composition) {
    picture.composition = timeline.composition;
    picture.layer = timeline.composition->FindLayerByID(id);
    if (!picture.layer) {
      picture.status = KavoErrorNotFound;
      return picture;
    }
    const int kind = picture.layer->Kind();
    if (kind == project::LayerKindCamera || kind == project::LayerKindLight || kind == project::LayerKindPoint) {
      picture.status = KavoErrorInvalidRequest;  // nothing to see
      return picture;
    }
    // A layer takes the composition's size unless it is an asset layer whose asset resolves; e.g.
    // a 4000x3000 image layer in a 1920x1080 composition gives a 4000x3000 texture.
    picture.width = timeline.composition->Width();
    picture.height = timeline.composition->Height();
    if (kind == project::LayerKindAsset) {
      if (auto asset = picture.layer->SourceAsset(timeline.project->Assets())) {
        picture.width = asset->Width();
        picture.height = asset->Height();
      }
    }
  } else {
    picture.clip = timeline.sequence->FindVisualObjectByID(id);
    if (!picture.clip) {
      picture.status = KavoErrorNotFound;
      return picture;
    }
    // A clip takes the sequence's size unless its source picture is asked for; that picture takes
    // the source asset's size when the asset resolves.
    picture.width = timeline.sequence->Settings().Width();
    picture.height = timeline.sequence->Settings().Height();
    if (source) {
      picture.exact = true;
      if (auto asset = picture.clip->SourceAsset(timeline.project->Assets())) {
        picture.width = asset->Width();
        picture.height = asset->Height();
      }
    }
  }
  // GL gets no empty textures.
  if (picture.width <= 0 || picture.height <= 0) picture.status = KavoErrorInvalidRequest;
  return picture;
}

int DrawCachePicture(KavoHost* h, project::AbstractRenderManager& renderManager, const CachePicture& picture,
                     int32_t frame, int32_t resolution, const zytl::ZyID& stopEffect, bool layerPicture,
                     tagKavoTexture* record) {
  // The texture is lent before drawing, so it is already in the host's list if the render manager
  // throws.
  std::shared_ptr<ZyTexture> texture = LendCacheTexture(h, picture.width, picture.height, GL_RGBA, picture.exact);
  // Composition layers and sequence clips go to different render manager calls; stopEffect and
  // layerPicture pass through unchanged.
  if (picture.layer)
    renderManager.RenderLayerToTexture(picture.composition, picture.layer, frame, texture, resolution, stopEffect,
                                       layerPicture);
  else
    renderManager.RenderSequenceObjectToTexture(picture.clip, frame, texture, resolution, stopEffect, layerPicture);
  // The content size is the picture size. The record is filled and success is reported whatever
  // the render manager did.
  FillCacheRecord(record, *texture, picture.width, picture.height);
  return KavoSuccess;
}

// The asset shown by a named asset layer or clip of the effect's timeline.
struct NamedAsset {
  int status = KavoSuccess;
  const project::AssetReference* reference = nullptr;
  std::shared_ptr<project::AbstractAsset> asset;
};

NamedAsset FindNamedAsset(KavoHost* h, const zytl::ZyID& id) {
  NamedAsset found;
  const hostapi::EffectTimeline timeline = hostapi::FindTextureTimeline(h);
  if (timeline.status != 0) {
    found.status = timeline.status;
    return found;
  }
  if (timeline.composition) {
    auto layer = timeline.composition->FindLayerByID(id);
    // In a composition only asset layers carry a reference; in the sequence any clip with the
    // identifier is tried.
    if (layer && layer->Kind() == project::LayerKindAsset) found.reference = layer->Reference();
  } else if (auto clip = timeline.sequence->FindVisualObjectByID(id)) {
    found.reference = clip->Reference();
  }
  // A reference can be found while its asset does not resolve; GetAssetInfo still reads the frame
  // range from such a reference.
  if (found.reference) found.asset = found.reference->Resolve(timeline.project->Assets());
  // The status is not-found both without a reference and with one whose asset does not resolve.
  if (!found.asset) found.status = KavoErrorNotFound;
  return found;
}

}  // namespace

unsigned PluginHostAPI::GetScratchTexture(KavoHost* h, void* rc, int width, int height, unsigned internalFormat,
                                          unsigned format, unsigned type, int poolOption, const void* pixels,
                                          int* allocatedWidth, int* allocatedHeight, unsigned sizeMode) {
  return hostapi::Guarded(0u, [&]() -> unsigned {
    // Returns GL name 0 for any failure, including sizes of zero or less; 0 is also the guard's
    // result when anything throws.
    if (!h || width <= 0 || height <= 0) return 0u;
    std::shared_ptr<ZyTexture> texture;
    if (CacheRoadRenderManager(h)) {
      // On the cache road a nonzero sizeMode asks for an exact size, and the pixels are uploaded
      // at the size asked for, not at the allocation.
      texture = GetTextureCache()->AcquireTexture(width, height, internalFormat, sizeMode != 0);
      if (pixels) texture->Upload(width, height, static_cast<int32_t>(format), type, pixels);
      std::lock_guard<std::mutex> lock(h->reservedTexturesLock);
      // Kept in the host's list as LendCacheTexture does, so ClearReservedTexture on the cache
      // road finds the texture by name.
      h->reservedTextures.push_back(texture);
    } else {
      Renderer* renderer = ReadContext(h, rc).renderer;
      // A call whose context record has no renderer falls back to the host's renderer.
      if (!renderer) renderer = h->renderer;
      if (!renderer || !renderer->GetResourcePool() || !renderer->GetResourceManager()) return 0u;
      // On this road sizeMode, format, poolOption and pixels all go to the pool unchanged.
      texture = renderer->GetResourcePool()->GetTexture(width, height, internalFormat, static_cast<int32_t>(sizeMode),
                                                        static_cast<int32_t>(format), type, poolOption, pixels);
      if (!texture) return 0u;
      // Reserved in the resource manager and remembered per manager, so the end of the call can
      // undo the reservation.
      renderer->GetResourceManager()->ReserveTexture(texture);
      h->rendererReservations.Add(renderer->GetResourceManager(), texture->Name());
    }
    // The outputs are written only on success. They report the real allocation, which can differ
    // from width and height.
    if (allocatedWidth) *allocatedWidth = texture->Width();
    if (allocatedHeight) *allocatedHeight = texture->Height();
    return texture->Name();
  });
}

int PluginHostAPI::GetLayerTexture(KavoHost* h, void* rc, const char* layer, tagKavoTexture* texture) {
  // -1 is passed as the frame; the render road reads it as the host's current frame.
  return GetLayerTextureV2(h, rc, layer, -1, texture);
}

int PluginHostAPI::GetLayerTextureV2(KavoHost* h, void* rc, const char* layer, int frame, tagKavoTexture* texture) {
  return hostapi::Guarded<int>(KavoErrorInvalidRequest, [&]() -> int {
    // Parsed before the null checks. The id names the layer or clip, and ignoreInvisible decides
    // whether hidden layers are included.
    const LayerReference reference = ParseLayerReference(layer);
    if (!h || !texture) return KavoErrorInvalidRequest;
    const ContextView context = ReadContext(h, rc);
    if (auto renderManager = CacheRoadRenderManager(h)) {
      // Layer pictures are not exact and take the composition or sequence size.
      const CachePicture picture = FindCachePicture(h, reference.id, false);
      if (picture.status != KavoSuccess) return picture.status;
      // On this road no stop effect is given and layerPicture is true.
      return DrawCachePicture(h, *renderManager, picture, frame, context.Resolution(), zytl::ZyID(), true, texture);
    }
    Renderer* renderer = context.renderer;
    if (!renderer) return KavoErrorNotAvailable;  // nothing to draw with here
    const bool includeInvisible = !reference.ignoreInvisible;
    return RenderedRequest(h, renderer, [&] {
      // When the current frame is asked for while the renderer is drawing a composition, the layer
      // is taken from that composition at h->frame. Otherwise the renderer draws it by identifier
      // at the given frame, or at the current frame for -1.
      if (frame == -1 && renderer->IsDrawingComposition())
        return renderer->GetLayerTextureInCurrentComposition(reference.id, h->frame, includeInvisible,
                                                             context.Resolution(), 0, texture);
      return renderer->GetLayerTexture(reference.id, includeInvisible, frame == -1 ? h->frame : frame,
                                       context.Resolution(), 1, zytl::ZyID(), texture, false);
    });
  });
}

int PluginHostAPI::GetLayerDepthTexture(KavoHost* h, void* rc, const char* layer, int frame,
                                        tagKavoTexture* texture) {
  return hostapi::Guarded<int>(KavoErrorInvalidRequest, [&]() -> int {
    const LayerReference reference = ParseLayerReference(layer);
    if (!h || !texture) return KavoErrorInvalidRequest;
    if (CacheRoadRenderManager(h)) return KavoErrorNotAvailable;  // depth exists only inside a render
    // Looks the timeline up by the parent timeline identifier, not by instance kind as the other
    // texture calls do.
    const hostapi::EffectTimeline timeline = hostapi::FindEffectTimeline(h);
    if (timeline.status != 0) return timeline.status;
    int32_t localFrame = frame;
    if (timeline.composition) {
      auto named = timeline.composition->FindLayerByID(reference.id);
      if (!named) return KavoErrorNotFound;
      // The frame is in timeline time and is shifted into the layer's own time; e.g. frame 120 on
      // a layer starting at 100 asks for frame 20.
      localFrame = frame - named->StartFrame();
    } else {
      auto clip = timeline.sequence->FindVisualObjectByID(reference.id);
      if (!clip) return KavoErrorNotFound;
      localFrame = frame - clip->StartFrame();
    }
    const ContextView context = ReadContext(h, rc);
    // Only the context's renderer is used here; there is no fallback to the host's renderer.
    if (!context.renderer) return KavoErrorNotAvailable;
    return RenderedRequest(h, context.renderer, [&] {
      return context.renderer->GetLayerDepthTexture(reference.id, !reference.ignoreInvisible, localFrame,
                                                    context.Resolution(), 0, texture);
    });
  });
}

int PluginHostAPI::GetSourceTexture(KavoHost* h, void* rc, int frame, tagKavoTexture* texture) {
  return hostapi::Guarded<int>(KavoErrorInvalidRequest, [&]() -> int {
    if (!h || !texture) return KavoErrorInvalidRequest;
    const ContextView context = ReadContext(h, rc);
    Renderer* renderer = context.renderer;
    zytl::ZyID source;
    zytl::ZyID stopEffect;
    int32_t length = 0;
    float scaleX = context.scaleX;
    float scaleY = context.scaleY;
    int32_t mode = context.mode;
    // A 2D record names the source and this effect by string identifiers and carries the length.
    // Other contexts take the identifiers from the effect instance and the length from its layer
    // or clip.
    if (context.is2D) {
      if (!context.parentID || !context.instanceID) return KavoErrorInvalidRequest;
      source = zytl::ZyID::FromString(context.parentID);
      stopEffect = zytl::ZyID::FromString(context.instanceID);
      length = context.length;
    } else {
      auto* effect = dynamic_cast<project::EffectInstance*>(h->instance);
      if (!effect) return KavoErrorInvalidRequest;
      source = effect->ParentID();
      // The effect's own identifier is passed as stopEffect on either road.
      stopEffect = effect->ID();
      auto project = h->manager ? h->manager->CurrentProjectForEffectInstance(h->instance) : nullptr;
      if (!project) return KavoErrorNotFound;
      auto composition =
          project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), effect->ParentTimelineID());
      // The parent timeline is tried as a composition first; otherwise the project's sequence must
      // hold the clip.
      if (composition) {
        auto layer = composition->FindLayerByID(source);
        if (!layer) return KavoErrorNotFound;
        length = layer->Length();
      } else {
        auto sequence = project->Sequence();
        auto clip = sequence ? sequence->FindVisualObjectByID(source) : nullptr;
        if (!clip) return KavoErrorNotFound;
        length = clip->Length();
      }
    }
    if (!renderer) renderer = h->renderer;
    // Frames count from the source's start: with length 50, frames 0 to 49 pass and 50 fails; a
    // length of 0 rejects every frame.
    if (frame < 0 || frame >= length) return KavoErrorFrameOutOfRange;
    // Built from the context's values, so a call that is neither 2D nor a video transition uses
    // unit scales and kNoContextMode.
    const int32_t resolution = RenderResolutionFromScale(scaleX, scaleY, mode);

    if (auto renderManager = CacheRoadRenderManager(h)) {
      // source is true, so a clip's picture gets its asset's size and an exact texture.
      const CachePicture picture = FindCachePicture(h, source, true);
      if (picture.status != KavoSuccess) return picture.status;
      // layerPicture is false here, unlike in GetLayerTextureV2.
      return DrawCachePicture(h, *renderManager, picture, frame, resolution, stopEffect, false, texture);
    }
    // Neither a render context nor a renderer of the call: nothing to draw with.
    if (!renderer) return KavoErrorInvalidRequest;
    return RenderedRequest(h, renderer, [&] {
      return renderer->GetLayerTexture(source, false, frame, resolution, 15, stopEffect, texture, false);
    });
  });
}

int PluginHostAPI::ClearReservedTexture(KavoHost* h, void* rc, int glName) {
  return hostapi::Guarded<int>(KavoErrorTextureNotReserved, [&]() -> int {
    // 0 and negative values are never reserved names, so they are refused before any lookup.
    if (!h || glName <= 0) return KavoErrorTextureNotReserved;
    const auto name = static_cast<uint32_t>(glName);
    // The road is chosen the same way as when lending, so a texture is looked for only in the list
    // of the road that lent it.
    if (CacheRoadRenderManager(h)) {
      // Declared before the lock, so it is destroyed after the lock is released; if this was the
      // texture's last reference, it goes outside reservedTexturesLock.
      std::shared_ptr<ZyTexture> released;
      std::lock_guard<std::mutex> lock(h->reservedTexturesLock);
      auto& lent = h->reservedTextures;
      // Null entries are skipped, and only the first entry with the name is removed.
      auto found = std::find_if(lent.begin(), lent.end(), [&](const auto& t) { return t && t->Name() == name; });
      if (found == lent.end()) return KavoErrorTextureNotReserved;
      released = std::move(*found);
      lent.erase(found);
      return KavoSuccess;
    }
    Renderer* renderer = ReadContext(h, rc).renderer;
    if (!renderer) renderer = h->renderer;
    if (!renderer || !renderer->GetResourceManager()) return KavoErrorTextureNotReserved;
    // The resource manager decides whether the name was reserved; a false answer leaves
    // rendererReservations untouched.
    if (!renderer->GetResourceManager()->ClearReservedTexture(name)) return KavoErrorTextureNotReserved;
    // Removes the name from the per-call record, so the end of the call no longer holds it.
    h->rendererReservations.Forget(renderer->GetResourceManager().get(), name);
    return KavoSuccess;
  });
}

int PluginHostAPI::GetTextureFromFile(KavoHost* h, void* rc, const kv_wchar* path, bool mipmaps,
                                      tagKavoTexture* texture) {
  return hostapi::Guarded<int>(KavoErrorInvalidRequest, [&]() -> int {
    if (!h) return KavoErrorInvalidRequest;
    if (CacheRoadRenderManager(h)) return KavoErrorInvalidRequest;  // no cache road for files
    Renderer* renderer = ReadContext(h, rc).renderer;
    // Unlike GetScratchTexture, this call uses only the context's renderer.
    if (!renderer || !path) return KavoErrorNotAvailable;
    std::shared_ptr<ZyTexture> loaded;
    // The plug-in's path is UTF-16 text and is widened for the renderer.
    const std::wstring widePath = platform::Utf16ToWide(std::u16string_view(path));
    // Premultiplied, top row first, at the surface's bit depth.
    if (!renderer->GetTextureFromFile(widePath, mipmaps, loaded, lumo::lib::ImageTextureOptions{}, true, true) ||
        !loaded || !texture)
      return KavoErrorNotAvailable;
    // The renderer's cache may let the texture go while the plug-in still
    // draws with its name: kept until the call ends.
    if (renderer->GetResourceManager()) {
      renderer->GetResourceManager()->ReserveTexture(loaded);
      h->rendererReservations.Add(renderer->GetResourceManager(), loaded->Name());
    }
    // The content fills the whole texture, so extents are 1 and offsets 0. The record's render
    // scales are left as the plug-in passed them.
    texture->name = loaded->Name();
    texture->target = loaded->Target();
    texture->internalFormat = static_cast<int32_t>(loaded->InternalFormat());
    texture->allocatedWidth = loaded->Width();
    texture->allocatedHeight = loaded->Height();
    texture->contentWidth = loaded->Width();
    texture->contentHeight = loaded->Height();
    texture->contentOffsetX = 0.0f;
    texture->contentOffsetY = 0.0f;
    texture->extentU = 1.0f;
    texture->extentV = 1.0f;
    return KavoSuccess;
  });
}

tagKavoAssetInfo PluginHostAPI::GetAssetInfo(KavoHost* h, const char* layer) {
  tagKavoAssetInfo info{};
  // These defaults stay when the layer has no asset reference: frame count -1, rate 0 and kind 5.
  info.frameCount = -1;
  info.frameRate = 0.0;
  info.kind = 5;
  hostapi::GuardedVoid([&] {
    const LayerReference reference = ParseLayerReference(layer);
    if (!h) return;
    const NamedAsset found = FindNamedAsset(h, reference.id);
    if (!found.reference) return;
    // The frame range is filled as soon as a reference exists, even if its asset does not resolve.
    info.firstFrame = found.reference->FirstFrame();
    info.secondFrame = found.reference->SecondFrame();
    if (!found.asset) return;
    // Media maps to 0, image to 1, solid to 2, composition to 3 and both model kinds to 4; any
    // other kind keeps 5.
    switch (found.asset->Kind()) {
      case project::AssetKindMedia: {
        info.kind = 0;
        auto media = std::dynamic_pointer_cast<project::MediaAsset>(found.asset);
        // Media without a video stream keep frame count -1 and rate 0.
        if (media && media->HasVideo() && media->VideoStream()) {
          info.frameCount = media->VideoStream()->FrameCount();
          info.frameRate = media->VideoStream()->FrameRate();
        }
        break;
      }
      case project::AssetKindImage: info.kind = 1; break;
      case project::AssetKindSolid: info.kind = 2; break;
      case project::AssetKindComposition: {
        info.kind = 3;
        if (auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(found.asset)) {
          info.frameCount = composition->Settings().FrameCount();
          info.frameRate = composition->Settings().FrameRate();
        }
        break;
      }
      case project::AssetKindModel3D:
      case project::AssetKindModel3DAnimation: info.kind = 4; break;
      default: break;
    }
  });
  return info;
}

int PluginHostAPI::GetAssetTexture(KavoHost* h, void* rc, const char* layer, int frameInAsset,
                                   tagKavoTexture* texture) {
  return hostapi::Guarded<int>(KavoErrorInvalidRequest, [&]() -> int {
    if (!h || !texture) return KavoErrorInvalidRequest;
    const LayerReference reference = ParseLayerReference(layer);
    const NamedAsset found = FindNamedAsset(h, reference.id);
    // Success here means found.asset is set, and both roads below dereference it.
    if (found.status != KavoSuccess) return found.status;
    const ContextView context = ReadContext(h, rc);
    if (auto renderManager = CacheRoadRenderManager(h)) {
      const int32_t width = found.asset->Width();
      const int32_t height = found.asset->Height();
      if (width <= 0 || height <= 0) return KavoErrorNotFound;  // no picture in it
      // Asked for at the asset's own size, not exact, then described like the other cache records.
      std::shared_ptr<ZyTexture> lent = LendCacheTexture(h, width, height, GL_RGBA, false);
      renderManager->RenderAssetToTexture(found.asset, frameInAsset, lent, context.Resolution());
      FillCacheRecord(texture, *lent, width, height);
      return KavoSuccess;
    }
    if (!context.renderer) return KavoErrorNotAvailable;
    // frameInAsset is in the asset's own time and goes to either road unchanged.
    return RenderedRequest(h, context.renderer, [&] {
      return context.renderer->GetAssetTexture(found.asset, frameInAsset, context.Resolution(), texture);
    });
  });
}

}  // namespace kavo::pendrel
