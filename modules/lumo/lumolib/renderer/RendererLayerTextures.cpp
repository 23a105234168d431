// Layer pictures for plug-ins: the lookup and material build of one layer,
// its render into pool canvases of the surface, and the description of the
// result in the plug-in's texture record.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/CompositionLayerTree.h"
#include "modules/lumo/lumolib/materials/InvalidLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/SequenceObjectMaterial.h"
#include "modules/lumo/lumolib/renderer/PluginTextureScopes.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

bool IsRenderableLayerKind(int kind) {
  return kind == project::LayerKindAsset || kind == project::LayerKindEffect3D || kind == project::LayerKindGrade ||
         kind == project::LayerKindText || kind == project::LayerKindModel3D;
}

bool IsMissingMedia(const std::shared_ptr<TriangleList>& list) {
  return list && list->Material() && list->Material()->Kind() == MaterialKind_Invalid;
}

bool IsOutsideMedia(const std::shared_ptr<TriangleList>& list) {
  return IsMissingMedia(list) &&
         static_cast<const InvalidLayerMaterial&>(*list->Material()).Reason() == InvalidLayerReason_OutsideMedia;
}

CompositionLayerMaterial* CompositionOf(const std::shared_ptr<TriangleList>& list) {
  if (!list || !list->Material() || list->Material()->Kind() != MaterialKind_Composition) return nullptr;
  return static_cast<CompositionLayerMaterial*>(list->Material().get());
}

// Materials that draw within the composition's frame take its size.
bool TakesCompositionSize(int32_t kind) {
  return kind == MaterialKind_TextBox || kind == MaterialKind_Grade || kind == MaterialKind_Model3D;
}

// While a request draws through the settings' view camera, the parent
// composition looks through it; put back on its own camera however the
// request ends.
class ParentCameraScope {
 public:
  // Only an active scope keeps the parent. An inactive scope, or one given a null parent, does
  // nothing when it goes.
  ParentCameraScope(CompositionLayerMaterial* parent, bool active) : parent_(active ? parent : nullptr) {}
  ~ParentCameraScope() {
    if (!parent_) return;
    // Errors from the restore are swallowed: the destructor may run while another exception
    // unwinds, and a throw then would end the program.
    try {
      // The composition's own camera at its current frame is put back, undoing the SetCamera call
      // made with the settings' view camera.
      parent_->UpdateCameraAtFrame(parent_->Frame());
    } catch (...) {
    }
  }
  ParentCameraScope(const ParentCameraScope&) = delete;
  ParentCameraScope& operator=(const ParentCameraScope&) = delete;

 private:
  CompositionLayerMaterial* parent_;
};

class LayerFrameScope {
 public:
  // The renderer's current layer frame is saved before it is set, so nested scopes put the frames
  // back in reverse order.
  LayerFrameScope(Renderer& renderer, int32_t frame) : renderer_(renderer), saved_(renderer.CurrentLayerFrame()) {
    renderer.SetCurrentLayerFrame(frame);
  }
  // The frame is put back even when the render inside the scope throws.
  ~LayerFrameScope() { renderer_.SetCurrentLayerFrame(saved_); }
  LayerFrameScope(const LayerFrameScope&) = delete;
  LayerFrameScope& operator=(const LayerFrameScope&) = delete;

 private:
  Renderer& renderer_;
  int32_t saved_;
};

// A list for a plug-in's request made from one the composition draws: the
// same placement, material and records, visible, over the material's quad.
std::shared_ptr<TriangleList> RequestListFrom(const TriangleList& source) {
  // The four corners of the material's quad replace the source's points. Every other part of the
  // geometry is taken from the source as it is.
  const QuadCornerList corners = source.Material()->QuadCorners();
  Point3 placed[4] = {corners[0], corners[1], corners[2], corners[3]};
  const PrimitiveGeometry& geometry = source.Geometry();
  TriangleListDescription description;
  description.kind = source.Kind();
  description.geometry = PrimitiveGeometry(geometry.OrderNumber(), placed, geometry.LayerMatrix(),
                                           geometry.PlacementMatrix(), geometry.SamplePlacementMatrices(),
                                           geometry.RotationAngle());
  description.type = source.Type();
  description.layerID = source.LayerID();
  description.name = source.Name();
  description.secondName = source.SecondName();
  description.orientationUpMode = source.OrientationUpMode();
  description.orientationKind = source.OrientationKind();
  description.exclusionFlag = source.ExclusionFlag();
  TriangleListSharedRecords shared;
  shared.textureMode = source.TextureMode();
  shared.material = source.Material();
  shared.materialProperties = source.ExtraData();
  TriangleListVertexOptions options;
  options.options = source.Options();
  // The options are copied from the source together with its visibility flag, so a layer the
  // composition hides would otherwise stay hidden here.
  options.options.layerVisible = 1;
  options.depthLayerID = source.DepthLayerID();
  options.depthSourceFlag = source.OptionFlag();
  options.mask3D = source.Mask();
  options.callerData = source.CallerData();
  return MakeSharedTriangleList(description, shared, options);
}

}  // namespace

