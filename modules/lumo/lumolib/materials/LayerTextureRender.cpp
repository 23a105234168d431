// The finished picture of one layer as the surface's active canvas: from the
// canvas cache, the kept canvas or a render of content, masks and effects.
#include <GL/glew.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

// Null when `first` is negative or past the end of the vector, so callers can pass the result
// straight to ListFacts without their own bounds check.
std::shared_ptr<TriangleList> FirstList(const TriangleListVector& lists, int32_t first) {
  return first >= 0 && static_cast<size_t>(first) < lists.size() ? lists[static_cast<size_t>(first)] : nullptr;
}

// Null when the renderer has no canvas cache; every caller then treats the layer as having no
// stored stages.
LayerMaterialCache* LayerStageCacheOf(Renderer& renderer) {
  const auto& cache = renderer.GetCanvasCache();
  return cache ? cache->GetLayerMaterialCache().get() : nullptr;
}

// The record creates a stageCanvas item by default, so the item alone proves nothing: it counts
// only once a canvas has been put into it.
bool HoldsStageCanvas(const LayerStageRecord& stage) { return stage.stageCanvas && stage.stageCanvas->canvas; }

// Whether the stored pictures let the render resume where the record says.
bool CanResume(const LayerStageRecord& stage) {
  // A Content resume can start from the content canvas or the stage canvas. A PartialMasks resume
  // needs the stage canvas. Any other stage, Nothing included, passes without a check here.
  if (stage.resume.stage == LayerStage_Content)
    return (stage.contentCanvas && stage.contentCanvas->canvas) || HoldsStageCanvas(stage);
  if (stage.resume.stage == LayerStage_PartialMasks) return HoldsStageCanvas(stage);
  return true;
}

// A destination bounds the back canvas by its own size; without one the settings maximum is used.
// Callers take the min with the settings maximum anyway, so a 1920x1080 destination under a 4096
// maximum gives 1920x1080.
void Limits(const std::shared_ptr<Canvas>& destination, const RendererSettings& settings, int32_t& width,
            int32_t& height) {
  if (destination) {
    width = static_cast<int32_t>(destination->Width());
    height = static_cast<int32_t>(destination->Height());
  } else {
    width = settings.MaxWidth();
    height = settings.MaxHeight();
  }
}

}  // namespace

// Returns false when the list's facts cannot be read. Every render step below treats that as "no
// layer".
bool AbstractMaterial::ListFacts(const std::shared_ptr<TriangleList>& list, LayerListFacts& facts) const {
  return ReadLayerListFacts(list, facts);
}

