// Ranges that mix flat polygon lists with 3D-model lists: one model render
// for all the models of the range, blended as a quad, with the polygons
// depth-tested against the models behind and in front of that quad.
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/depth/DepthMap.h"
#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/ClipPlanes.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/layers/Effect3DLayer.h"

namespace kavo::lumo::lib {

namespace {

// Index into the state's program table for the strip draw in CopyDestinationIntoBuffer.
constexpr int32_t kDepthLayerCopyProgram = 3;

// Returns -1 for a list with no material.
int32_t DepthLayerMaterialKind(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

// Requires both the material kind and the list type; a list of Kind 1 alone does not count, unlike
// in the eligible check.
bool IsModelListOfType2(const TriangleList& list) {
  return DepthLayerMaterialKind(list) == MaterialKind_Model3D && list.Type() == TriangleListType_Model3D;
}

// Everything the draw lends out of its lists and materials for one call:
// the gathered list's child entries and identifier option, and the model
// material's groups. Put back on every way out, also when a callee throws.
class DepthLayerLoans {
 public:
  DepthLayerLoans() = default;
  DepthLayerLoans(const DepthLayerLoans&) = delete;
  DepthLayerLoans& operator=(const DepthLayerLoans&) = delete;
  // Ends the group merge first, then puts back the child entries and caller data that Keep
  // snapshotted. It runs on every return and on throws, including the early cancellation returns.
  ~DepthLayerLoans() {
    groups_.reset();
    if (gathered_) {
      gathered_->ChildEntries() = std::move(childEntries_);
      gathered_->SetCallerData(callerData_);
    }
  }
  // Must run once, with the first model list and before anything is appended to its child entries
  // or its caller data is set, because it snapshots both. A null model merges no groups.
  void Keep(const std::shared_ptr<TriangleList>& gathered, Model3DLayerMaterial* model) {
    gathered_ = gathered;
    childEntries_ = gathered->ChildEntries();
    callerData_ = gathered->CallerData();
    if (model) groups_.emplace(*model);
  }
  // Called right after the model render, so that the layer ID written into the caller data does
  // not reach later draws; the destructor restores it again.
  void PutBackCallerData() {
    if (gathered_) gathered_->SetCallerData(callerData_);
  }

 private:
  std::shared_ptr<TriangleList> gathered_;
  std::vector<std::shared_ptr<ClipPlane>> childEntries_;
  TriangleListCallerData callerData_{};
  std::optional<Model3DGroupMergeGuard> groups_;
};

std::shared_ptr<TextureEnvMode> DepthLayerQuadMode() {
  auto mode = std::make_shared<TextureEnvMode>();
  TextureEnvMode::Construct(*mode, 0, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false), 0.0f);
  return mode;
}

// The destination copied into the multisample buffer, so that the second
// polygon draw blends over the picture so far.
void CopyDestinationIntoBuffer(CanvasSurface& surface, ShaderState& state, const Canvas& destination,
                               const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer) {
  // The multisample buffer is started with a program quad the size of the destination texture. The
  // destination's texture is then bound for sampling and the state released, before the copy draw.
  const zytl::gl::ZyTexture& texture = *destination.Texture();
  surface.BeginMultisample(renderBuffer);
  DrawQuadWithProgram(0.0f, 0.0f, static_cast<int32_t>(texture.width), static_cast<int32_t>(texture.height), state,
                      0.0f, 0.0f, 0.0f, 0.0f);
  surface.ActiveCanvas()->UnbindTexture();
  destination.BindTexture();
  state.Release();
  // A view of the destination's texture: drawing sizes the canvas it runs
  // on, and the destination keeps its logical size.
  Canvas view(destination.Texture());
  const float w = static_cast<float>(texture.width);
  const float h = static_cast<float>(texture.height);
  const float u = destination.uExtent;
  const float v = destination.vExtent;
  // Four vertices of x, y, u, v as a strip: (0,0,0,0), (w,0,u,0), (0,h,0,v), (w,h,u,v). The
  // destination's extents are the far texture coordinates, so only that part of the texture is
  // sampled.
  const float strip[16] = {0.0f, 0.0f, 0.0f, 0.0f, w, 0.0f, u, 0.0f, 0.0f, h, 0.0f, v, w, h, u, v};
  view.DrawWithProgram(strip, 16, texture.width, texture.height, 2, *state.ProgramTable(), kDepthLayerCopyProgram,
                       false);
  // Restores the active canvas's binding, detaches the multisample colour attachment and binds the
  // surface's own frame buffer again, so later draws land on the normal target.
  surface.ActiveCanvas()->BindTexture();
  surface.MultisampleFrameBuffer()->Detach(GL_COLOR_ATTACHMENT0);
  surface.MultisampleFrameBuffer()->Unbind();
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace

ScopedDepthMap::ScopedDepthMap(Renderer& renderer, const TriangleListVector& lists,
                               const std::shared_ptr<Camera>& camera, int32_t width, int32_t height, int32_t quality)
    : renderer_(renderer) {
  // Without lists, a camera or depth of field, map_ stays empty, Map() gives nothing and the
  // destructor does nothing.
  if (lists.empty() || !camera || !camera->HasDepthOfField()) return;
  CanvasSurface& surface = *renderer.Surface();
  const RendererSettings& settings = renderer.Settings();
  // The map's textures stay within the largest size the settings allow.
  const int32_t pw = std::max(1, std::min(width, settings.MaxWidth()));
  const int32_t ph = std::max(1, std::min(height, settings.MaxHeight()));
  surface.Detach(false);
  // The surface is detached while the map is built and reattached on both paths, so a throwing
  // DepthMap constructor still leaves the active canvas attached.
  try {
    map_ = std::make_shared<DepthMap>(renderer, pw, ph, static_cast<uint32_t>(std::max(width, 0)),
                                      static_cast<uint32_t>(std::max(height, 0)), quality);
  } catch (...) {
    surface.AttachActiveCanvas();
    throw;
  }
  surface.AttachActiveCanvas();
  // Registered so that the map's memory counts while it lives; the destructor deregisters it
  // before dropping it.
  if (renderer.GetResourceManager()) renderer.GetResourceManager()->RegisterCache(map_.get());
}

ScopedDepthMap::~ScopedDepthMap() {
  if (!map_) return;
  if (renderer_.GetResourceManager()) renderer_.GetResourceManager()->DeregisterCache(map_.get(), true);
  map_.reset();
}

// Returns 2 when the renderer is cancelled and 0 otherwise, including when there is nothing to
// draw. The unnamed third argument is ignored.
int32_t DrawGroupLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex, int32_t,
                       const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                       Renderer& renderer, int32_t quality, float pixelAspect, const LayerGroupRecords& groupRecords,
                       RenderLookupTables& lookup, const AbstractMaterial::RenderBufferPtr& renderBuffer,
                       bool keepOverride, const TriangleListVector& lists, const std::shared_ptr<DepthMap>& depthMap,
                       const std::shared_ptr<DepthTest>& depthTest) {
  if (renderer.IsCancelled()) return 2;
  if (lists.empty() || !lists.front() || !lists.front()->Material()) return 0;
  const std::shared_ptr<AbstractMaterial> material = lists.front()->Material();
  CanvasSurface& surface = *renderer.Surface();
  const CanvasPtr& kept = material->KeptCanvas();
  // The material's kept canvas becomes the override only when it is not already the active
  // texture.
  if (kept && kept->TextureName() != surface.ActiveCanvas()->TextureName()) surface.SetOverrideCanvasAndBind(kept);
  const int32_t last = static_cast<int32_t>(lists.size()) - 1;
  // With a depth map, the whole list range 0..last goes through the depth-of-field path; otherwise
  // the material draws it into the composition.
  if (depthMap) {
    DrawGroupWithDepthOfField(destination, groupIndex, lists, {0, last}, camera, sceneCamera, groupRecords, true,
                              quality == 3, static_cast<int32_t>(destination->Width()),
                              static_cast<int32_t>(destination->Height()), pixelAspect, lookup, depthMap, renderer,
                              depthTest, quality);
  } else {
    material->DrawIntoComposition(destination, nullptr, groupIndex, lists, 0, last, camera, sceneCamera, renderer,
                                  quality, pixelAspect, groupRecords, lookup, renderBuffer, depthTest, keepOverride);
  }
  return 0;
}

void RenderEffect3DDepthLayers(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                               const TriangleListVector& lists, std::pair<int32_t, int32_t> range,
                               const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                               Renderer& renderer, int32_t quality, float pixelAspect,
                               const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                               const AbstractMaterial::RenderBufferPtr& renderBuffer, bool keepOverride,
                               const std::wstring& keyPrefix,
                               const std::shared_ptr<kavo::project::Effect3DLayer>& effectLayer) {
  if (!destination) throw std::invalid_argument("Depth layers: no destination canvas");
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("Depth layers: the renderer has no canvas surface");
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const int32_t pass = renderer.Settings().RenderPass();
  // In reflection passes the renderer's reference lists are the receivers, and the front one is
  // the receiver being rendered.
  const bool reflectionPass = pass == RenderPass_CubeFace || pass == RenderPass_PlanarReflection;
  const TriangleListVector& reflections = renderer.ReferenceLists();
  const std::shared_ptr<TriangleList> reflectionFront = reflections.empty() ? nullptr : reflections.front();

  auto eligible = [&](const TriangleList& list) {
    if (DepthLayerMaterialKind(list) != MaterialKind_Model3D) return false;
    // A list qualifies by a model material together with either the model list type or Kind 1. In
    // passes that are neither normal nor reflection, no list qualifies.
    if (list.Type() != TriangleListType_Model3D && list.Kind() != 1) return false;
    if (pass == RenderPass_Normal) return true;
    // A receiver's own model stays out of its reflection.
    return reflectionPass && reflectionFront && reflectionFront->SecondName() != list.SecondName();
  };
  // The range is clamped to the list; for example, {-2, 10} over 5 lists gives 0..4, and an empty
  // list gives last = -1, so the loop does nothing.
  const int32_t first = std::max(range.first, 0);
  const int32_t last = std::min(range.second, static_cast<int32_t>(lists.size()) - 1);

  // The polygons, and every model of the range merged into the first so
  // that they draw in one render and hide each other properly.
  DepthLayerLoans loans;
  TriangleListVector polygons;
  std::shared_ptr<TriangleList> gathered;
  std::shared_ptr<AbstractMaterial> model;
  Model3DLayerMaterial* merged = nullptr;
  std::vector<const AbstractMaterial*> mergedMaterials;
  for (int32_t i = first; i <= last; ++i) {
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(i)];
    if (!list || !list->Material()) continue;
    // Kind 1 lists without a model material are flat polygons, drawn around the model quad rather
    // than merged.
    if (list->Kind() == 1 && DepthLayerMaterialKind(*list) != MaterialKind_Model3D) {
      polygons.push_back(list);
      continue;
    }
    if (!eligible(*list)) continue;
    // The first eligible list becomes the gathered list, whose material does the single model
    // render. Its state is snapshotted before anything is merged into it.
    if (!gathered) {
      gathered = list;
      model = list->Material();
      merged = dynamic_cast<Model3DLayerMaterial*>(model.get());
      loans.Keep(gathered, merged);
      mergedMaterials.push_back(model.get());
      continue;
    }
    // Each other model joins once, however many pieces of it the range
    // holds.
    auto* other = dynamic_cast<Model3DLayerMaterial*>(list->Material().get());
    // mergedMaterials compares by material pointer, so a model split into three lists in the range
    // appends its child lists once. The child entries of every piece are still appended below.
    if (merged && other &&
        std::find(mergedMaterials.begin(), mergedMaterials.end(), other) == mergedMaterials.end()) {
      merged->AppendChildLists(*other);
      mergedMaterials.push_back(other);
    }
    if (list != gathered) {
      const auto& more = list->ChildEntries();
      gathered->ChildEntries().insert(gathered->ChildEntries().end(), more.begin(), more.end());
    }
  }
  if (gathered) RemoveOpposingPlanes(gathered->ChildEntries());