// --- Reservations ---

Renderer::ReservationLog::ReservationLog(Renderer& renderer)
    : renderer_(renderer), enclosing_(renderer.reservationLog_) {
  // The logs form a stack: the renderer points at the newest one, and the enclosing one is kept so
  // it can be restored.
  renderer.reservationLog_ = this;
}

Renderer::ReservationLog::~ReservationLog() {
  // Popping hands this log's names to the enclosing log, appended after its own, so an outer log
  // sees every texture reserved inside inner logs.
  renderer_.reservationLog_ = enclosing_;
  if (enclosing_) enclosing_->names_.insert(enclosing_->names_.end(), names_.begin(), names_.end());
}

void Renderer::ReserveForPlugin(const std::shared_ptr<zytl::gl::ZyTexture>& texture) {
  // Nothing happens for a null texture or a missing resource manager. A name is recorded only
  // while a log is open.
  if (!texture || !resourceManager_) return;
  resourceManager_->ReserveTexture(texture);
  if (reservationLog_) reservationLog_->names_.push_back(texture->Name());
}

// --- Lookup ---

LayerLookup Renderer::FindLayerComposition(const std::shared_ptr<project::CompositionAsset>& known,
                                           const zytl::ZyID& layer) {
  // The known composition is tried first. If it does not hold the layer, every composition asset
  // of the project is scanned and the first one holding it wins. The result is empty when the
  // project is gone or no composition has the layer.
  if (known)
    if (auto found = known->FindLayerByID(layer)) return {known, found};
  const auto project = LockProject();
  if (!project) return {};
  for (const auto& asset : project->Assets().Assets()) {
    // Null assets and assets of other kinds are skipped, and the static cast relies on this kind
    // check.
    if (!asset || asset->Kind() != project::AssetKindComposition) continue;
    auto composition = std::static_pointer_cast<project::CompositionAsset>(asset);
    if (auto found = composition->FindLayerByID(layer)) return {composition, found};
  }
  return {};
}

bool Renderer::RenderLayer(const zytl::ZyID& layer, int32_t frame, RenderedLayer& out, bool materialOption,
                           const std::shared_ptr<project::AbstractLayer>& knownLayer,
                           const std::shared_ptr<project::CompositionAsset>& knownComposition) {
  // The known pair is used unchecked only when both halves are given. A known layer without its
  // composition is ignored, and the layer is searched for.
  const LayerLookup found = knownLayer && knownComposition ? LayerLookup{knownComposition, knownLayer}
                                                           : FindLayerComposition(knownComposition, layer);
  const auto project = LockProject();
  // The project must still be alive even when a known pair was given.
  if (!project) return false;
  if (found.composition && found.layer) {
    // A non-renderable kind fails before any field of out is touched.
    if (!IsRenderableLayerKind(found.layer->Kind())) return false;
    const project::CompositionAsset& composition = *found.composition;
    out.frameRate = composition.Settings().FrameRate();
    // The frame is relative to the layer's start. For example, a layer starting at 100 asked for
    // frame 5 gives absolute frame 105.
    out.absoluteFrame = found.layer->StartFrame() + frame;
    out.camera = Camera::CreateForComposition(composition, project.get(), out.absoluteFrame, 0);
    out.width = composition.Width();
    out.height = composition.Height();
    // The composition's render settings go onto the renderer before the material is built, so the
    // material is built under them.
    ApplyCompositionRenderSettings(composition.RenderSettings(), out.frameRate);
    out.list = CreateMaterialForCompositionLayer(found.layer, found.composition, project, out.absoluteFrame, this,
                                                 factoryContext_, out.parent, materialOption);
    // This is true only for a list with a material that is not of the invalid kind. Out keeps the
    // list even on false, which GetLayerTexture relies on to report offline media.
    return out.list && out.list->Material() && !IsMissingMedia(out.list);
  }
  // When no composition holds the ID, the same ID is looked up as a visual object of the project's
  // sequence.
  const auto sequence = project->Sequence();
  const auto object = sequence ? sequence->FindVisualObjectByID(layer) : nullptr;
  if (!object) return false;
  out.frameRate = sequence->Settings().FrameRate();
  out.absoluteFrame = object->StartFrame() + frame;
  int32_t counter = 0;
  out.list = CreateMaterialForSequenceObject(object, sequence, project, out.absoluteFrame, this, factoryContext_,
                                             counter, materialOption);
  // On this path the size is set only after success, so a failing sequence object leaves out's
  // width and height unset by this call.
  if (!out.list || !out.list->Material() || IsMissingMedia(out.list)) return false;
  out.width = sequence->Settings().Width();
  out.height = sequence->Settings().Height();
  return true;
}