// Returns 0 when the active canvas holds the layer's picture, 1 when there was nothing to render,
// and 2 on cancellation. The first source that applies wins: a whole cached picture, then the
// material's kept canvas, then a fresh render. A fresh render clears the canvases and renders the
// content (possibly resumed from a stored stage), then masks and effects. The result is then kept
// in the material or stored in the canvas cache, and the back canvas is sized for the caller.
int32_t AbstractMaterial::RenderLayerTexture(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                                             const TriangleListVector& lists, int32_t first, int32_t last,
                                             const std::shared_ptr<Camera>& camera, Renderer& renderer,
                                             int32_t quality, int32_t compositionWidth, int32_t compositionHeight,
                                             float pixelAspect, const LayerGroupRecords& groupRecords,
                                             RenderLookupTables& lookup, int32_t flags) {
  // A cancel seen before any GL work returns 2 without touching the surface.
  if (renderer.IsCancelled()) return 2;
  // No list at `first`, or one that cannot be read: no layer to render.
  if (first < 0 || static_cast<size_t>(first) >= lists.size()) return 1;
  LayerListFacts facts;
  if (!ListFacts(lists[static_cast<size_t>(first)], facts)) return 1;
  // The GL check comes after the fact check, so an unreadable list returns 1 even from a renderer
  // without a surface.
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to render a layer into");

  const std::shared_ptr<CanvasSurface> surface = renderer.Surface();
  const RendererSettings settings = renderer.Settings();
  LayerStageRecord stage;
  std::shared_ptr<Canvas> cached;
  // The two outcomes exclude each other. A true result (resume from the stage record) always
  // leaves `cached` empty, and a found whole picture comes with false.
  const bool useStage = FindCachedLayerCanvas(facts.name, settings, camera, lists, first, last, groupRecords,
                                              renderer, stage, cached);
  if (renderer.IsCancelled()) return 2;
  // The passes before may have left the surface unbound.
  surface->Bind();

  int32_t limitWidth = 0;
  int32_t limitHeight = 0;
  // Cached path: the finished picture is copied in and nothing is rendered.
  if (cached) {
    Limits(destination, settings, limitWidth, limitHeight);
    // For these kinds the layer's size is the size of the cached picture, so width_/height_ and
    // the effect chain sizes are taken from it before the copy.
    if (kind_ == MaterialKind_TextBox || kind_ == MaterialKind_Effect3DLayer || kind_ == MaterialKind_Model3D) {
      width_ = static_cast<int32_t>(cached->Width());
      height_ = static_cast<int32_t>(cached->Height());
      UpdateEffectChainSizes(renderer, facts.localMatrix);
    }
    surface->PrepareBackCanvas(false, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                               std::min(settings.MaxWidth(), limitWidth), std::min(settings.MaxHeight(), limitHeight),
                               renderer.GetResourceManager(), quality);
    surface->CopyIntoCanvas(cached, kind_, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), renderer);
    return renderer.IsCancelled() ? 2 : 0;
  }

  // Reached only without a cached picture. Kept-canvas materials never get one, since
  // FindCachedLayerCanvas returns false for any cacheMode_ other than 0.
  if (keptCanvas_) {
    surface->RestoreOverrideCanvas(keptCanvas_);
    return renderer.IsCancelled() ? 2 : 0;
  }

  // Both canvases start transparent, unless the content only hands its
  // picture over as the override or overwrites the whole active canvas (then
  // neither is read before a pass that clears or wholly overwrites it).
  const AbstractMaterial& source = settings.useProxies && proxyMaterial_ ? *proxyMaterial_ : *this;
  ShaderState& shaderState = *renderer.ShaderStateRef();
  // A resumed render never counts as overwriting, so it always gets the clears.
  const bool overwrites = !useStage && source.ContentOverwritesActiveCanvas(renderer);
  if (useStage || !(source.ContentIsOverrideOnly() || overwrites)) {
    surface->DrawQuad(shaderState);
    surface->DrawSwapped(shaderState);
  } else {
    surface->ClearOverrideCanvas();
  }
  // The clears leave the shader state bound; it is released before the content render sets its
  // own.
  shaderState.Release();

  // An out-of-range groupIndex gets an empty light map, so RenderSource always receives a valid
  // reference.
  static const LightDataMap noLights;
  const LightDataMap& groupRecord =
      groupIndex >= 0 && static_cast<size_t>(groupIndex) < groupRecords.size()
          ? groupRecords[static_cast<size_t>(groupIndex)]
          : noLights;
  const int32_t result =
      RenderSource(stage, destination, lists, first, last, camera, renderer, quality, pixelAspect, groupRecord, lookup);
  // Only the overwriting case skipped the clears, so only it must clear now when the content
  // produced nothing.
  if (result == 1 && overwrites) {
    // Without a picture the surface is left cleared, as it is after the
    // clears that were left out.
    surface->Bind();
    surface->DrawQuad(shaderState);
    surface->DrawSwapped(shaderState);
    shaderState.Release();
  }
  // A result of 1 or 2 skips masks, effects and caching, so no empty or partial picture is stored.
  if (result != 0) return result;

  const Canvas& active = *surface->ActiveCanvas();
  // The back canvas takes the active canvas's pixel size before the mask and effect passes swap
  // between the two.
  surface->PrepareCanvasLike(true, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                             static_cast<int32_t>(active.PixelWidth()), static_cast<int32_t>(active.PixelHeight()),
                             renderer.GetResourceManager(), quality);

  // Either of the bits 2 and 4 enables the mask and effect passes.
  if (flags & 6) {
    // Only a cancel (2) stops here; any other result of the masks or effects still lets the
    // picture be kept or cached.
    if (RenderMasksAndEffects(useStage, stage, lists, first, last, camera, renderer, quality, compositionWidth,
                              compositionHeight) == 2)
      return 2;
  }

  if (generateMipmaps_ && renderer.MipmapsEnabled()) surface->ActiveCanvas()->texture->GenerateMipmaps();

  // cacheMode_ 1 keeps the picture in the material, so later calls restore it above. Otherwise a
  // layer with an ID is stored in the canvas cache under the composition frame and settings.
  if (cacheMode_ == 1) {
    KeepRenderedCanvas(renderer, quality);
  } else if (!facts.layerID.IsNull() && renderer.GetCanvasCache()) {
    renderer.GetCanvasCache()->StoreActiveCanvas(compositionFrame_, facts.name, facts.layerID, settings, renderer);
  }

  Limits(destination, settings, limitWidth, limitHeight);
  surface->PrepareBackCanvas(true, static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                             std::min(settings.MaxWidth(), limitWidth), std::min(settings.MaxHeight(), limitHeight),
                             renderer.GetResourceManager(), quality);
  return renderer.IsCancelled() ? 2 : 0;
}

