/*
 * Fills a layer parameter's PF_LayerDef when a plug-in checks one out. It finds the layer the
 * parameter names (at index 0, the effect's own parent layer) in the effect's composition, writes
 * its geometry into the record and, when pixels are asked for, has it drawn and converted into a
 * world. Inside a smart render the render context's renderer draws it. Otherwise the application's
 * render manager draws it into a cached texture. Worlds live in prog.worldCache, keyed by
 * parameter index and composition frame, with a use count. Each CheckoutLayerParam that hands out
 * pixels must be matched by one CheckinLayerParam, which frees the world on its last use.
 */
#include "ae/params/LayerParamCheckout.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/worlds/TextureWorlds.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "foundation/util/RenderResolution.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/RendererReservations.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AbstractAsset.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

// The integer rides in a pointer-sized reserved field as a number; it is never an address to
// dereference.
void* LayerWord(intptr_t value) { return reinterpret_cast<void*>(value); }

// The layer's picture size by its kind, as the record's 16-bit fields hold it.
void LayerPictureSize(const project::AbstractLayer& layer, const project::CompositionAsset& composition,
               const project::Project& project, int16_t& width, int16_t& height) {
  // Asset layers take their source asset's size, or 0 x 0 when the asset is not found. The listed
  // generated kinds take the composition's size. Every other kind stays 0 x 0, which later makes
  // the render manager path draw nothing.
  int w = 0, h = 0;
  switch (layer.Kind()) {
    case project::LayerKindAsset:
      if (const auto asset = layer.SourceAsset(project.Assets())) {
        w = asset->Width();
        h = asset->Height();
      }
      break;
    case project::LayerKindEffect3D:
    case project::LayerKindGrade:
    case project::LayerKindText:
    case project::LayerKindModel3D:
      w = composition.Width();
      h = composition.Height();
      break;
    default:
      break;
  }
  // A size fits the record's fields unchanged only up to 32767 pixels a side.
  width = static_cast<int16_t>(w);
  height = static_cast<int16_t>(h);
}

// A world handed out keeps the checkout's geometry words: the depth in the
// first reserved word, the layer's position in the second.
void CopyLayerWorld(const PF_EffectWorld& world, PF_LayerDef& ld) {
  // The whole-record assignment overwrites every field, including the 1-based layer position that
  // CheckoutLayerParam put in reserved1. Saving it first keeps the position the plug-in reads.
  // reserved0 does take the world's value.
  void* position = ld.reserved1;
  ld = world;
  ld.reserved1 = position;
}

// Describes a cache texture whose allocation may be larger than the drawn content. The extents
// give the used fraction: content 1000 x 500 in a 1024 x 512 texture gives extentU = 1000/1024 ≈
// 0.977 and extentV ≈ 0.977.
tagKavoTexture LayerCacheTextureRecord(const zytl::gl::ZyTexture& texture, int width, int height) {
  tagKavoTexture record{};
  record.name = texture.Name();
  record.target = GL_TEXTURE_2D;
  record.internalFormat = GL_RGBA;
  record.allocatedWidth = texture.Width();
  record.allocatedHeight = texture.Height();
  record.contentWidth = width;
  record.contentHeight = height;
  record.extentU = static_cast<float>(width) / static_cast<float>(record.allocatedWidth);
  record.extentV = static_cast<float>(height) / static_cast<float>(record.allocatedHeight);
  record.renderScaleX = record.renderScaleY = 1.0f;
  return record;
}