namespace {

// The hit holds the layer's list. It also holds the nested composition list holding it, which is
// null when the current composition holds it directly, and the holder's size and camera.
struct CurrentCompositionHit {
  std::shared_ptr<TriangleList> list;
  std::shared_ptr<TriangleList> parent;
  int32_t width = 0;
  int32_t height = 0;
  int32_t group = 0;
  std::shared_ptr<Camera> camera;
};

// `holder`: the composition material that holds the hit (the nested one when
// the layer sits deeper).
void DescribeHolder(CompositionLayerMaterial& holder, CurrentCompositionHit& hit) {
  // The camera is the holder's camera at frame 0, whatever frame was asked for.
  hit.width = holder.Width();
  hit.height = holder.Height();
  hit.camera = holder.CameraAtFrame(0);
}

bool FindLayerInCurrentComposition(const std::shared_ptr<AbstractMaterial>& current, const zytl::ZyID& layer,
                                   int32_t frame, bool option, CurrentCompositionHit& hit) {
  if (!current) return false;
  // For a composition, its layers are searched. For an editor sequence, each held list is searched
  // in turn, and the first match wins.
  if (current->Kind() == MaterialKind_Composition) {
    auto& composition = static_cast<CompositionLayerMaterial&>(*current);
    std::shared_ptr<TriangleList> nested;
    if (!composition.FindLayerPrimitive(layer, frame, option, nested, hit.list, hit.group)) return false;
    hit.parent = nested;
    // The nested list's composition is the holder when there is one. Otherwise the current
    // composition is, and it is also the fallback when the nested material is not a composition.
    CompositionLayerMaterial* holder = nested ? CompositionOf(nested) : &composition;
    DescribeHolder(holder ? *holder : composition, hit);
    return true;
  }
  if (current->Kind() != MaterialKind_EditorSequence) return false;
  // An editor sequence that does not expose held lists counts as not found.
  const auto* source = dynamic_cast<const HeldTriangleListSource*>(current.get());
  if (!source) return false;
  for (const auto& list : source->HeldTriangleLists()) {
    if (!list) continue;
    // On a direct hit the size is the sequence's, while parent and camera stay null and group
    // stays 0.
    if (list->LayerID() == layer) {
      hit.list = list;
      hit.width = current->Width();
      hit.height = current->Height();
      return true;
    }
    CompositionLayerMaterial* composition = CompositionOf(list);
    if (!composition) continue;
    std::shared_ptr<TriangleList> nested;
    if (!composition->FindLayerPrimitive(layer, frame, option, nested, hit.list, hit.group)) continue;
    // A layer found directly in this composition list gets that list as its parent, so camera and
    // grade work against this composition.
    hit.parent = nested ? nested : list;
    CompositionLayerMaterial* holder = nested ? CompositionOf(nested) : composition;
    DescribeHolder(holder ? *holder : *composition, hit);
    return true;
  }
  return false;
}

}  // namespace

// --- Requests ---