// Returns true only when the stage cache holds a record for this list's layer, and then `stage` is
// filled so the render can resume part way. Otherwise it returns false, and `cached` may hold a
// whole finished picture.
bool AbstractMaterial::FindCachedLayerCanvas(const std::wstring& name, const RendererSettings& settings,
                                             const std::shared_ptr<Camera>& camera, const TriangleListVector& lists,
                                             int32_t first, int32_t, const LayerGroupRecords& groupRecords,
                                             Renderer& renderer, LayerStageRecord& stage,
                                             std::shared_ptr<Canvas>& cached) {
  // Every path out that finds no cached picture must leave `cached` empty; RenderLayerTexture
  // tests it first.
  cached.reset();
  LayerListFacts facts;
  if (!ListFacts(FirstList(lists, first), facts)) return false;
  const std::shared_ptr<CanvasCache>& cache = renderer.GetCanvasCache();

  // Lists of no layer (particles, placeholders) and kept-canvas materials
  // never use the canvas cache, not even to compare their light sets.
  if (cacheMode_ != 0 || facts.layerID.IsNull()) return false;

  const bool refresh = camera && camera->LayerFlag();
  const bool changed =
      cache && cache->DependenciesChanged(compositionFrame_, name, facts.layerID, settings, groupRecords);
  const AbstractMaterial* listMaterial = facts.material ? facts.material : this;
  const bool textRefresh = listMaterial->Kind() == MaterialKind_TextBox && facts.receivesReflections;

  // Any of these makes a stored picture stale. Its cache entry is erased, so a later Find cannot
  // return it, and the layer renders in full.
  if (refresh || changed || settings.cacheOption || textRefresh) {
    if (cache && cache->IsEnabled()) cache->EraseItem(CanvasCache::MakeKey(compositionFrame_, name, facts.layerID, settings));
    return false;
  }

  // The stage record counts only when its edit layer's ID equals this list's layer ID; a record of
  // another layer falls through to the whole-picture lookup.
  if (LayerMaterialCache* stages = LayerStageCacheOf(renderer)) {
    stage = stages->Lookup(settings, facts.layerID);
    if (LayerStageRecord::LayerID(stage) == facts.layerID) return true;
  }
  if (cache) {
    const CanvasCacheItemPtr item = cache->Find(compositionFrame_, name, facts.layerID, settings);
    if (item) cached = item->canvas;
  }
  return false;
}