// The layer drawn by the renderer of a smart render. Null when the layer
// is not drawn; `zeroed` when its reference is null at the render time.
std::shared_ptr<PF_EffectWorld> FetchLayerWithRenderContext(AEPluginFile& file, PFProg& prog,
                                                       project::AbstractPluginInstance* instance, int index,
                                                       const AETime& time, bool& zeroed) {
  // Precondition: prog.renderContext is not null. The caller takes this path only when it is set.
  const tagKavoRenderContext2D& rc = *prog.renderContext;
  // Whatever context was current on entry becomes current again when this scope ends, on return or
  // on exception.
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  if (prog.manager != nullptr)
    if (const std::shared_ptr<OFX::OpenGLContext> context = prog.manager->GetLumoContext()) context->MakeCurrent();
  // The helper of the context now current converts.
  const std::shared_ptr<OFX::PluginRenderHelper> helper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  // The conversion settings come from the call and use the helper of the context made current
  // above.
  WorldConversion conversion = ConversionFor(prog);
  conversion.helper = helper.get();
  // Index 0 is the effect's own input. The render context's source texture is converted directly,
  // with no renderer call, and a missing source gives null.
  if (index == 0) return rc.source != nullptr ? TextureToWorld(conversion, *rc.source) : nullptr;
  // The layer id is read at the render context's time, not at the time the plug-in asked for.
  const zytl::ZyID layer =
      project::ValueAtTimeAs<zytl::ZyID>(*instance->Properties(), file.GetPropertyNameFromIndex(index), rc.time);
  // A null id means the parameter names no layer. `zeroed` tells the caller to clear the whole
  // record rather than keep its geometry.
  if (layer.IsNull()) {
    zeroed = true;
    return nullptr;
  }
  // With no renderer the caller keeps the geometry and hands out no pixels.
  if (prog.renderer == nullptr) return nullptr;
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // When some framebuffer is bound, the render context's output texture becomes its colour
  // attachment 0 before the renderer draws.
  if (bound != 0 && rc.output != nullptr)
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rc.output->name, 0);
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  // Texture unit 0 holds the render source, or nothing when there is none.
  glBindTexture(GL_TEXTURE_2D, rc.source != nullptr ? rc.source->name : 0);
  const int32_t resolution = RenderResolutionFromScale(rc.renderScaleX, rc.renderScaleY, rc.resolutionMode);
  tagKavoTexture texture{};
  // The plug-in's time in whole milliseconds is compared with the render time. Example:
  // AETime{1001, 30} gives 1001*1000/30 = 33366 ms. If rc.time is 33366, the layer comes from the
  // current composition's render. Any other time makes the renderer draw it separately, given the
  // effect instance's ID.
  if (time.Milliseconds() == rc.time)
    prog.renderer->GetLayerTextureInCurrentComposition(layer, rc.compositionFrame, true, resolution, 0, &texture);
  else
    prog.renderer->GetLayerTexture(layer, true, rc.compositionFrame, resolution, 1, instance->ID(), &texture, false);
  // A zero texture name means the renderer produced nothing.
  if (texture.name == 0) return nullptr;
  const std::shared_ptr<lumo::lib::ResourceManager>& resources = prog.renderer->GetResourceManager();
  // The renderer's reservation of the texture lasts through the conversion. The destructor clears
  // it and drops the record of it when the function leaves, also on an exception from
  // TextureToWorld.
  struct Reserved {
    const std::shared_ptr<lumo::lib::ResourceManager>& resources;
    RendererReservations* reservations;
    uint32_t name;
    ~Reserved() {
      if (resources) resources->ClearReservedTexture(name);
      if (reservations != nullptr) reservations->Forget(resources.get(), name);
    }
  };
  // The reservation is recorded before the guard exists, so the guard's Forget has an entry to
  // remove.
  if (prog.reservations != nullptr) prog.reservations->Add(resources, texture.name);
  Reserved reserved{resources, prog.reservations, texture.name};
  return TextureToWorld(conversion, texture);
}