int32_t Renderer::GetLayerTexture(const zytl::ZyID& layer, bool includeInvisible, int32_t frame, int32_t resolution,
                                  int32_t flags, const zytl::ZyID& stopEffect, tagKavoTexture* record,
                                  bool materialOption, const std::shared_ptr<project::AbstractLayer>& knownLayer,
                                  const std::shared_ptr<project::CompositionAsset>& knownComposition) {
  if (IsCancelled()) {
    // Even on cancellation the record goes under a guard, here at a fixed 100 x 100 size because
    // no layer was looked up.
    PluginTextureGuard guard(*this, record, 100, 100);
    return RendererTexture_Aborted;
  }
  // A null record returns with no guard.
  if (!record) return RendererTexture_NotDrawn;
  RenderedLayer built;
  const bool drawable = RenderLayer(layer, frame, built, materialOption, knownLayer, knownComposition);
  // The guard is made after the lookup so it takes the layer's size. It stays alive for every
  // later return.
  PluginTextureGuard guard(*this, record, built.width, built.height);
  if (IsCancelled()) return RendererTexture_Aborted;
  // Media outside its range reports as offline; every other failure reports as not drawn.
  if (!drawable) return IsOutsideMedia(built.list) ? RendererTexture_MediaOffline : RendererTexture_NotDrawn;

  const RendererSettings& settings = *settings_;
  const bool compositionView = settings.viewMode == ViewMode_CompositionCamera;
  CompositionLayerMaterial* parent = CompositionOf(built.parent);
  // The scope is made before SetCamera and is active whenever the view is not the composition
  // camera, so the parent's camera is restored on every return after this point.
  ParentCameraScope restoreCamera(parent, !compositionView);
  std::shared_ptr<Camera> camera = built.camera;
  // The view camera is used only when there is a parent composition; a layer without one keeps the
  // camera built for it.
  if (!compositionView && settings.viewCamera && parent) {
    parent->SetCamera(settings.viewCamera, static_cast<int32_t>(settings.viewCamera->Width()),
                      static_cast<int32_t>(settings.viewCamera->Height()));
    camera = settings.viewCamera;
  }
  LightDataMap groupRecord;
  // The group record is filled only with the flag set and a parent with a scene. The group index
  // is checked against the group count, and otherwise the map stays empty.
  if ((flags & LayerTexture_GroupRecord) && parent && parent->Scene()) {
    size_t group = 0;
    if (parent->Scene()->FindGroupOfLayer(camera, layer, group) && group < parent->Scene()->Groups().size())
      groupRecord = parent->Scene()->Groups()[group].LightMap();
  }
  const bool flatGrade =
      built.list->Type() == TriangleListType_Flat && built.list->Material()->Kind() == MaterialKind_Grade;
  // A flat grade layer is drawn only in the composition-camera view.
  if (!compositionView && flatGrade) return RendererTexture_NotDrawn;
  // The camera is passed twice; RenderLayerToPluginCanvas leaves the second camera parameter
  // unnamed and unused.
  const int32_t result =
      RenderLayerToPluginCanvas(frame, layer, includeInvisible, groupRecord, built.list, built.parent, built.width,
                                built.height, camera, camera, resolution, flags, stopEffect, settings.RenderPass(), record);
  // Any nonzero result maps to not drawn: 1 for missing renderer state, 2 for cancellation, or a
  // code from the material's content render.
  return result == 0 ? RendererTexture_Drawn : RendererTexture_NotDrawn;
}

