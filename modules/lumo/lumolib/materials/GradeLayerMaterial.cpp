/*
 * Draws a grade layer, a layer that reworks the composition beneath it instead of drawing a
 * picture of its own. RenderContent copies the composition canvas it is given onto the surface, or
 * reuses a per-frame cached copy. It leaves that copy on the active canvas and updates the
 * effect-chain sizes. DrawIntoComposition then runs a fixed sequence. First it builds a mask map
 * of the layer's coverage and masks. Next, if the effects shrank the picture, it moves it back to
 * base coordinates. Last, it draws a quad into the back canvas with the grade-blend program for
 * the layer's blend mode, reading the active canvas on unit 0, the mask map on unit 1 and the base
 * on unit 2. All steps share the renderer's canvas surface, whose active and back canvases swap
 * between passes, and its shader state.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/GradeLayerMaterial.h"

#include <algorithm>
#include <iostream>
#include <mutex>
#include <set>
#include <vector>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/geometry/TriangleListRecords.h"
#include "modules/lumo/lumolib/materials/ColoredVertices3D.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/LayerListFacts.h"
#include "modules/lumo/lumolib/materials/LayerMaskPass.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

// Indices into the shader state's program table, used with UseTableProgram for textured copies and
// for flat coloured coverage. kGradeNormalBlendMode is the key FindGradeBlendProgram falls back
// to.
constexpr int32_t kGradeCopyProgram = 3;
constexpr int32_t kGradeFlatColourProgram = 16;
constexpr int32_t kGradeNormalBlendMode = 0;


std::shared_ptr<TriangleList> GradeFirstList(const TriangleListVector& lists, int32_t first) {
  // A negative or out-of-range index gives null, so DrawIntoComposition returns early instead of
  // reading past the list.
  if (first < 0 || static_cast<size_t>(first) >= lists.size()) return nullptr;
  return lists[static_cast<size_t>(first)];
}

// The multisample buffer of the coverage: the scratch set's first when its
// format fits, else one from the pool (none when the pool has none).
std::shared_ptr<zytl::gl::ZyRenderBuffer> GradeCoverageRenderBuffer(Renderer& renderer, const Canvas& back) {
  const uint32_t format = back.Texture()->InternalFormat();
  const auto& scratch = renderer.ScratchCanvases().renderBuffers;
  // The scratch buffer is reused only on an exact internal-format match.
  if (!scratch.empty() && scratch.front() && scratch.front()->internalFormat == format) return scratch.front();
  const RendererSettings& settings = renderer.Settings();
  // A pooled buffer is capped at the settings' maximum: a 2048-wide back texture with a maximum of
  // 1920 asks for 1920.
  const int32_t w = std::min(settings.MaxWidth(), back.Texture()->Width());
  const int32_t h = std::min(settings.MaxHeight(), back.Texture()->Height());
  return renderer.GetResourcePool()->GetRenderBuffer(w, h, format,
                                                     static_cast<uint32_t>(settings.renderBufferSampleMode),
                                                     SizeMode_ExactAtLeastMinimum);
}

void SetGradeUnitFilters(GLenum unit, GLint filter) {
  // Sets the filters of whatever texture is bound on that unit, so callers bind the canvases
  // first.
  glActiveTexture(unit);
  GLCheckRuntimeErrors();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  GLCheckRuntimeErrors();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  GLCheckRuntimeErrors();
}

void BindGradeUnit(GLenum unit, const Canvas& canvas) {
  glActiveTexture(unit);
  GLCheckRuntimeErrors();
  glEnable(GL_TEXTURE_2D);
  canvas.BindTexture();
  GLCheckRuntimeErrors();
}

void UnbindGradeUnit(GLenum unit, const Canvas& canvas) {
  glActiveTexture(unit);
  GLCheckRuntimeErrors();
  glDisable(GL_TEXTURE_2D);
  glBindTexture(canvas.TextureTarget(), 0);
  GLCheckRuntimeErrors();
}

// Copies `source` over the back canvas's bw x bh (the pass without a
// program leaves the composition as it was).
void CopyBaseIntoBack(const Canvas& source, Renderer& renderer, int32_t quality) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  Canvas& back = *surface.BackCanvas();
  // The back canvas takes the source's logical size, so the projection below maps source units
  // onto the back canvas's pixels.
  back.SetSize(source.Width(), source.Height(), quality);
  const auto projection = zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(source.Width()),
                                                     static_cast<int32_t>(source.Height()),
                                                     static_cast<int32_t>(back.PixelWidth()),
                                                     static_cast<int32_t>(back.PixelHeight()), 1.0f);
  glActiveTexture(GL_TEXTURE0);
  source.BindTexture();
  const float w = static_cast<float>(source.Width()), h = static_cast<float>(source.Height());
  // Four x,y,u,v vertices for the corners (0,0), (w,0), (0,h) and (w,h). The texture coordinates
  // run only to the source's extents, so only the used part of a larger texture is sampled.
  const float strip[16] = {0, 0, 0, 0, w, 0, source.uExtent, 0, 0, h, 0, source.vExtent,
                           w, h, source.uExtent, source.vExtent};
  state.UseTableProgram(kGradeCopyProgram, projection, 0, 0);
  zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
  // No swap follows: the copy stays on the back canvas, where DrawGradeBlend would otherwise have
  // written its blend.
  state.Release();
  glUseProgram(0);
  glBindTexture(source.TextureTarget(), 0);
  // Unit 0 is handed back to the active canvas's texture.
  surface.ActiveCanvas()->BindTexture();
  GLCheckRuntimeErrors();
}

}  // namespace

// ---- programs ----

void GradeBlendProgram::Use(ShaderState& state, const Matrix4& clipMatrix, const float (&blendContentDim)[2],
                            const float (&blendMapDim)[2], const float (&baseMapDim)[2],
                            const float (&maskMapDim)[2]) {
  // Order matters: locations[i] holds the location of kNames[i], and the uniform calls below index
  // by that order.
  static const char* const kNames[8] = {"clipEyeMatrix", "blendMapDim", "blendContentDim", "blendMap",
                                        "baseMap",       "baseMapDim",  "maskMap",         "maskMapDim"};
  if (!program) {
    // Kept only once linked: a failed build is tried again next time.
    auto made = std::make_shared<zytl::gl::ZyShaderProgram>(vertexSource, fragmentSource, false);
    glFlush();
    GLCheckRuntimeErrors();
    // Attribute locations take effect only when bound before linking. They match the attributes
    // DrawGradeBlendVertices feeds.
    glBindAttribLocation(made->Name(), kPositionLocation, "in_Position");
    GLCheckRuntimeErrors();
    glBindAttribLocation(made->Name(), kTexCoordLocation, "in_TexCoord");
    GLCheckRuntimeErrors();
    glBindAttribLocation(made->Name(), kTexFuncFilterLocation, "in_TexFuncFilter");
    GLCheckRuntimeErrors();
    glBindAttribLocation(made->Name(), kTexEnvColorLocation, "in_TexEnvColor");
    GLCheckRuntimeErrors();
    made->Link(false);
    program = made;
    state.UseProgram(program);
    // Locations are looked up once after the first link and reused. A name the shader lacks gives
    // -1, and GL then ignores its uniform calls.
    for (int i = 0; i < 8; ++i) {
      locations[i] = glGetUniformLocation(program->Name(), kNames[i]);
      GLCheckRuntimeErrors();
    }
  } else {
    state.UseProgram(program);
  }
  glUniformMatrix4fv(locations[0], 1, GL_FALSE, clipMatrix.Data());
  GLCheckRuntimeErrors();
  glUniform2fv(locations[1], 1, blendMapDim);
  GLCheckRuntimeErrors();
  glUniform2fv(locations[2], 1, blendContentDim);
  GLCheckRuntimeErrors();
  // Sampler units: blendMap reads unit 0, maskMap unit 1 and baseMap unit 2, matching the bindings
  // DrawGradeBlend makes before calling Use.
  glUniform1i(locations[3], 0);
  GLCheckRuntimeErrors();
  glUniform1i(locations[4], 2);
  GLCheckRuntimeErrors();
  glUniform2fv(locations[5], 1, baseMapDim);
  GLCheckRuntimeErrors();
  glUniform1i(locations[6], 1);
  GLCheckRuntimeErrors();
  glUniform2fv(locations[7], 1, maskMapDim);
  GLCheckRuntimeErrors();
  // Nearest sampling for the blend. DrawGradeBlend sets all three units back to linear after
  // drawing.
  SetGradeUnitFilters(GL_TEXTURE0, GL_NEAREST);
  SetGradeUnitFilters(GL_TEXTURE1, GL_NEAREST);
  SetGradeUnitFilters(GL_TEXTURE2, GL_NEAREST);
}

GradeBlendProgram* FindGradeBlendProgram(GradeBlendProgramTable& table, int32_t blendMode) {
  const auto found = table.find(blendMode);
  // An entry that exists but holds no program counts as missing and falls back as well.
  if (found != table.end() && found->second) return found->second.get();
  // A mode the renderer library has no program for draws as normal; said
  // once per mode, as every frame would repeat it.
  static std::mutex reportedLock;
  // Static and guarded by the mutex, so render threads share one set and each missing mode is
  // reported once per process.
  static std::set<int32_t> reported;
  {
    std::lock_guard<std::mutex> lock(reportedLock);
    if (reported.insert(blendMode).second)
      std::cerr << "Grade layers: no grade-blend program for blend mode " << blendMode
                << "; drawn with the normal blend\n";
  }
  const auto normal = table.find(kGradeNormalBlendMode);
  // Null only when the normal mode is missing too. DrawGradeBlend then copies the base unchanged.
  return normal != table.end() && normal->second ? normal->second.get() : nullptr;
}

// ---- material ----

GradeLayerMaterial::GradeLayerMaterial(const MaterialBaseArguments& b,
                                       const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                                       const std::shared_ptr<kavo::project::GradeLayer>& layer)
    : AbstractMaterial(MaterialKind_Grade, b.width, b.height, b.pixelAspect, b.offsetX, b.offsetY, b.compositionTime,
                       b.layerTime, b.compositionFrame, b.layerFrame, b.layerFrameCount, b.blendMode, b.masks,
                       b.effects, nullptr, b.cacheMode, false, b.nesting),
      composition_(composition),
      layer_(layer) {}

GradeLayerMaterial::~GradeLayerMaterial() {
  layer_.reset();
  composition_.reset();
}

int32_t GradeLayerMaterial::RenderContent(const std::shared_ptr<Canvas>& destination,
                                          const std::shared_ptr<TriangleList>& firstList,
                                          const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality,
                                          float pixelAspect, const LightDataMap&, RenderLookupTables&) {
  // Nothing beneath: no picture to grade.
  if (!destination || !renderer.Surface() || !renderer.ShaderStateRef()) return 1;
  LayerListFacts facts;
  // A list whose facts cannot be read is treated like a missing picture and returns 1.
  if (!ListFacts(firstList, facts)) return 1;
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  ResetToOriginalSize(renderer, facts.localMatrix);

  const uint32_t cw = destination->Width();
  const uint32_t ch = destination->Height();
  const int32_t icw = static_cast<int32_t>(cw), ich = static_cast<int32_t>(ch);
  surface.PrepareCanvasLike(false, cw, ch, std::min(settings.MaxWidth(), icw), std::min(settings.MaxHeight(), ich),
                            renderer.GetResourceManager(), quality);

  const int32_t type = firstList ? firstList->Type() : TriangleListType_Flat;
  // Flat lists, and 3D lists without a camera, transform the masks by a pixel orthographic
  // projection with the layer's pixel aspect. 3D lists with a camera use projection times view
  // times world. Any other list type transforms no masks here.
  if (type == TriangleListType_Flat || (type == TriangleListType_3D && !camera)) {
    Canvas& back = *surface.BackCanvas();
    back.SetSize(cw, ch, quality);
    const Matrix4 matrix = zytl::gl::PixelOrthoMatrix(icw, ich, static_cast<int32_t>(back.PixelWidth()),
                                                      static_cast<int32_t>(back.PixelHeight()), pixelAspect) *
                           facts.worldMatrix;
    TransformMasks(static_cast<int32_t>(back.Width()), static_cast<int32_t>(back.Height()), matrix);
  } else if (type == TriangleListType_3D) {
    Canvas& back = *surface.BackCanvas();
    back.SetSize(cw, ch, quality);
    const Matrix4 matrix = camera->ProjectionMatrix() * camera->ViewMatrix() * facts.worldMatrix;
    TransformMasks(static_cast<int32_t>(back.Width()), static_cast<int32_t>(back.Height()), matrix);
  }

  // Keyed by this material's own frame, not the renderer's current layer
  // frame: that one is only set around plug-in requests, and a composition
  // nested twice at different frames would get the first copy.
  const std::shared_ptr<CompositionFrameCache>& cache = renderer.FrameCache();
  const std::shared_ptr<Canvas> cached = cache ? cache->Find(layerFrame_, renderer, firstList, quality) : nullptr;
  // On a cache hit the cached canvas becomes the surface's override, and no copy or swap is made.
  if (cached) {
    surface.SetOverrideCanvas(cached);
    GLCheckRuntimeErrors();
  } else {
    Canvas& back = *surface.BackCanvas();
    back.SetSize(cw, ch, quality);
    const Matrix4 projection = zytl::gl::PixelOrthoMatrix(icw, ich, static_cast<int32_t>(back.PixelWidth()),
                                                          static_cast<int32_t>(back.PixelHeight()), 1.0f);
    // The active canvas is unbound so that destination can be bound as the copy's source.
    glBindTexture(surface.ActiveCanvas()->TextureTarget(), 0);
    GLCheckRuntimeErrors();
    destination->BindTexture();
    GLCheckRuntimeErrors();
    const float w = static_cast<float>(cw), h = static_cast<float>(ch);
    const float u = destination->uExtent, v = destination->vExtent;
    // Same strip layout as CopyBaseIntoBack: the corners of cw x ch, with texture coordinates to
    // the destination's extents.
    const float strip[16] = {0, 0, 0, 0, w, 0, u, 0, 0, h, 0, v, w, h, u, v};
    state.UseTableProgram(kGradeCopyProgram, projection, 0, 0);
    zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
    state.Release();
    glUseProgram(0);
    GLCheckRuntimeErrors();
    glBindTexture(destination->TextureTarget(), 0);
    GLCheckRuntimeErrors();
    surface.ActiveCanvas()->BindTexture();
    GLCheckRuntimeErrors();
    // Both canvases get the composition size, so after the swap the active canvas holds the copy
    // at cw x ch.
    surface.ActiveCanvas()->SetSize(cw, ch, quality);
    back.SetSize(cw, ch, quality);
    glFlush();
    GLCheckRuntimeErrors();
    // Stored before the swap, while the fresh copy is still the back canvas.
    if (cache) cache->Store(layerFrame_, renderer, firstList, quality);
    surface.SwapCanvases();
    // Counts only fresh copies; cache hits leave the count unchanged.
    ++contentCopies_;
  }

  // The sizes are set from the composition before UpdateEffectChainSizes, so the effect sizes are
  // computed from the copied picture's size.
  width_ = icw;
  height_ = ich;
  pixelAspect_ = pixelAspect;
  UpdateEffectChainSizes(renderer, facts.localMatrix);
  return 0;
}

int32_t GradeLayerMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&, const std::shared_ptr<TriangleList>&,
                                        const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&,
                                        Renderer&, int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&,
                                        RenderBufferPtr&) {
  // Grade layers write no depth and report success.
  return 0;
}

// Masks are not applied here; RenderGradeMaskMap applies them through RenderLayerMasks while
// building the mask map.
int32_t GradeLayerMaterial::ApplyMasks(LayerStageRecord*, Renderer&, int32_t) { return 0; }

void GradeLayerMaterial::FinishContent(const std::shared_ptr<TriangleList>& firstList,
                                       const std::shared_ptr<Camera>& camera, float pixelAspect, Renderer& renderer) {
  // With no camera or no list, the masks are rendered as flat.
  const bool flat = !camera || !firstList || firstList->Type() == TriangleListType_Flat;
  RenderMasksAtOriginalSize(firstList, camera, pixelAspect, renderer, flat);
}

void GradeLayerMaterial::DrawIntoComposition(const std::shared_ptr<Canvas>& destination,
                                             const std::shared_ptr<DepthMap>&, int32_t, const TriangleListVector& lists,
                                             int32_t first, int32_t, const std::shared_ptr<Camera>& camera,
                                             const std::shared_ptr<Camera>&, Renderer& renderer, int32_t quality,
                                             float pixelAspect, const LayerGroupRecords&, RenderLookupTables&,
                                             const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>&,
                                             bool) {
  const std::shared_ptr<TriangleList> list = GradeFirstList(lists, first);
  // A cancelled render or missing input returns without drawing and leaves the composition as it
  // was.
  if (renderer.IsCancelled() || !destination || !list) return;
  if (!renderer.Surface() || !renderer.ShaderStateRef())
    throw std::logic_error("The renderer has no canvas surface to draw a grade layer into");

  std::shared_ptr<Canvas> maskMap;
  PrepareGradeMaskMap(destination, masks_, list, camera, renderer, quality, pixelAspect, maskMap);
  const bool compensated = CompensateNegativeGrowth(destination, list, renderer, quality);
  const std::shared_ptr<GradeBlendProgramTable>& table = renderer.GradeBlendPrograms();
  // When the renderer has no table, an empty one is passed. FindGradeBlendProgram then finds
  // nothing and the base is copied unchanged.
  GradeBlendProgramTable none;
  DrawGradeBlend(table ? *table : none, maskMap, compensated, destination, list, blendMode_, renderer, quality,
                 renderBuffer);
  // The mask map is dropped as soon as the blend has used it.
  maskMap.reset();

  const int32_t pass = renderer.Settings().RenderPass();
  // For cube-face and planar-reflection passes, the sizes set by RenderContent are replaced with
  // the composition's own settings and the effect-chain sizes are recomputed. If the composition
  // is gone, nothing changes.
  if (pass == RenderPass_CubeFace || pass == RenderPass_PlanarReflection) {
    if (const auto composition = composition_.lock()) {
      width_ = composition->Settings().Width();
      height_ = composition->Settings().Height();
      pixelAspect_ = composition->Settings().PixelAspectRatioValue();
      LayerListFacts facts;
      if (ListFacts(list, facts)) UpdateEffectChainSizes(renderer, facts.localMatrix);
    }
  }
}

// ---- the pass ----

void PrepareGradeMaskMap(const std::shared_ptr<Canvas>& base, const std::shared_ptr<MaskDataList>& masks,
                         const std::shared_ptr<TriangleList>& list, const std::shared_ptr<Camera>& camera,
                         Renderer& renderer, int32_t quality, float pixelAspect, std::shared_ptr<Canvas>& maskMap) {
  CanvasSurface& surface = *renderer.Surface();
  // The active canvas is unbound while a pooled canvas is taken, then bound again.
  glBindTexture(surface.ActiveCanvas()->TextureTarget(), 0);
  GLCheckRuntimeErrors();
  maskMap.reset();
  const zytl::gl::ZyTexture& backTexture = *surface.BackCanvas()->Texture();
  // Allocated at least as large as the back canvas's texture, then given the base's logical size.
  maskMap = MakePooledCanvas(renderer.GetResourcePool().get(), backTexture.Width(), backTexture.Height(),
                             InternalFormatForBitsPerChannel(surface.BitsPerChannel()), SizeMode_AtLeast, GL_RGBA,
                             GL_UNSIGNED_BYTE);
  surface.ActiveCanvas()->BindTexture();
  GLCheckRuntimeErrors();
  maskMap->SetSize(base->Width(), base->Height(), quality);
  RenderGradeMaskMap(maskMap, masks, list, camera, renderer, quality, pixelAspect);
}

void RenderGradeMaskMap(const std::shared_ptr<Canvas>& maskMap, const std::shared_ptr<MaskDataList>& masks,
                        const std::shared_ptr<TriangleList>& list, const std::shared_ptr<Camera>& camera,
                        Renderer& renderer, int32_t quality, float pixelAspect) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const RendererSettings& settings = renderer.Settings();
  const uint32_t W = maskMap->Width(), H = maskMap->Height();
  const int32_t bits = surface.BitsPerChannel();
  // Multisampling is used only at quality 3, and only where the bit depth's multisample support is
  // present. A half-float surface without half-float multisample support draws plain.
  bool multisample = quality == 3 && !(bits == BitsPerChannel_HalfFloat && !renderer.SupportsHalfFloatMultisample()) &&
                     !(bits == BitsPerChannel_Float && !renderer.SupportsFloatMultisample());

  surface.AttachCanvas(maskMap);
  surface.DrawQuad(state);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> renderBuffer;
  if (multisample) {
    renderBuffer = GradeCoverageRenderBuffer(renderer, *surface.BackCanvas());
    // A pool without a buffer draws the coverage plain.
    multisample = renderBuffer != nullptr;
  }

  const int32_t type = list->Type();
  const bool threeD = type == TriangleListType_3D && camera;
  std::vector<float> vertices;
  int32_t count = 0;
  if (type != TriangleListType_Model3D) {
    TriangleClipper clipper;
    // writeColors makes each emitted vertex carry a colour. The colour is the texture mode's
    // colour, or opaque white without one.
    clipper.Init(renderer.IsMultiThreaded(), 200, threeD, false);
    clipper.writeColors = 1;
    const TextureEnvMode* mode = list->TextureMode().get();
    const kavo::project::KavoColor colour = mode ? mode->color : kavo::project::KavoColor(1, 1, 1, 1, false);
    const std::vector<Point3>& corners = list->Geometry().PlacedCorners();
    const TriangleClipper::Color colours[3] = {colour, colour, colour};
    const Point2 texCoords[3] = {};
    // The placed corners are read as a triangle strip: four corners give two triangles. Fewer than
    // three give none, count stays 0, and nothing is drawn.
    for (size_t i = 2; i < corners.size(); ++i) {
      const Point3 triangle[3] = {corners[i - 2], corners[i - 1], corners[i]};
      count += clipper.EmitTriangle(settings.linearColor, triangle, texCoords, colours, 1.0f, 1.0f, vertices);
    }
  }
  // Called after the back canvas is sized, so the multisample buffer covers that size. It starts
  // by drawing a full quad over the render buffer.
  auto beginMultisample = [&] {
    if (!multisample) return;
    surface.BeginMultisample(renderBuffer);
    DrawQuadWithProgram(0.0f, 0.0f, renderBuffer->width, renderBuffer->height, state, 0.0f, 0.0f, 0.0f, 0.0f);
  };
  // Model lists draw no coverage and go straight to the mask step.
  if (type == TriangleListType_Flat || (type == TriangleListType_3D && !camera)) {
    Canvas& back = *surface.BackCanvas();
    back.SetSize(W, H, quality);
    beginMultisample();
    const Matrix4 projection =
        zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(W), static_cast<int32_t>(H),
                                   static_cast<int32_t>(back.PixelWidth()), static_cast<int32_t>(back.PixelHeight()),
                                   pixelAspect);
    if (count > 0) {
      state.UseTableProgram(kGradeFlatColourProgram, projection, 0, 0);
      zytl::gl::DrawColoredArrays(vertices.data(), count, GL_TRIANGLES);
      state.Release();
      glUseProgram(0);
      GLCheckRuntimeErrors();
    }
  } else if (threeD) {
    Canvas& back = *surface.BackCanvas();
    back.SetSize(W, H, quality);
    beginMultisample();
    if (count > 0) {
      // The viewport is set to the back canvas's pixel size because the camera matrices give clip
      // space, not pixels.
      glViewport(0, 0, static_cast<GLsizei>(back.PixelWidth()), static_cast<GLsizei>(back.PixelHeight()));
      GLCheckRuntimeErrors();
      state.UseTableProgram(kGradeFlatColourProgram, camera->ProjectionMatrix() * camera->ViewMatrix(), 0, 0);
      DrawColoredVertices3D(vertices.data(), count, GL_TRIANGLES);
      renderer.ReleaseShaderState();
    }
  } else {
    beginMultisample();
  }
  if (multisample) surface.ResolveMultisample();

  surface.AttachCanvas(maskMap);
  maskMap->SetSize(W, H, quality);

  // The override canvas is set aside while the masks render, so they work on the mask map swapped
  // in as the active canvas. It is restored afterwards.
  const std::shared_ptr<Canvas> override = surface.OverrideCanvas();
  if (override) surface.ClearOverrideCanvas();
  surface.SwapWithCanvas(maskMap);
  RenderLayerMasks(masks, renderer, static_cast<int32_t>(W), static_cast<int32_t>(H), quality, nullptr);
  surface.SwapWithCanvas(maskMap);
  if (override) {
    surface.SetOverrideCanvas(override);
    GLCheckRuntimeErrors();
  }
  // Leaves the clear colour at transparent black.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

bool CompensateNegativeGrowth(const std::shared_ptr<Canvas>& base, const std::shared_ptr<TriangleList>& list,
                              Renderer& renderer, int32_t quality) {
  const AbstractMaterial* owner = list ? list->Material().get() : nullptr;
  // Returns false, and so draws nothing, unless the owner has a last effect size with a negative
  // growth on some side.
  if (!owner || owner->PostFilterSizes().empty() || !owner->PostFilterSizes().back()) return false;
  const PostFilteredDimension& last = *owner->PostFilterSizes().back();
  if (last.GrowLeft >= 0 && last.GrowRight >= 0 && last.GrowBottom >= 0 && last.GrowTop >= 0) return false;

  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  const uint32_t bw = base->Width(), bh = base->Height();
  surface.DrawQuad(state);
  Canvas& back = *surface.BackCanvas();
  // Sized first: the projection is in the back canvas's pixels at bw x bh.
  back.SetSize(bw, bh, quality);
  const Matrix4 projection =
      zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(bw), static_cast<int32_t>(bh),
                                 static_cast<int32_t>(back.PixelWidth()), static_cast<int32_t>(back.PixelHeight()), 1.0f);
  // The active picture is drawn at minus its growth. GrowLeft -10 and GrowBottom 0 put the
  // picture's origin at x=10, where the shrunk picture sat in the base.
  const float dx = -static_cast<float>(last.GrowLeft), dy = -static_cast<float>(last.GrowBottom);
  const float w = static_cast<float>(last.Width), h = static_cast<float>(last.Height);
  const Canvas& active = *surface.ActiveCanvas();
  const float u = active.uExtent, v = active.vExtent;
  const float strip[16] = {dx, dy, 0, 0, w + dx, dy, u, 0, dx, h + dy, 0, v, w + dx, h + dy, u, v};
  state.UseTableProgram(kGradeCopyProgram, projection, 0, 0);
  zytl::gl::DrawTexturedArrays(strip, 4, GL_TRIANGLE_STRIP);
  state.Release();
  glUseProgram(0);
  GLCheckRuntimeErrors();
  back.SetSize(bw, bh, quality);
  // After the swap the moved picture is the active canvas. The true return tells DrawGradeBlend to
  // use the whole base as its quad, with no offset.
  surface.SwapCanvases();
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  return true;
}

void DrawGradeBlend(GradeBlendProgramTable& table, const std::shared_ptr<Canvas>& maskMap, bool compensated,
                    const std::shared_ptr<Canvas>& base, const std::shared_ptr<TriangleList>& list, int32_t blendMode,
                    Renderer& renderer, int32_t quality, const AbstractMaterial::RenderBufferPtr& renderBuffer) {
  CanvasSurface& surface = *renderer.Surface();
  ShaderState& state = *renderer.ShaderStateRef();
  GradeBlendProgram* program = FindGradeBlendProgram(table, blendMode);
  if (!program) {
    // No program at all: the composition goes on unchanged.
    CopyBaseIntoBack(*base, renderer, quality);
    return;
  }
  const uint32_t bw = base->Width(), bh = base->Height();
  Canvas& back = *surface.BackCanvas();
  // The blend's result goes into the back canvas at the base's size.
  back.SetSize(bw, bh, quality);

  BindGradeUnit(GL_TEXTURE1, *maskMap);
  BindGradeUnit(GL_TEXTURE2, *base);
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();

  const Matrix4 clip =
      zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(bw), static_cast<int32_t>(bh),
                                 static_cast<int32_t>(back.PixelWidth()), static_cast<int32_t>(back.PixelHeight()), 1.0f);
  // With a render buffer the blend draws multisampled and is resolved after the draw.
  if (renderBuffer) surface.BeginMultisample(renderBuffer);

  const Canvas& active = *surface.ActiveCanvas();
  // blendContentDim is the active canvas's used pixel size. blendMapDim and the other dimensions
  // are the allocated texture sizes, which may be larger.
  const float blendContentDim[2] = {static_cast<float>(active.PixelWidth()), static_cast<float>(active.PixelHeight())};
  const float blendMapDim[2] = {static_cast<float>(active.Texture()->Width()),
                                static_cast<float>(active.Texture()->Height())};
  const float baseMapDim[2] = {static_cast<float>(base->Texture()->Width()),
                               static_cast<float>(base->Texture()->Height())};
  const float maskMapDim[2] = {static_cast<float>(maskMap->Texture()->Width()),
                               static_cast<float>(maskMap->Texture()->Height())};
  // The program writes the blended value itself.
  glDisable(GL_BLEND);
  program->Use(state, clip, blendContentDim, blendMapDim, baseMapDim, maskMapDim);
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();

  // The quad: the whole base when the picture was moved back into it, else
  // the picture after the last effect, moved by its growth.
  const AbstractMaterial* owner = list->Material().get();
  float qw = static_cast<float>(bw), qh = static_cast<float>(bh);
  Matrix4 offset;
  // Without compensation, the quad takes the last effect's size, shifted by its growth. A
  // 1920x1080 base grown by 20 on every side gives 1960x1120 translated by -20,-20, so it spans
  // -20 to 1940 across. With no effect sizes it takes the owner's own size.
  if (!compensated && owner) {
    const auto& sizes = owner->PostFilterSizes();
    if (!sizes.empty() && sizes.back()) {
      const PostFilteredDimension& last = *sizes.back();
      qw = static_cast<float>(last.Width);
      qh = static_cast<float>(last.Height);
      offset.Translate(-static_cast<float>(last.GrowLeft), -static_cast<float>(last.GrowBottom), 0.0f);
    } else {
      qw = static_cast<float>(owner->Width());
      qh = static_cast<float>(owner->Height());
    }
  }
  Point3 corners[4] = {{0.0f, 0.0f, 0.0f}, {qw, 0.0f, 0.0f}, {0.0f, qh, 0.0f}, {qw, qh, 0.0f}};
  TriangleListDescription description;
  description.geometry = PrimitiveGeometry(0, corners, Matrix4(), offset, {}, 0.0f);
  description.type = TriangleListType_Flat;
  TriangleListSharedRecords shared;
  shared.textureMode = list->TextureMode();
  // A transparent solid material of the quad's size supplies the width and height that
  // EmitQuadTriangles reads.
  shared.material = CreateSolidMaterial(static_cast<int32_t>(qw), static_cast<int32_t>(qh),
                                        kavo::project::KavoColor(0.0f, 0.0f, 0.0f, 0.0f, false),
                                        owner ? owner->PixelAspect() : 1.0, {});
  shared.materialProperties = MaterialProperties::Create();
  TriangleListVertexOptions options;  // only the visible byte set
  const std::shared_ptr<TriangleList> quad = MakeSharedTriangleList(description, shared, options);
  // The list's own texture mode is used when it has one, else a newly made one.
  const std::shared_ptr<TextureEnvMode> mode = list->TextureMode() ? list->TextureMode() : TextureEnvMode::Create(3);

  std::vector<float> vertices;
  vertices.reserve(66);
  const int count = quad->Geometry().EmitQuadTriangles(
      renderer.Settings().linearColor, renderer.IsMultiThreaded(), static_cast<int32_t>(back.PixelWidth()),
      static_cast<int32_t>(back.PixelHeight()), active.uExtent, active.vExtent, vertices, quad->Material()->Width(),
      quad->Material()->Height(), mode.get());
  if (count > 0) DrawGradeBlendVertices(vertices.data(), count);

  // Filtering is set back to linear on all three units after the nearest sampling set in Use.
  SetGradeUnitFilters(GL_TEXTURE0, GL_LINEAR);
  SetGradeUnitFilters(GL_TEXTURE1, GL_LINEAR);
  SetGradeUnitFilters(GL_TEXTURE2, GL_LINEAR);
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();
  // The program is released before the mask and base units are unbound and unit 0 is made active
  // again.
  state.Release();
  glUseProgram(0);
  GLCheckRuntimeErrors();
  UnbindGradeUnit(GL_TEXTURE1, *maskMap);
  UnbindGradeUnit(GL_TEXTURE2, *base);
  glActiveTexture(GL_TEXTURE0);
  GLCheckRuntimeErrors();

  if (renderBuffer) surface.ResolveMultisample();
  glFlush();
  GLCheckRuntimeErrors();
}

void DrawGradeBlendVertices(const float* vertices, int32_t count) {
  // Ten floats per vertex: position 2, texture coordinate 2, texture-function filter 2 and
  // environment colour 4, at offsets 0, 2, 4 and 6.
  constexpr GLsizei kStride = 10 * sizeof(float);
  const GLuint attributes[4] = {GradeBlendProgram::kPositionLocation, GradeBlendProgram::kTexCoordLocation,
                                GradeBlendProgram::kTexFuncFilterLocation, GradeBlendProgram::kTexEnvColorLocation};
  const GLint sizes[4] = {2, 2, 2, 4};
  const size_t offsets[4] = {0, 2, 4, 6};
  for (int i = 0; i < 4; ++i) {
    glEnableVertexAttribArray(attributes[i]);
    GLCheckRuntimeErrors();
    glVertexAttribPointer(attributes[i], sizes[i], GL_FLOAT, GL_FALSE, kStride, vertices + offsets[i]);
    GLCheckRuntimeErrors();
  }
  glDrawArrays(GL_TRIANGLES, 0, count);
  GLCheckRuntimeErrors();
  // The arrays are disabled after the draw, so later draws do not read these attribute pointers.
  for (int i = 0; i < 4; ++i) {
    glDisableVertexAttribArray(attributes[i]);
    GLCheckRuntimeErrors();
  }
}

}  // namespace kavo::lumo::lib