// Renders the layer's content into the active canvas, or puts a stored stage picture there
// instead, and keeps the stage cache up to date. Returns 2 on cancel; otherwise it returns the
// content render's result, or 0 when that render was skipped. Stage bookkeeping happens only when
// the record belongs to this list's layer.
int32_t AbstractMaterial::RenderSource(LayerStageRecord& stage, const std::shared_ptr<Canvas>& destination,
                                       const TriangleListVector& lists, int32_t first, int32_t last,
                                       const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                       float pixelAspect, const LightDataMap& groupRecord,
                                       RenderLookupTables& lookup) {
  const std::shared_ptr<TriangleList> firstList = FirstList(lists, first);
  LayerListFacts facts;
  if (!ListFacts(firstList, facts)) return 1;
  const RendererSettings& settings = renderer.Settings();
  LayerMaterialCache* stages = LayerStageCacheOf(renderer);

  const bool own = !facts.layerID.IsNull() && facts.layerID == LayerStageRecord::LayerID(stage);
  bool mustRender = true;
  bool render = true;
  // With a resume point: stored content and a usable stage skip the render (render false,
  // mustRender false). Stored content with an unusable stage renders and stores again. Missing
  // content renders and stores it.
  if (own && stage.resume.stage != LayerStage_Nothing) {
    const CanvasCacheItemPtr item = stages ? stages->GetContent(settings) : nullptr;
    mustRender = !item;
    if (!CanResume(stage)) {
      mustRender = true;
    } else {
      render = !item;
    }
  }

  // A skipped render counts as success; the stored picture is copied in below.
  int32_t result = 0;
  if (render) {
    // The model layers of a kind-1 range draw in one model render: the
    // others' groups join this material's until the content is drawn.
    auto* model = dynamic_cast<Model3DLayerMaterial*>(this);
    std::optional<Model3DGroupMergeGuard> merge;
    if (model && firstList && firstList->Kind() == 1 && !(settings.useProxies && proxyMaterial_)) {
      merge.emplace(*model);
      // Only lists from first+1 to last that lie in the vector and carry a model material join.
      // Other lists in the range are passed over.
      for (int32_t i = first + 1; i <= last && static_cast<size_t>(i) < lists.size(); ++i) {
        const auto& other = lists[static_cast<size_t>(i)];
        if (auto* more = other ? dynamic_cast<Model3DLayerMaterial*>(other->Material().get()) : nullptr)
          model->AppendChildLists(*more);
      }
    }
    if (settings.useProxies && proxyMaterial_) {
      result = proxyMaterial_->RenderContent(destination, firstList, camera, renderer, quality, pixelAspect,
                                             groupRecord, lookup);
    } else {
      result = RenderContent(destination, firstList, camera, renderer, quality, pixelAspect, groupRecord, lookup);
    }
    // A cancel returns before any stage is stored, so no partial picture enters the stage cache.
    if (result == 2) return 2;
  }

  // Lists of no stage record return the content result without touching the stage cache.
  if (!own) return result;
  if (mustRender && stages) stages->StoreContent(settings, renderer);

  bool used = false;
  // The same test as CanResume for the two stages that start from a stored picture. `used` marks
  // that such a picture exists, so it is not stored again below.
  if ((stage.resume.stage == LayerStage_Content &&
       ((stage.contentCanvas && stage.contentCanvas->canvas) || HoldsStageCanvas(stage))) ||
      (stage.resume.stage == LayerStage_PartialMasks && HoldsStageCanvas(stage))) {
    used = true;
    // A fresh render already left the content on the surface. Only a skipped one copies the resume
    // picture in and finishes the content from it.
    if (!mustRender) {
      const CanvasCacheItemPtr& resumeFrom = LayerStageRecord::ResumeCanvas(stage);
      renderer.Surface()->CopyIntoCanvas(resumeFrom->canvas, kind_, static_cast<uint32_t>(width_),
                                         static_cast<uint32_t>(height_), renderer);
      FinishContent(firstList, camera, pixelAspect, renderer);
    }
  }
  // The record wants a picture at Content or PartialMasks, but none was stored yet, so the current
  // canvas is stored as the stage.
  if ((stage.store.stage == LayerStage_Content || stage.store.stage == LayerStage_PartialMasks) && !used && stages)
    stages->StoreStageCanvas(settings, renderer);
  return result;
}