int32_t Renderer::GetLayerTextureInCurrentComposition(const zytl::ZyID& layer, int32_t frame, bool includeInvisible,
                                                      int32_t resolution, int32_t, tagKavoTexture* record) {
  // The name is zeroed first, so the record names no texture unless a later draw sets one.
  if (record) record->name = 0;
  // A set hook replaces the whole lookup and is called even when the record is null.
  if (layerTextureHook_) return layerTextureHook_(layer, frame, resolution, record);
  if (!record) return RendererTexture_NotInComposition;
  CurrentCompositionHit hit;
  const bool found =
      FindLayerInCurrentComposition(currentComposition_, layer, frame, settings_->collectionOption, hit) && hit.list &&
      hit.list->Material();
  // The guard takes the hit's size, which is 0 x 0 when nothing was found.
  PluginTextureGuard guard(*this, record, hit.width, hit.height);
  if (!found) return RendererTexture_NotInComposition;
  // A fresh visible list is drawn instead of the composition's own list.
  const std::shared_ptr<TriangleList> list = RequestListFrom(*hit.list);

  const RendererSettings& settings = *settings_;
  const bool compositionView = settings.viewMode == ViewMode_CompositionCamera;
  CompositionLayerMaterial* parent = CompositionOf(hit.parent);
  ParentCameraScope restoreCamera(parent, !compositionView);
  std::shared_ptr<Camera> camera = hit.camera;
  if (!compositionView && settings.viewCamera && parent) {
    parent->SetCamera(settings.viewCamera, static_cast<int32_t>(settings.viewCamera->Width()),
                      static_cast<int32_t>(settings.viewCamera->Height()));
    camera = settings.viewCamera;
  }
  const bool flatGrade = list->Type() == TriangleListType_Flat && list->Material()->Kind() == MaterialKind_Grade;
  if (!compositionView && flatGrade) return RendererTexture_NotInComposition;
  // Only the content is drawn, with no group record and no stop effect. This method's flags
  // parameter is unnamed and ignored.
  const int32_t result =
      RenderLayerToPluginCanvas(frame, layer, includeInvisible, LightDataMap(), list, hit.parent, hit.width,
                                hit.height, camera, camera, resolution, LayerTexture_Content, zytl::ZyID(),
                                settings.RenderPass(), record);
  // Any failure, including a nonzero render result, reports as not in the composition.
  return result == 0 ? RendererTexture_Drawn : RendererTexture_NotInComposition;
}

// --- The render into pool canvases ---