// The layer drawn by the application's render manager into a texture of
// the process-wide cache, in the manager's backup GL context.
std::shared_ptr<PF_EffectWorld> FetchLayerWithRenderManager(PFProg& prog, project::AbstractPluginInstance* instance,
                                                       const std::shared_ptr<project::CompositionAsset>& composition,
                                                       const std::shared_ptr<project::AbstractLayer>& layer,
                                                       int frame, int width, int height) {
  // The render manager is reached through the host manager's project plug-in manager; either step
  // may be missing.
  project::AbstractPluginManager* manager = prog.manager != nullptr ? prog.manager->ProjectPluginManager() : nullptr;
  const std::shared_ptr<project::AbstractRenderManager> renderManager =
      manager != nullptr ? manager->RenderManager() : nullptr;
  // GL gets no empty textures; without the application nothing draws.
  if (!renderManager || width <= 0 || height <= 0) return nullptr;
  OFX::ScopedContextSwitch restore(OFX::OpenGLContext::Current());
  // The drawing happens in the backup context, made current only if one is returned; `restore`
  // puts the caller's context back.
  if (const std::shared_ptr<OFX::OpenGLContext> backup = prog.manager->GetLumoBackupContext(true))
    backup->MakeCurrent();
  // The texture is taken at the layer's picture size from the process-wide cache.
  const std::shared_ptr<TextureCache> cache = GetTextureCache();
  std::shared_ptr<zytl::gl::ZyTexture> texture = cache->AcquireTexture(width, height, GL_RGBA, false);
  // The render context's scale chooses the resolution. Without a render context a fixed default is
  // passed.
  const int32_t resolution =
      prog.renderContext != nullptr
          ? RenderResolutionFromScale(prog.renderContext->renderScaleX, prog.renderContext->renderScaleY,
                                      prog.renderContext->resolutionMode)
          : 2;
  prog.manager->LogInfo(L"After Effects layer checkout: frame " + std::to_wstring(frame));
  // The effect's own object stops the layer's effects: a plug-in asking for
  // its own layer does not draw itself.
  renderManager->RenderLayerToTexture(composition, layer, frame, texture, resolution, instance->ID(), false);
  // Fetched after the switch, so this is the helper of the backup context.
  const std::shared_ptr<OFX::PluginRenderHelper> helper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  WorldConversion conversion = ConversionFor(prog);
  conversion.helper = helper.get();
  // The world is converted from a record whose content size is the layer's size, whatever size the
  // cache allocated.
  return TextureToWorld(conversion, LayerCacheTextureRecord(*texture, width, height));
}

}  // namespace