// Only kind-0 lists get masks and effects; other kinds and unreadable lists return 0 at once. The
// stage record is passed on only when resuming. Returns 2 on cancel, otherwise the last pass's
// result.
int32_t AbstractMaterial::RenderMasksAndEffects(bool useStage, LayerStageRecord& stage,
                                                const TriangleListVector& lists, int32_t first, int32_t,
                                                const std::shared_ptr<Camera>& camera, Renderer& renderer,
                                                int32_t quality, int32_t compositionWidth,
                                                int32_t compositionHeight) {
  LayerListFacts facts;
  if (!ListFacts(FirstList(lists, first), facts)) return 0;
  if (facts.listKind != 0) return 0;

  const int32_t resume = stage.resume.stage;
  bool masksRan = false;
  int32_t result = 0;
  // Masks run unless resuming past Masked. A resume at Effect (4) skips them; one at PartialMasks
  // (2) or Masked (3) runs them from the record.
  if (!useStage || resume <= LayerStage_Masked) {
    result = ApplyMasks(useStage ? &stage : nullptr, renderer, quality);
    masksRan = true;
    if (result == 2 || renderer.IsCancelled()) return 2;
  }
  // Effects need masks to have succeeded (result 0). When resuming, they also need a resume at
  // Effect or a mask pass just run.
  if (renderer.Settings().effectsEnabled && result == 0 &&
      (!useStage || resume == LayerStage_Effect || masksRan)) {
    result = RenderEffectChain(useStage ? &stage : nullptr, facts.localMatrix, camera, renderer, quality,
                               compositionWidth, compositionHeight, zytl::ZyID());
    if (result == 2 || renderer.IsCancelled()) return 2;
  }
  return result;
}

// Copies the active canvas into keptCanvas_ for later restores. The surface is detached and the
// default framebuffer bound for the copy, then the surface's framebuffer and active canvas are put
// back. If the pool has no free texture, keptCanvas_ stays empty and the next call renders again.
void AbstractMaterial::KeepRenderedCanvas(Renderer& renderer, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  surface.Detach(false);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  const Canvas& active = *surface.ActiveCanvas();
  const auto& resources = renderer.GetResourceManager();
  ResourcePool* pool = resources ? resources->Pool().get() : nullptr;
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  if (pool) {
    // Only a texture already free in the pool: a kept canvas must not grow
    // the pool.
    TextureOptions options;
    options.tryFreeList = true;
    options.create = false;
    options.unpooled = false;
    // SizeMode_AtLeast may return a larger texture; SetSize below records the picture's own pixel
    // size on it.
    texture = pool->GetTexture(static_cast<int32_t>(active.PixelWidth()), static_cast<int32_t>(active.PixelHeight()),
                               InternalFormatForBitsPerChannel(surface.BitsPerChannel()), SizeMode_AtLeast, GL_RGBA,
                               GL_UNSIGNED_BYTE, 0, nullptr, &options);
  }
  if (texture) {
    keptCanvas_ = std::make_shared<Canvas>(texture);
    keptCanvas_->SetSize(active.PixelWidth(), active.PixelHeight(), quality);
    keptCanvas_->CopyFromCanvas(active, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(), 3);
  }
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
}

}  // namespace kavo::lumo::lib