  const uint32_t destinationWidth = destination->Width();
  const uint32_t destinationHeight = destination->Height();
  // Nothing to draw into a reflection.
  if (!gathered && polygons.empty() && reflectionPass) {
    surface.AttachCanvas(destination);
    surface.BackCanvas()->SetSize(destinationWidth, destinationHeight, quality);
    return;
  }
  if (renderer.IsCancelled()) return;

  // The depth the polygons are tested against: the models', or the
  // effect's stored depth layer.
  const auto findLayerMap = [&]() -> std::shared_ptr<DepthMapCacheItem> {
    if (!effectLayer || effectLayer->DepthLayerID().IsNull() || !lookup.depthMaps) return nullptr;
    return lookup.depthMaps->Find(keyPrefix, effectLayer->DepthLayerID().ToWString());
  };
  std::shared_ptr<DepthMapCacheItem> layerMap;
  ScopedCacheRegistration depthScope(&renderer);
  std::shared_ptr<DepthTest> depthTest;
  if (gathered || reflectionPass) {
    std::shared_ptr<TriangleList> source = gathered;
    bool sourceFromReflection = false;
    // With no model to gather in a reflection, a model receiver supplies the depth. The source is
    // the range list named like the receiver, or the receiver itself when there is an effect
    // layer; entry 0 of reflections is then skipped below.
    if (reflectionPass && !gathered && reflectionFront && IsModelListOfType2(*reflectionFront)) {
      for (int32_t i = first; i <= last && !source; ++i) {
        const auto& list = lists[static_cast<size_t>(i)];
        if (list && list->SecondName() == reflectionFront->SecondName()) source = list;
      }
      if (effectLayer) source = reflectionFront;
      sourceFromReflection = source != nullptr;
    }
    // In reflections the depth source takes the receiver's other models
    // for the test only; in normal passes they stay for the model render.
    std::optional<Model3DGroupMergeGuard> sourceGroups;
    auto* sourceModel = source ? dynamic_cast<Model3DLayerMaterial*>(source->Material().get()) : nullptr;
    if (sourceModel) {
      // The guard ends at the close of this block, after the depth test's buffers are filled. In
      // normal passes the source is the gathered model, so its merge lasts until the loans' guard
      // ends.
      if (reflectionPass) sourceGroups.emplace(*sourceModel);
      auto namedInRange = [&](const TriangleList& entry) {
        for (int32_t i = first; i <= last; ++i) {
          const auto& list = lists[static_cast<size_t>(i)];
          if (list && list->SecondName() == entry.SecondName()) return true;
        }
        return false;
      };
      for (size_t k = sourceFromReflection ? 1 : 0; k < reflections.size(); ++k) {
        const auto& entry = reflections[k];
        if (!entry) continue;
        auto* entryModel = dynamic_cast<Model3DLayerMaterial*>(entry->Material().get());
        if (!entryModel) continue;
        // Without an effect layer, a reference list joins only if it is a model-type list named by
        // some list in the range; with one, every model reference joins.
        if (!effectLayer && !(entry->Type() == TriangleListType_Model3D && namedInRange(*entry))) continue;
        sourceModel->AppendChildLists(*entryModel);
      }
    }
    if (source) {
      layerMap = findLayerMap();
      CreateDepthTestWithBuffers(depthScope, depthTest, source, camera, GL_LEQUAL);
      if (depthTest) depthTest->SetDepthSource(layerMap);
      // In reflection passes the test's depth is built here, at once, from the source and its
      // appended models; in normal passes nothing is begun here.
      if (reflectionPass && depthTest) {
        depthTest->Begin(renderer, quality, surface);
        if (depthTest->IsActive()) depthTest->End(quality, surface);
      }
    }
  } else {
    // With neither models nor a reflection, only the effect's stored depth layer can drive a test,
    // which has no source list.
    layerMap = findLayerMap();
    if (layerMap) {
      CreateDepthTestWithBuffers(depthScope, depthTest, nullptr, camera, GL_LEQUAL);
      if (depthTest) depthTest->SetDepthSource(layerMap);
    }
  }
  if (renderer.IsCancelled()) return;