PF_Err CheckoutLayerParam(AEPluginFile& file, PFProg& prog, project::AbstractPluginInstance* instance, int index,
                          const AETime& time, PF_ParamDef& def, bool fetch) {
  // A null instance leaves `def` as the stored definition and reports success.
  if (instance == nullptr) return PF_Err_NONE;
  auto* effect = dynamic_cast<project::EffectInstance*>(instance);
  const int ms = time.Milliseconds();
  zytl::ZyID layerID;
  // Index 0 is the effect's parent layer. A non-effect instance keeps a null id, which then finds
  // no layer.
  if (index == 0) {
    if (effect != nullptr) layerID = effect->ParentID();
  } else if (instance->Properties()) {
    // Other indexes read the layer id from the parameter's property at the plug-in's time.
    layerID = project::ValueAtTimeAs<zytl::ZyID>(*instance->Properties(), file.GetPropertyNameFromIndex(index), ms);
  }
  // The host manager's plug-in manager is preferred; the instance's own is the fallback.
  project::AbstractPluginManager* manager = prog.manager != nullptr ? prog.manager->ProjectPluginManager() : nullptr;
  if (manager == nullptr) manager = instance->PluginManager();
  const std::shared_ptr<project::Project> project =
      manager != nullptr ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
  // Without a project nothing is written, and `def` keeps the stored definition.
  if (!project) return PF_Err_NONE;
  // Only an effect instance has a composition, taken from its parent timeline's ID.
  const std::shared_ptr<project::CompositionAsset> composition =
      effect != nullptr ? project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(),
                                                                             effect->ParentTimelineID())
                        : nullptr;
  std::shared_ptr<project::AbstractLayer> layer;
  PF_LayerDef& ld = def.u.ld;
  if (composition) {
    layer = composition->FindLayerByID(layerID);
    // A layer not found, a null id included, returns with the geometry untouched.
    if (!layer) return PF_Err_NONE;
    // The position is 1-based, and 0 when the id is not in the layer list. Example: the third
    // entry gives 3.
    intptr_t position = 0;
    const auto layers = composition->Layers();
    for (size_t i = 0; i < layers.size(); ++i)
      if (layers[i] && layers[i]->ID() == layerID) {
        position = static_cast<intptr_t>(i) + 1;
        break;
      }
    int16_t width = 0, height = 0;
    LayerPictureSize(*layer, *composition, *project, width, height);
    // The definition's UI size is set to the picture size as well.
    def.ui_width = width;
    def.ui_height = height;
    // reserved0 carries the call's bits per channel as a number.
    ld.reserved0 = LayerWord(prog.bitsPerChannel);
    ld.reserved1 = LayerWord(position);
    // There are no pixels yet: data stays null and rowbytes 0 unless a world is copied in below.
    ld.data = nullptr;
    ld.rowbytes = 0;
    ld.width = width;
    ld.height = height;
    ld.extent_hint = PF_Rect{0, 0, width, height};
    ld.pix_aspect_ratio = PF_RationalScale{1, 1};
    ld.origin_x = 0;
    ld.origin_y = 0;
  }
  // During smart pre-render only the marker is set, even with no composition, and nothing is
  // drawn.
  if (prog.command == PF_Cmd_SMART_PRE_RENDER) {
    ld.data = PreRenderMarker();
    return PF_Err_NONE;
  }
  // Without `fetch`, or with no layer, the plug-in gets geometry only.
  if (!fetch || !composition || !layer) return PF_Err_NONE;

  // The frame of the composition at the plug-in's time, whatever its scale.
  const int frame = composition->Settings().TimeToFrame(static_cast<double>(ms));
  // A world already drawn for this index and frame is reused. Its count rises, so each of these
  // checkouts needs its own checkin.
  for (PFProg::CachedWorld& cached : prog.worldCache) {
    if (cached.parameterIndex != index || cached.frame != frame || !cached.world) continue;
    CopyLayerWorld(*cached.world, ld);
    ++cached.useCount;
    return PF_Err_NONE;
  }
  std::shared_ptr<PF_EffectWorld> world;
  if (prog.inRender && prog.renderContext != nullptr) {
    bool zeroed = false;
    world = FetchLayerWithRenderContext(file, prog, instance, index, time, zeroed);
    // A parameter naming no layer leaves a fully zeroed record: no geometry and no data.
    if (zeroed) {
      std::memset(&ld, 0, sizeof ld);
      return PF_Err_NONE;
    }
  } else {
    // The size just written to the record sets the drawing size, so a 0 x 0 picture gives no
    // world.
    world = FetchLayerWithRenderManager(prog, instance, composition, layer, frame, ld.width, ld.height);
  }
  // Nothing drawn: the geometry without pixels, never a stale world.
  if (!world) return PF_Err_NONE;
  // The cache entry holds the world, so the data pointer the plug-in gets stays valid until the
  // matching checkin.
  CopyLayerWorld(*world, ld);
  PFProg::CachedWorld entry;
  entry.world = std::move(world);
  entry.parameterIndex = index;
  entry.frame = frame;
  entry.useCount = 1;
  prog.worldCache.push_back(std::move(entry));
  return PF_Err_NONE;
}

// The world is found by its data pointer. Null, the pre-render marker or an unknown pointer
// changes nothing.
void CheckinLayerParam(PFProg& prog, const PF_ParamDef& def) {
  const PF_PixelPtr data = def.u.ld.data;
  if (data == nullptr || data == PreRenderMarker()) return;
  for (auto it = prog.worldCache.begin(); it != prog.worldCache.end(); ++it) {
    if (!it->world || it->world->data != data) continue;
    // Only the first matching entry is counted down. The loop returns at once, so the iterator is
    // not used after the erase.
    if (--it->useCount <= 0) prog.worldCache.erase(it);
    return;
  }
}

}  // namespace kavo::pendrel
