/*
 * Draws a range of triangle lists into a destination canvas with the renderer's blend program
 * sets, lighting them when the group has lights and settings allow. Both public draw functions run
 * DrawLitRange. A moving polygon range of one blend mode instead runs it once per sample target
 * through DrawSamplesAveraged. When lights do not fit one program, DrawExtraLightPasses first
 * draws the early light ranges into an accumulation canvas returned in `maskSlot`. The main draw
 * then takes the remaining lights and that canvas. Within a draw, consecutive lists of one
 * material form a group: its vertices are emitted into one buffer and drawn once. A group's
 * material may first render its own picture, which then textures it.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/LitListDraw.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/SharedEdges.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/CanvasCopies.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;
using RenderBufferPtr = std::shared_ptr<zytl::gl::ZyRenderBuffer>;

// Lists of this kind select the polygon blend programs, may render a nested material mid-draw, and
// always emit in lit-or-polygon form.
constexpr int32_t kPolygonListKind = 1;
// The blend mode every extra light pass draws with into the cleared accumulation canvas.
constexpr int32_t kIntoClearedTarget = 20;
// Floats reserved per list. A polygon range multiplies this by the motion-blur maximum sample
// count, since each sample emits its own vertices.
constexpr size_t kFloatsReservedPerList = 144;
// The extra passes emit slightly grown quads so that neighbouring pieces
// leave no seam in the accumulation.
constexpr float kAccumulationQuadScale = 1.01f;
// Includes the bits 2 and 4 that RenderLayerTexture tests, so a nested render also applies masks
// and effects.
constexpr uint32_t kDefaultPictureFlags = 15;

// The picture's pixel size, which can be smaller than its texture when the texture came from the
// pool at a larger size.
BlendDrawSize LitPixelSize(const Canvas& canvas) {
  return {static_cast<int32_t>(canvas.pixelWidth), static_cast<int32_t>(canvas.pixelHeight)};
}
BlendDrawSize LitTextureSize(const Canvas& canvas) { return {canvas.texture->width, canvas.texture->height}; }

// The part of first..last that lies in the vector.
struct ListSpan {
  int32_t begin = 0;
  int32_t end = -1;
  bool Empty() const { return end < begin; }
};
// Clamps the range to the vector. A null list anywhere in it empties the whole span, so no draw
// below runs. With 5 lists, first -2 and last 9 give 0..4; an empty vector gives end -1.
ListSpan SpanOf(const TriangleListVector& lists, int32_t first, int32_t last) {
  ListSpan span;
  span.begin = std::max(first, 0);
  span.end = static_cast<int32_t>(std::min<int64_t>(last, static_cast<int64_t>(lists.size()) - 1));
  for (int32_t i = span.begin; i <= span.end; ++i)
    if (!lists[static_cast<size_t>(i)]) return {0, -1};
  return span;
}

const LightDataMap* GroupRecord(const LayerGroupRecords& records, int32_t groupIndex) {
  if (groupIndex < 0 || static_cast<size_t>(groupIndex) >= records.size()) return nullptr;
  return &records[static_cast<size_t>(groupIndex)];
}

// A missing group record counts as no lights.
int32_t LightCount(const LayerGroupRecords& records, int32_t groupIndex) {
  const LightDataMap* record = GroupRecord(records, groupIndex);
  return record ? static_cast<int32_t>(record->Size()) : 0;
}

// The first list's kind picks the program set for the whole range. A renderer without a surface or
// shader state throws here, before any GL state is changed.
const std::shared_ptr<BlendProgramSet>& SetOfRange(Renderer& renderer, const TriangleList& head) {
  const std::shared_ptr<BlendProgramSet>& set =
      head.Kind() == kPolygonListKind ? renderer.PolygonBlendPrograms() : renderer.QuadBlendPrograms();
  if (!set || !renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("Lit draw: the renderer has no GL members");
  return set;
}

// Only lists with the motion-blur option set carry per-sample vertex data.
bool CarriesPerVertexData(const TriangleList& list) { return list.Options().motionBlur != 0; }

// Only kind-1 lists render a material mid-draw; the copy they read is made
// when one of them may need it.
bool MayRenderNestedMaterial(const TriangleListVector& lists, ListSpan span) {
  for (int32_t i = span.begin; i <= span.end; ++i) {
    const TriangleList& list = *lists[static_cast<size_t>(i)];
    if (list.Kind() == kPolygonListKind && list.Material() && !list.Material()->KeptCanvas()) return true;
  }
  return false;
}

// Whether list j starts a group that renders its material first.
bool RendersNestedMaterial(const TriangleListVector& lists, ListSpan span, int32_t j) {
  const TriangleList& list = *lists[static_cast<size_t>(j)];
  if (list.Kind() != kPolygonListKind || !list.Material()) return false;
  if (j == 0) return true;
  return j > span.begin && list.Material() != lists[static_cast<size_t>(j) - 1]->Material();
}

// A kept picture different from the active canvas is drawn instead of it.
bool UseKeptCanvas(CanvasSurface& surface, const AbstractMaterial* material) {
  if (!material || !material->KeptCanvas() || !material->KeptCanvas()->texture) return false;
  const std::shared_ptr<Canvas> kept = material->KeptCanvas();
  const std::shared_ptr<Canvas>& active = surface.ActiveCanvas();
  if (active && active->texture && active->TextureName() == kept->TextureName()) return false;
  surface.SetOverrideCanvas(kept);
  glActiveTexture(GL_TEXTURE0);
  kept->BindTexture();
  GLCheckRuntimeErrors();
  return true;
}

// The material's own picture, rendered with the renderer's motion blur and
// fog put back afterwards (a nested composition applies its own).
void RenderNestedMaterial(const std::shared_ptr<AbstractMaterial>& material, const std::shared_ptr<Canvas>& input,
                          int32_t groupIndex, const TriangleListVector& lists, ListSpan span,
                          const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, uint32_t width,
                          uint32_t height, float pixelAspect, const LayerGroupRecords& groupRecords,
                          RenderLookupTables& lookup) {
  const MotionBlurRenderer savedBlur = *renderer.MotionBlur();
  const Fog savedFog = *renderer.FogRef();
  const bool composition = material->Kind() == MaterialKind_Composition;
  zytl::ScopeExit restore([&] {
    if (!composition) return;
    renderer.SetMotionBlurRenderer(savedBlur);
    renderer.SetFog(savedFog);
  });
  // The nested material renders over the whole span, with the input copy of the destination as its
  // destination.
  material->RenderLayerTexture(input, groupIndex, lists, span.begin, span.end, camera, renderer, quality,
                               static_cast<int32_t>(width), static_cast<int32_t>(height), pixelAspect, groupRecords,
                               lookup, kDefaultPictureFlags);
  restore.Dismiss();
  if (!composition) return;
  renderer.SetMotionBlurRenderer(savedBlur);
  renderer.SetFog(savedFog);
  const RendererSettings& settings = renderer.Settings();
  renderer.Surface()->PrepareCanvasLike(true, width, height, std::min<int32_t>(width, settings.MaxWidth()),
                                        std::min<int32_t>(height, settings.MaxHeight()),
                                        renderer.GetResourceManager(), settings.qualityIndex);
}

// The lit emitters' layout must be the same for every list of a draw: lists
// without a texture mode (and, when lit, without material properties) would
// write shorter vertices and are left out.
bool Emittable(const TriangleList& list, bool lit) { return list.TextureMode() && (!lit || list.ExtraData()); }

// What every list of one draw emits with; per-list copies change only the edge modes and, for
// polygon ranges, perVertex.
struct Emission {
  bool lit = false;
  bool litOrPolygon = false;
  bool perVertex = false;  // per-vertex data and motion blur on
  ScreenEdgeOutset outset;
};

// The lit programs cover a pixel by the layer's area over it: the quads
// reach a pixel past the layer's outline on a `width` x `height` target at
// `quality`, so that the pixels its edges cross partly are drawn too.
ScreenEdgeOutset EdgeOutsetFor(const Camera& camera, uint32_t width, uint32_t height, int32_t quality) {
  ScreenEdgeOutset outset;
  outset.clip = camera.ProjectionMatrix() * camera.ViewMatrix();
  const float factor = QualityFactor(quality);
  outset.halfWidth = 0.5f * factor * static_cast<float>(width);
  outset.halfHeight = 0.5f * factor * static_cast<float>(height);
  outset.pixels = 1.0f;
  return outset;
}

// Returns the number of vertices appended to `out`. Moving lists emit triangles for every
// motion-blur sample; still lists emit their polygon once.
int EmitList(TriangleList& list, const Emission& e, const std::shared_ptr<Camera>& camera, Renderer& renderer,
             const Canvas& source, std::vector<float>& out) {
  const RendererSettings& settings = renderer.Settings();
  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  if (e.perVertex) {
    return list.EmitTriangles(settings.linearColor, blur.IsAdaptive(), renderer.IsMultiThreaded(), camera, 1,
                              blur.samples, camera->ProjectionMatrix(), true, e.lit, e.litOrPolygon, source.uExtent,
                              source.vExtent, out, settings.BoolOption4(), settings.BoolOption5(), e.outset);
  }
  return list.EmitPolygon(settings.linearColor, renderer.IsMultiThreaded(), true, e.lit, e.litOrPolygon,
                          source.uExtent, source.vExtent, out, settings.BoolOption4(), settings.BoolOption5(),
                          e.outset);
}

// Fills the parts of a request shared by every group of the list's draw; the caller sets vertices,
// sizes, blend mode and light range. Shadow maps are limited to those made for this list, and only
// when BoolOption5 is on and the list's properties receive shadows.
LitDrawRequest MakeRequest(Renderer& renderer, const LayerGroupRecords& records, int32_t groupIndex,
                           RenderLookupTables& lookup, const Camera& camera, const TriangleList& head) {
  LitDrawRequest request;
  request.renderer = &renderer;
  request.groupRecord = GroupRecord(records, groupIndex);
  request.lookup = &lookup;
  request.projection = camera.ProjectionMatrix();
  request.view = camera.ViewMatrix();
  request.listKey = LitListKey(head);
  const bool receives = renderer.Settings().BoolOption5() && head.ExtraData() && head.ExtraData()->ReceiveShadows();
  request.shadowMaps = LitListShadowMaps(lookup.shadowMaps, request.listKey, receives);
  request.primitiveMode = GL_TRIANGLES;
  request.fog = renderer.FogRef().get();
  request.options = head.Options();
  request.material = head.ExtraData().get();
  request.descriptionFlag = head.ExclusionFlag();
  return request;
}

// Sizes the back canvas and draws the request into it.
void DrawIntoBack(const BlendProgramSet& set, CanvasSurface& surface, const LitDrawRequest& request, uint32_t width,
                  uint32_t height, int32_t quality) {
  Canvas& back = *surface.BackCanvas();
  back.SetSize(width, height, quality);
  glViewport(0, 0, static_cast<GLsizei>(back.pixelWidth), static_cast<GLsizei>(back.pixelHeight));
  const GLenum target = back.TextureTarget();
  glEnable(target);
  GLCheckRuntimeErrors();
  set.DrawLit(request);
  glDisable(target);
  GLCheckRuntimeErrors();
}

// The shared draw of both public functions. polygonLists picks polygon behaviour: one depth-test
// bracket for the whole range, per-list vertex modes, and larger buffers. It also limits the
// cancel checks to the final draw of each group. CompositeCanvas opens the composite and
// BlitAndDraw closes it, also when an exception leaves early.
void DrawLitRange(bool polygonLists, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                  const TriangleListVector& lists, int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
                  int32_t blendMode, Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
                  RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                  const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride) {
  if (!polygonLists && renderer.IsCancelled()) return;
  if (!destination || !destination->texture) throw std::invalid_argument("Lit draw: no destination canvas");
  if (!camera || !camera->Frustum()) throw std::invalid_argument("Lit draw: no camera");
  const ListSpan span = SpanOf(lists, first, last);
  if (span.Empty()) return;
  const TriangleList& head = *lists[static_cast<size_t>(span.begin)];
  const std::shared_ptr<BlendProgramSet> setPtr = SetOfRange(renderer, head);
  const BlendProgramSet& set = *setPtr;
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  // The destination's width and height, not its pixel size, set the target for every pass below.
  const uint32_t width = destination->width;
  const uint32_t height = destination->height;

  // Step 3: lit when a list needs light, lighting or shadows are on and the
  // group has lights.
  const int32_t lightCount = LightCount(groupRecords, groupIndex);
  bool needsLighting = false;
  for (int32_t i = span.begin; i <= span.end && !needsLighting; ++i) {
    const auto& properties = lists[static_cast<size_t>(i)]->ExtraData();
    needsLighting = properties && properties->NeedsLighting();
  }
  const int32_t lightClass = LayerRunLightClass(lightCount);
  const bool lit = needsLighting && (settings.BoolOption4() || settings.BoolOption5()) && lightClass != 0;
  LightRange lightRange{0, -1};
  std::shared_ptr<Canvas> maskSlot;
  // The extra passes take the lights before firstMain into maskSlot, and the main draw takes
  // firstMain to the last light. Unlit, the range {0, -1} is empty. If the extra passes return
  // early, firstMain stays 0 and the main draw takes all lights.
  if (lit) {
    const int32_t perPass = set.SelectLitProgram(lightClass, blendMode);
    int32_t firstMain = 0;
    DrawExtraLightPasses(perPass, width, height, pixelAspect, destination, groupIndex, lists, span.begin, span.end,
                         camera, renderer, quality, groupRecords, lookup, depthTest, maskSlot, firstMain);
    lightRange = {firstMain, lightCount - 1};
  }
  if (!polygonLists && renderer.IsCancelled()) return;

  // The copy is made before the composite starts, so nested renders read the destination as it was
  // before this draw.
  std::shared_ptr<Canvas> nestedInput;
  if (MayRenderNestedMaterial(lists, span))
    CopyCanvas(nestedInput, renderer.GetResourceManager(), *destination, surface, quality);

  // Step 5: the bracket; closed whatever happens below.
  const bool multisample = static_cast<bool>(renderBuffer);
  surface.CompositeCanvas(blendMode, destination, width, height, quality, state, set, multisample, maskSlot);
  zytl::ScopeExit close([&] { surface.BlitAndDraw(blendMode, set, destination, multisample, maskSlot, keepOverride); });
  if (multisample) surface.BeginMultisample(renderBuffer);

  // An in-place blend program writes the back canvas, so the destination sizes come from it
  // instead of the destination.
  const bool inPlace = set.IsInPlace(kBlendProgramGroupQuads, blendMode);
  BlendDrawSize destinationPixels = LitPixelSize(inPlace ? *surface.BackCanvas() : *destination);
  BlendDrawSize destinationTexture = LitTextureSize(inPlace ? *surface.BackCanvas() : *destination);

  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  Emission emission;
  emission.lit = lit;
  emission.litOrPolygon = lit || head.Kind() == kPolygonListKind;
  emission.perVertex = CarriesPerVertexData(head) && blur.IsEnabled();
  emission.outset = EdgeOutsetFor(*camera, width, height, quality);
  // Indexed by absolute list index k, so it covers the whole vector, not just the span.
  const std::vector<PictureEdgeModes> edgeModes = SharedPictureEdges(lists, emission.outset.clip);
  const size_t perList = kFloatsReservedPerList *
                         (polygonLists ? static_cast<size_t>(std::max(blur.maxSamples, 1)) : size_t{1});
  std::vector<float> vertices;
  vertices.reserve(perList * static_cast<size_t>(span.end - span.begin + 1));
  const int32_t headBlendMode = head.Material() ? head.Material()->BlendMode() : blendMode;

  // Polygon ranges open the depth test once here. Other ranges open it around each group's draw
  // below.
  DepthTest* test = depthTest.get();
  bool polygonTestOpen = false;
  if (polygonLists && test) {
    test->Begin(renderer, quality, surface);
    polygonTestOpen = true;
  }
  zytl::ScopeExit endTest([&] {
    if (polygonTestOpen) test->End(quality, surface);
  });

  int32_t j = span.begin;
  while (j <= span.end) {
    if (!polygonLists && renderer.IsCancelled()) {
      vertices.clear();
      break;
    }
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(j)];
    const std::shared_ptr<AbstractMaterial>& material = list->Material();
    // A nested render must not happen inside the open composite. The current state is resolved
    // into `output`, and the depth test is closed while the material renders. The test is reopened
    // and `output` blended back before the group draws. UseKeptCanvas runs first for its side
    // effect even when no nested render follows.
    if (!UseKeptCanvas(surface, material.get()) && RendersNestedMaterial(lists, span, j)) {
      std::shared_ptr<Canvas> output;
      surface.ResolveIntoCanvas(destination, blendMode, set, multisample, maskSlot, output);
      if (polygonTestOpen) test->End(quality, surface);
      RenderNestedMaterial(material, nestedInput, groupIndex, lists, span, camera, renderer, quality, width, height,
                           pixelAspect, groupRecords, lookup);
      if (polygonTestOpen) test->Enable(quality, surface);
      surface.DrawBlended(destination, blendMode, set, maskSlot, multisample, renderBuffer, output);
    }
    // Read after any nested render, so the group is textured with the picture that render left
    // active.
    const Canvas& source = *surface.ActiveCanvas();
    const BlendDrawSize sourcePixels = LitPixelSize(source);
    const BlendDrawSize sourceTexture = LitTextureSize(source);

    // Step 6d: the group is every following list of the same material.
    vertices.clear();
    int count = 0;
    int32_t k = j;
    bool cancelled = false;
    // A group runs until a list of another material. Unemittable lists are skipped without ending
    // it.
    for (; k <= span.end; ++k) {
      TriangleList& member = *lists[static_cast<size_t>(k)];
      if (k > j && !IsSameMaterial(member.Material().get(), material.get())) break;
      if (!polygonLists && renderer.IsCancelled()) {
        vertices.clear();
        count = 0;
        cancelled = true;
        break;
      }
      if (!Emittable(member, lit)) continue;
      Emission own = emission;
      own.outset.edgeModes = edgeModes[static_cast<size_t>(k)];
      if (polygonLists) own.perVertex = CarriesPerVertexData(member) && blur.IsEnabled();
      count += EmitList(member, own, camera, renderer, source, vertices);
    }
    // A cancel drops the group's vertices. The outer loop sees the cancel at its top and stops.
    if (cancelled) {
      j = k + 1;
      continue;
    }

    if (count > 0) {
      if (!polygonLists && test) test->Begin(renderer, quality, surface);
      // For polygon ranges, and for ranges whose blend mode matches the head material's, each
      // group uses its own material's mode. kBlendAccumulateSamples is never replaced, so a sample
      // sum keeps summing.
      int32_t groupMode = blendMode;
      if ((polygonLists || blendMode == headBlendMode) && blendMode != kBlendAccumulateSamples)
        groupMode = material ? material->BlendMode() : blendMode;
      LitDrawRequest request = MakeRequest(renderer, groupRecords, groupIndex, lookup, *camera, *list);
      request.lightRange = lightRange;
      request.mask = maskSlot;
      request.vertices = &vertices;
      request.vertexCount = count;
      request.sourcePixels = sourcePixels;
      request.sourceTexture = sourceTexture;
      request.destinationPixels = destinationPixels;
      request.destinationTexture = destinationTexture;
      request.blendMode = groupMode;
      // At quality 3 a pixel takes the picture's exact area, also where a
      // 3D layer is drawn without samples (see AbstractMaterialDraw.cpp).
      request.multisample = multisample || quality >= 3;
      request.depthTest = test;
      if (!renderer.IsCancelled()) DrawIntoBack(set, surface, request, width, height, quality);
      if (!polygonLists && test && test->IsActive()) test->End(quality, surface);
    }
    j = k;
  }

  // The normal exit closes the test and the composite by hand and dismisses the guards, so neither
  // runs twice.
  if (polygonTestOpen) {
    polygonTestOpen = false;
    test->End(quality, surface);
  }
  endTest.Dismiss();
  close.Dismiss();
  surface.BlitAndDraw(blendMode, set, destination, multisample, maskSlot, keepOverride);
}

}  // namespace

// The list's name followed by its layer ID; shadow maps are matched to lists by this string.
std::wstring LitListKey(const TriangleList& list) { return list.Name() + list.LayerID().ToWString(); }

// Returns an empty table when the list does not receive shadows or its key is empty. Otherwise
// each light keeps only the maps named by the key or made from a list with that key; lights left
// with no map are omitted.
AlphaShadowMapTable LitListShadowMaps(const AlphaShadowMapTable& maps, const std::wstring& key, bool receives) {
  AlphaShadowMapTable own;
  if (!receives || key.empty()) return own;
  auto madeFor = [&key](const AlphaShadowMap& map) {
    if (map.Name() == key) return true;
    for (const auto& layer : map.Layers())
      if (layer && LitListKey(*layer) == key) return true;
    return false;
  };
  for (const auto& [light, list] : maps) {
    std::vector<std::shared_ptr<AlphaShadowMap>> kept;
    for (const auto& map : list)
      if (map && madeFor(*map)) kept.push_back(map);
    if (!kept.empty()) own.emplace(light, std::move(kept));
  }
  return own;
}

void DrawLitLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex, const TriangleListVector& lists,
                  int32_t first, int32_t last, const std::shared_ptr<Camera>& camera, int32_t blendMode,
                  Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
                  RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                  const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride) {
  DrawLitRange(false, destination, groupIndex, lists, first, last, camera, blendMode, renderer, quality, groupRecords,
               lookup, renderBuffer, depthTest, pixelAspect, keepOverride);
}

// The average is chosen only when motion blur is on and the first list carries per-vertex data.
// Every list's blend mode, its material's or the range's when it has none, must also match the
// first list's.
void DrawLitPolygonLists(const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                         const TriangleListVector& lists, int32_t first, int32_t last,
                         const std::shared_ptr<Camera>& camera, int32_t blendMode, Renderer& renderer,
                         int32_t quality, const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                         const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                         float pixelAspect, bool keepOverride) {
  // Moving lists of one blend mode: their samples averaged, as a moving
  // picture's are, rather than drawn over each other. (Each list of a range
  // of several modes composites with its own, so one sum cannot stand for
  // them.)
  const ListSpan span = SpanOf(lists, first, last);
  bool averaged = !span.Empty() && renderer.MotionBlur()->IsEnabled() &&
                  CarriesPerVertexData(*lists[static_cast<size_t>(span.begin)]);
  const AbstractMaterial* headMaterial = averaged ? lists[static_cast<size_t>(span.begin)]->Material().get() : nullptr;
  const int32_t mode = headMaterial ? headMaterial->BlendMode() : blendMode;
  for (int32_t i = span.begin; averaged && i <= span.end; ++i) {
    const AbstractMaterial* material = lists[static_cast<size_t>(i)]->Material().get();
    averaged = (material ? material->BlendMode() : blendMode) == mode;
  }
  // Without a camera frustum the plain draw runs, and it throws for the missing camera. The lambda
  // draws the range into each target DrawSamplesAveraged hands it, with that call's mode and
  // render buffer.
  if (averaged && camera && camera->Frustum()) {
    // The sample passes can replace the override canvas, so a kept one is put back afterwards
    // unless the render was cancelled.
    const std::shared_ptr<Canvas> kept = keepOverride ? renderer.Surface()->OverrideCanvas() : nullptr;
    DrawSamplesAveraged(destination, static_cast<uint32_t>(mode), renderer, quality, renderBuffer,
                        [&](const std::shared_ptr<Canvas>& target, int32_t sumMode, const RenderBufferPtr& buffer) {
                          DrawLitRange(true, target, groupIndex, lists, first, last, camera, sumMode, renderer,
                                       quality, groupRecords, lookup, buffer, depthTest, pixelAspect, keepOverride);
                        });
    if (kept && !renderer.IsCancelled()) renderer.Surface()->SetOverrideCanvas(kept);
    return;
  }
  DrawLitRange(true, destination, groupIndex, lists, first, last, camera, blendMode, renderer, quality, groupRecords,
               lookup, renderBuffer, depthTest, pixelAspect, keepOverride);
}

// Draws every light range except the last one from SplitLightPasses into a cleared accumulation
// canvas returned in maskSlot. firstMainLight is set to the first light of the range left for the
// main draw. It returns early, with firstMainLight 0 and maskSlot untouched, when the span is
// empty, a destination or camera is missing, or there are no extra passes.
void DrawExtraLightPasses(int32_t lightsPerPass, uint32_t width, uint32_t height, float pixelAspect,
                          const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
                          const TriangleListVector& lists, int32_t first, int32_t last,
                          const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                          const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                          const std::shared_ptr<DepthTest>& depthTest, std::shared_ptr<Canvas>& maskSlot,
                          int32_t& firstMainLight) {
  firstMainLight = 0;
  const ListSpan span = SpanOf(lists, first, last);
  if (span.Empty() || !destination || !destination->texture || !camera) return;
  const TriangleList& head = *lists[static_cast<size_t>(span.begin)];
  const std::shared_ptr<BlendProgramSet> setPtr = SetOfRange(renderer, head);
  const BlendProgramSet& set = *setPtr;
  const int32_t lightCount = LightCount(groupRecords, groupIndex);
  std::vector<LightRange> ranges;
  const int32_t passes = set.SplitLightPasses(lightCount, std::max(lightsPerPass, 1), ranges);
  // There must be a range after the passes for the main draw. With three ranges and passes 2,
  // ranges 0 and 1 are accumulated and firstMainLight becomes ranges[2].first.
  if (passes <= 0 || static_cast<size_t>(passes) >= ranges.size()) return;

  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  ResourcePool* pool = renderer.GetResourcePool().get();
  const zytl::gl::ZyTexture& destinationTexture = *destination->texture;

  // Step 2: the inputs of nested renders.
  std::shared_ptr<Canvas> nestedInput;
  std::shared_ptr<Canvas> scratch;
  // The scratch canvas that nested renders draw into is made only when one may occur. It is taken
  // from the pool at the destination texture's size while the surface is detached, then the
  // surface framebuffer and active canvas are put back.
  if (MayRenderNestedMaterial(lists, span)) {
    CopyCanvas(nestedInput, renderer.GetResourceManager(), *destination, surface, quality);
    surface.Detach(false);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GLCheckRuntimeErrors();
    scratch = MakePooledCanvas(pool, destinationTexture.width, destinationTexture.height,
                               destinationTexture.internalFormat, 2, destinationTexture.format,
                               destinationTexture.type);
    scratch->SetSize(width, height, quality);
    surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
    surface.AttachActiveCanvas();
  }
  firstMainLight = ranges[static_cast<size_t>(passes)].first;

  // Step 4: the accumulation canvas, cleared.
  uint32_t format = surface.BackCanvas()->texture->internalFormat;
  if (destinationTexture.internalFormat == GL_RGBA32F || destinationTexture.internalFormat == GL_RGBA16F)
    format = destinationTexture.internalFormat;
  // At least 1x1, even for an empty destination.
  maskSlot = MakePooledCanvas(pool, static_cast<int32_t>(std::max(destination->pixelWidth, 1u)),
                              static_cast<int32_t>(std::max(destination->pixelHeight, 1u)), format, 2, GL_RGBA,
                              GL_UNSIGNED_BYTE);
  maskSlot->SetSize(width, height, quality);
  // AttachCanvas is called with the accumulation canvas here and again at the end, by the guard on
  // an exception, bracketing all passes.
  surface.AttachCanvas(maskSlot);
  // The accumulation canvas leaves the back slot whatever happens.
  zytl::ScopeExit detachAccumulation([&] { surface.AttachCanvas(maskSlot); });
  surface.DrawQuad(state);

  const Canvas& back = *surface.BackCanvas();
  const BlendDrawSize backPixels = LitPixelSize(back);
  const BlendDrawSize backTexture = LitTextureSize(back);
  DepthTest* test = depthTest.get();
  bool testOpen = false;
  zytl::ScopeExit endTest([&] {
    if (testOpen) test->End(quality, surface);
  });
  // One depth-test bracket covers every pass; a nested render closes it and reopens it.
  if (test) {
    test->Begin(renderer, quality, surface);
    testOpen = true;
  }

  const MotionBlurRenderer& blur = *renderer.MotionBlur();
  const RendererSettings& settings = renderer.Settings();
  // The head list alone decides per-vertex emission for the whole range. Edge modes are computed
  // only then.
  const bool perVertex = CarriesPerVertexData(head) && blur.IsEnabled();
  std::vector<float> vertices;
  vertices.reserve(kFloatsReservedPerList * static_cast<size_t>(span.end - span.begin + 1));
  const ScreenEdgeOutset outset = EdgeOutsetFor(*camera, width, height, quality);
  const std::vector<PictureEdgeModes> edgeModes =
      perVertex ? SharedPictureEdges(lists, outset.clip) : std::vector<PictureEdgeModes>();

  int32_t j = span.begin;
  while (j <= span.end) {
    const std::shared_ptr<TriangleList>& list = lists[static_cast<size_t>(j)];
    const std::shared_ptr<AbstractMaterial>& material = list->Material();
    // `scratch` exists only when MayRenderNestedMaterial held. The scratch canvas is attached
    // around the nested render so the material's picture ends up there and textures the group.
    if (!UseKeptCanvas(surface, material.get()) && RendersNestedMaterial(lists, span, j) && scratch) {
      surface.AttachCanvas(scratch);
      if (test) test->End(quality, surface);
      RenderNestedMaterial(material, nestedInput, groupIndex, lists, span, camera, renderer, quality, width, height,
                           pixelAspect, groupRecords, lookup);
      if (test) test->Enable(quality, surface);
      surface.AttachCanvas(scratch);
    }
    const Canvas& source = *surface.ActiveCanvas();
    vertices.clear();
    int count = 0;
    int32_t k = j;
    for (; k <= span.end; ++k) {
      TriangleList& member = *lists[static_cast<size_t>(k)];
      if (k > j && !IsSameMaterial(member.Material().get(), material.get())) break;
      if (!Emittable(member, true)) continue;
      // Moving lists emit per-sample triangles. Still lists emit coloured quads grown by
      // kAccumulationQuadScale.
      if (perVertex) {
        ScreenEdgeOutset own = outset;
        own.edgeModes = edgeModes[static_cast<size_t>(k)];
        count += member.EmitTriangles(settings.linearColor, blur.IsAdaptive(), renderer.IsMultiThreaded(), camera, 1,
                                      blur.samples, camera->ProjectionMatrix(), true, true, true, source.uExtent,
                                      source.vExtent, vertices, settings.BoolOption4(), settings.BoolOption5(), own);
      } else {
        count += member.Geometry().EmitColoredQuads(settings.linearColor, renderer.IsMultiThreaded(), member.Kind(),
                                                    kAccumulationQuadScale, source.uExtent, source.vExtent, vertices,
                                                    member.TextureMode().get(), member.ExtraData().get(),
                                                    settings.BoolOption4(), settings.BoolOption5());
      }
    }
    if (count > 0) {
      LitDrawRequest request = MakeRequest(renderer, groupRecords, groupIndex, lookup, *camera, *list);
      request.vertices = &vertices;
      request.vertexCount = count;
      request.sourcePixels = LitPixelSize(source);
      request.sourceTexture = LitTextureSize(source);
      request.destinationPixels = backPixels;
      request.destinationTexture = backTexture;
      request.blendMode = kIntoClearedTarget;
      request.multisample = false;
      request.depthTest = test;
      // Each group is drawn once per extra pass with that pass's lights. After a cancel the
      // remaining draws are skipped, but the loop still runs to the end.
      for (int32_t pass = 0; pass < passes; ++pass) {
        if (renderer.IsCancelled()) continue;
        request.lightRange = ranges[static_cast<size_t>(pass)];
        DrawIntoBack(set, surface, request, width, height, quality);
      }
    }
    j = k;
  }
  if (testOpen) {
    testOpen = false;
    test->End(quality, surface);
  }
  endTest.Dismiss();

  // Step 9: moving lists fade each sample; the accumulation follows.
  if (perVertex) {
    const auto& skips = head.SkipFlags();
    const int64_t kept = blur.IsAdaptive() ? std::count(skips.begin(), skips.end(), 0)
                                           : static_cast<int64_t>(skips.size());
    float a = 1.0f;
    if (head.TextureMode()) a = head.TextureMode()->WithOpacity(static_cast<float>(kept))->color.A();
    const int32_t bw = static_cast<int32_t>(back.pixelWidth);
    const int32_t bh = static_cast<int32_t>(back.pixelHeight);
    state.UseTableProgram(16, zytl::gl::PixelOrthoMatrix(bw, bh, bw, bh, 1.0f), 0, 0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    const float w = static_cast<float>(bw);
    const float h = static_cast<float>(bh);
    const float strip[24] = {0.0f, 0.0f, a, a, a, 1.0f, w, 0.0f, a, a, a, 1.0f,
                             0.0f, h,    a, a, a, 1.0f, w, h,    a, a, a, 1.0f};
    zytl::gl::DrawColoredArrays(strip, 4, GL_TRIANGLE_STRIP);
    // The blend function is left at GL_ONE, GL_ONE when blending is switched off.
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_BLEND);
    state.Release();
    glUseProgram(0);
    GLCheckRuntimeErrors();
  }
  detachAccumulation.Dismiss();
  surface.AttachCanvas(maskSlot);
}

}  // namespace kavo::lumo::lib