  // The models render into a canvas of their own: the polygons behind
  // them must reach the destination first.
  CanvasPtr modelCanvas;
  if (model) {
    surface.ActiveCanvas()->UnbindTexture();
    // The pool gives at least the destination size, in the destination's format, with each side at
    // least 1. SetSize then sets the logical size.
    modelCanvas = MakePooledCanvas(renderer.GetResourcePool().get(),
                                   static_cast<int32_t>(std::max(destinationWidth, 1u)),
                                   static_cast<int32_t>(std::max(destinationHeight, 1u)),
                                   destination->Texture()->InternalFormat(), SizeMode_AtLeast, GL_RGBA,
                                   GL_UNSIGNED_BYTE);
    modelCanvas->SetSize(destinationWidth, destinationHeight, quality);
    // An override canvas is cleared and swapped in as active, so the picture drawn into it so far
    // is kept for the polygons.
    if (const CanvasPtr override = surface.OverrideCanvas()) {
      // The override's picture becomes the current one.
      surface.ClearOverrideCanvas();
      surface.SwapActiveCanvas(override);
    } else {
      surface.CurrentCanvas()->BindTexture();
    }
    surface.AttachCanvas(modelCanvas);
    if (layerMap && layerMap->owner) {
      TriangleListCallerData id{};
      const zytl::ZyID& owner = layerMap->owner->LayerID();
      // The copy requires TriangleListCallerData to hold at least sizeof(ZyID) bytes. It tells the
      // model render which layer owns the stored depth.
      std::memcpy(id.data(), &owner, sizeof owner);
      gathered->SetCallerData(id);
    }
    static const LightDataMap kNoLights;
    // An out-of-range group index, such as -1, renders with an empty light map.
    const LightDataMap& groupRecord =
        groupIndex >= 0 && static_cast<size_t>(groupIndex) < groupRecords.size()
            ? groupRecords[static_cast<size_t>(groupIndex)]
            : kNoLights;
    model->RenderContent(destination, gathered, camera, renderer, quality, pixelAspect, groupRecord, lookup);
    loans.PutBackCallerData();
    // The model picture is swapped out of the surface, so the next draws go to the destination.
    surface.SwapWithCanvas(modelCanvas);
  }
  if (renderer.IsCancelled()) return;