int32_t Renderer::RenderLayerToPluginCanvas(int32_t frame, const zytl::ZyID& layerID, bool includeInvisible,
                                            const LightDataMap& groupRecord, const std::shared_ptr<TriangleList>& list,
                                            const std::shared_ptr<TriangleList>& parent, int32_t width,
                                            int32_t height, const std::shared_ptr<Camera>& camera,
                                            const std::shared_ptr<Camera>&, int32_t quality, int32_t flags,
                                            const zytl::ZyID& stopEffect, int32_t renderPass,
                                            tagKavoTexture* record) {
  // It returns 1 before any canvas is made when the surface, the shader state, the list or its
  // material is missing.
  if (!surface_ || !shaderState_ || !list || !list->Material()) return 1;
  AbstractMaterial& material = *list->Material();
  int32_t contentWidth = material.Width();
  int32_t contentHeight = material.Height();
  // Text, grade and model materials take the parent's size, or the passed size when there is no
  // parent. For example, a text box inside a 1920 x 1080 composition gets 1920 x 1080 canvases
  // whatever its own width.
  if (TakesCompositionSize(material.Kind())) {
    const AbstractMaterial* around = parent ? parent->Material().get() : nullptr;
    contentWidth = around ? around->Width() : width;
    contentHeight = around ? around->Height() : height;
  }
  PluginCanvasSet canvases(*this, contentWidth, contentHeight, quality);
  PluginCanvasScope scope(*this, canvases, record);

  int32_t result = 0;
  // A grade layer works on the composition beneath it: drawn first into the
  // content target, unless its copy of this frame is kept. The grade's draw
  // onto that composition needs it in the target even then: a kept copy
  // would leave it blending over nothing.
  const bool grade = material.Kind() == MaterialKind_Grade;
  const bool drawsGrade = grade && (flags & LayerTexture_Masks);
  // The composition beneath is drawn when the grade itself will be drawn, or when the frame cache
  // has no copy for this frame, list and quality.
  if (grade && (drawsGrade || !(frameCache_ && frameCache_->Find(frame, *this, list, quality)))) {
    {
      // The inner block ends the frame scope before the cancel check.
      LayerFrameScope layerFrame(*this, frame);
      RenderCompositionBelowLayer(layerID, includeInvisible, parent, quality, renderPass, canvases.content);
    }
    // Result 2 marks cancellation. Every later step tests result == 0, so the rest is skipped.
    if (IsCancelled()) result = 2;
  }
  if (result == 0 && (flags & LayerTexture_Content)) {
    RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    {
      LayerFrameScope layerFrame(*this, frame);
      // A nonzero code from the material passes straight to the caller and skips the later steps.
      result = material.RenderContent(canvases.content, list, camera, *this, quality, 1.0f, groupRecord, lookup);
    }
    if (IsCancelled()) result = 2;
  }
  if (result == 0 && (flags & LayerTexture_Masks)) {
    material.ApplyMasks(nullptr, *this, quality);
    if (IsCancelled()) result = 2;
  }
  if (result == 0 && (flags & LayerTexture_Effects)) {
    // The chain runs with an identity matrix at the content size, up to stopEffect.
    material.RenderEffectChain(nullptr, Matrix4(), camera, *this, quality, contentWidth, contentHeight, stopEffect);
    if (IsCancelled()) result = 2;
  }
  if (result == 0 && drawsGrade) {
    // The grade drawn onto the composition beneath it, at the size of the
    // composition that holds it.
    CanvasPtr target = canvases.content;
    const AbstractMaterial* around = parent ? parent->Material().get() : nullptr;
    if (around) {
      // The size is capped by the settings' maximum. For example, a 4096 x 2160 holder with a 3840
      // x 2160 maximum gives 3840 x 2160.
      const int32_t gw = std::min(settings_->MaxWidth(), around->Width());
      const int32_t gh = std::min(settings_->MaxHeight(), around->Height());
      const uint32_t format = InternalFormatForBitsPerChannel(surface_->BitsPerChannel());
      // This is true when the canvas's texture is narrower or shorter than the capped size.
      auto larger = [&](const Canvas& canvas) {
        return canvas.Texture()->Width() < gw || canvas.Texture()->Height() < gh;
      };
      if (larger(*target)) {
        surface_->ActiveCanvas()->UnbindTexture();
        // A pooled canvas of at least the capped size replaces the content canvas; the active
        // canvas's texture is unbound around the pool call.
        target = MakePooledCanvas(resourcePool_.get(), gw, gh, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
        surface_->ActiveCanvas()->BindTexture();
      }
      // The logical size is the holder's full size even when the texture was capped.
      target->SetSize(static_cast<uint32_t>(around->Width()), static_cast<uint32_t>(around->Height()), quality);
      // The back canvas is also replaced by a pooled one sized like the target when its texture is
      // too small.
      if (larger(*surface_->BackCanvas())) {
        CanvasPtr back =
            MakePooledCanvas(resourcePool_.get(), gw, gh, format, SizeMode_AtLeast, GL_RGBA, GL_UNSIGNED_BYTE);
        back->SetSize(static_cast<uint32_t>(around->Width()), static_cast<uint32_t>(around->Height()), quality);
        surface_->AttachCanvas(back);
      }
    }
    RenderLookupTables lookup({}, nullptr, nullptr, nullptr);
    material.DrawIntoComposition(target, nullptr, 0, {list}, 0, 0, camera, camera, *this, quality,
                                 static_cast<float>(material.PixelAspect()), {LightDataMap()}, lookup, nullptr,
                                 nullptr, false);
    surface_->SwapCanvases();
    if (IsCancelled()) result = 2;
  }
  // The scope is closed explicitly before the result is returned, on every path that reaches here.
  scope.Close();
  return result;
}

void Renderer::RenderCompositionBelowLayer(const zytl::ZyID& layerID, bool includeInvisible,
                                           const std::shared_ptr<TriangleList>& parent, int32_t quality,
                                           int32_t renderPass, const CanvasPtr& target) {
  // The owner is the parent list's material, or the current composition when there is no parent.
  // Only a composition material is drawn; otherwise nothing happens.
  const std::shared_ptr<AbstractMaterial>& owner = parent ? parent->Material() : currentComposition_;
  auto* composition = dynamic_cast<CompositionLayerMaterial*>(owner.get());
  if (!composition || !surface_ || !target) return;
  surface_->Detach(false);
  surface_->FrameBuffer()->Unbind();
  // The frame buffer is unbound and bound again, and GL errors are checked, before any canvas is
  // attached.
  surface_->FrameBuffer()->Bind(GL_FRAMEBUFFER);
  zytl::gl::GLCheckRuntimeErrors();
  surface_->AttachActiveCanvas();
  surface_->AttachCanvas(target);
  composition->RenderFrame(layerID, includeInvisible, *this, quality, renderPass);
  // The target is attached again after the render, so the surface ends with it attached whatever
  // the render attached meanwhile.
  surface_->AttachCanvas(target);
}

}  // namespace kavo::lumo::lib