  // The polygons behind the models.
  const ScopedDepthMap lensMap(renderer, polygons, camera, static_cast<int32_t>(destinationWidth),
                               static_cast<int32_t>(destinationHeight), quality);
  if (!polygons.empty() && depthTest) {
    // GREATER passes only fragments farther than the stored depth, that is, the polygons behind
    // the models. Without a depth test, polygons are drawn only in the second draw.
    depthTest->SetDepthFunction(GL_GREATER);
    DrawGroupLists(destination, groupIndex, 0, camera, sceneCamera, renderer, quality, pixelAspect, groupRecords,
                   lookup, renderBuffer, keepOverride, polygons, lensMap.Map(), depthTest);
    depthTest->SetDepthSource(nullptr);
    surface.AttachCanvas(destination);
    destination->SetSize(destinationWidth, destinationHeight, quality);
  }

  // The models, as one quad.
  if (renderer.IsCancelled()) return;
  if (modelCanvas) {
    surface.SwapWithCanvas(modelCanvas);
    // At quality 3 the quad is drawn at quality 2.
    DrawLayerQuad(destination, gathered, DepthLayerQuadMode(), 0, renderer, quality == 3 ? 2 : quality, 1.0f,
                  nullptr, false);
    if (!polygons.empty()) {
      surface.AttachCanvas(destination);
      destination->SetSize(destinationWidth, destinationHeight, quality);
      // At quality 3 with a render buffer, the picture so far is copied into the multisample
      // buffer, so the polygons in front blend over it.
      if (quality == 3 && renderBuffer) CopyDestinationIntoBuffer(surface, state, *destination, renderBuffer);
    }
  }

  // The polygons in front of them.
  if (renderer.IsCancelled()) return;
  if (!polygons.empty()) {
    if (depthTest) {
      // Reflection passes refill the depth from the reference lists before the second draw. LEQUAL
      // then passes the polygons at or in front of the models.
      if (reflectionPass) depthTest->RenderDepthPrepass(renderer, quality, reflections, 0.0f);
      depthTest->SetDepthFunction(GL_LEQUAL);
    }
    DrawGroupLists(destination, groupIndex, 0, camera, sceneCamera, renderer, quality, pixelAspect, groupRecords,
                   lookup, renderBuffer, keepOverride, polygons, lensMap.Map(), depthTest);
  }
  // Reached only when not cancelled; the early returns skip this error check.
  zytl::gl::GLCheckRuntimeErrors();
}

}  // namespace kavo::lumo::lib
