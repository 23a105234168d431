/*
 * Implements two particle materials that have no picture of their own. Both put the renderer's
 * particle texture on the surface as its override canvas when rendering content, sized to the
 * material, and neither writes depth. The preview material also draws directly into a composition.
 * It opens the surface's blend bracket on the destination, then builds one opaque white vertex at
 * the centre of each list's quad. It draws all of them as one batch of GL points, `width_` pixels
 * wide, and two ScopeExit guards undo the GL state and close the bracket on the way out.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/ParticleMaterials.h"

#include <stdexcept>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/ColoredVertices3D.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {

using zytl::gl::GLCheckRuntimeErrors;

// Program index passed to ShaderState::UseTableProgram to draw the preview points.
constexpr int32_t kParticlePointProgram = 16;
// TriangleList::Kind() value that selects the renderer's polygon blend programs; any other kind
// uses the quad blend programs.
constexpr int32_t kParticlePolygonListKind = 1;

// The sprite as the surface's override canvas, sized as the material at
// quality 3: the sprite is small, so it is never reduced.
int32_t ShowParticleTexture(const AbstractMaterial& material, Renderer& renderer) {
  const std::shared_ptr<zytl::gl::ZyTexture>& texture = renderer.ParticleTexture();
  const std::shared_ptr<CanvasSurface>& surface = renderer.Surface();
  // Both are required: the texture is what gets wrapped, and the surface is what receives it.
  if (!texture || !surface) throw std::logic_error("Particle material: the renderer has no particle texture");
  auto picture = std::make_shared<Canvas>(texture);
  // Negative material sizes clamp to 0 before the unsigned cast, so a width of -5 gives a 0-wide
  // canvas instead of a wrapped huge value.
  const uint32_t w = static_cast<uint32_t>(material.Width() > 0 ? material.Width() : 0);
  const uint32_t h = static_cast<uint32_t>(material.Height() > 0 ? material.Height() : 0);
  picture->SetSize(w, h, 3);
  picture->width = w;
  picture->height = h;
  // The canvas is moved in, so after this the surface holds the only reference created here.
  surface->SetOverrideCanvas(std::move(picture));
  return 0;
}

// The centre of the list's quad: the mean of the corners its texture
// generator keeps.
bool ParticleListCentre(const TriangleList& list, float (&centre)[3]) {
  const auto& generator = list.Geometry().Generator();
  // A list without a texture generator has no corners to average, and the caller skips it.
  if (!generator) return false;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (const auto& corner : generator->TransformedCorners()) {
    sum[0] += corner.x;
    sum[1] += corner.y;
    sum[2] += corner.z;
  }
  // The sums are scaled by a quarter, taking four corners per quad: corners at x = 0, 2, 2, 0 give
  // a centre x of 1.
  for (int i = 0; i < 3; ++i) centre[i] = sum[i] * 0.25f;
  return true;
}

}  // namespace

DefaultParticleMaterial::DefaultParticleMaterial(int32_t width, int32_t height, float pixelAspect, int32_t blendMode,
                                                 int32_t cacheMode, NestingChain nesting)
    : AbstractMaterial(MaterialKind_DefaultParticle, width, height, pixelAspect, 0.0f, 0.0f, 0, 0, 0, 0, 0, blendMode,
                       CreateMaskDataList(), MaterialEffectList{}, nullptr, cacheMode, false, std::move(nesting)) {}

// Only the renderer is used; the destination, list and camera passed in are left untouched.
int32_t DefaultParticleMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                               const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                               const LightDataMap&, RenderLookupTables&) {
  return ShowParticleTexture(*this, renderer);
}

int32_t DefaultParticleMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                             const std::shared_ptr<TriangleList>&,
                                             const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&,
                                             Renderer&, int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&,
                                             RenderBufferPtr&) {
  return 0;
}

PreviewParticleMaterial::PreviewParticleMaterial(NestingChain nesting, int32_t blendMode)
    : AbstractMaterial(MaterialKind_PreviewParticle, 4, 4, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 0, blendMode,
                       CreateMaskDataList(), MaterialEffectList{}, nullptr, 1, false, std::move(nesting)) {}

int32_t PreviewParticleMaterial::RenderContent(const std::shared_ptr<Canvas>&, const std::shared_ptr<TriangleList>&,
                                               const std::shared_ptr<Camera>&, Renderer& renderer, int32_t, float,
                                               const LightDataMap&, RenderLookupTables&) {
  // The cancel test comes before the surface is touched, so a cancelled render leaves the override
  // canvas as it was.
  if (renderer.IsCancelled()) return 2;
  return ShowParticleTexture(*this, renderer);
}

int32_t PreviewParticleMaterial::RenderDepth(const std::shared_ptr<RenderLookupTables>&,
                                             const std::shared_ptr<TriangleList>&,
                                             const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&,
                                             Renderer&, int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&,
                                             RenderBufferPtr&) {
  return 0;
}

void PreviewParticleMaterial::DrawIntoComposition(const std::shared_ptr<Canvas>& destination,
                                                  const std::shared_ptr<DepthMap>&, int32_t,
                                                  const TriangleListVector& lists, int32_t first, int32_t last,
                                                  const std::shared_ptr<Camera>& camera,
                                                  const std::shared_ptr<Camera>&, Renderer& renderer,
                                                  int32_t quality, float pixelAspect, const LayerGroupRecords&,
                                                  RenderLookupTables&, const RenderBufferPtr& renderBuffer,
                                                  const std::shared_ptr<DepthTest>&, bool) {
  // Clamps the range to the vector. With 5 lists, first -2 and last 10 become 0..4. An empty
  // vector makes last -1, so the test below returns before lists[first] is read.
  if (first < 0) first = 0;
  if (last >= static_cast<int32_t>(lists.size())) last = static_cast<int32_t>(lists.size()) - 1;
  // No list, no blend set to close a bracket with.
  if (first > last || !lists[static_cast<size_t>(first)] || !destination) return;
  const std::shared_ptr<CanvasSurface>& surfacePtr = renderer.Surface();
  const std::shared_ptr<ShaderState>& statePtr = renderer.ShaderStateRef();
  // The blend program set follows the kind of the first list only; the kinds of later lists in the
  // range are not checked.
  const std::shared_ptr<BlendProgramSet>& setPtr = lists[static_cast<size_t>(first)]->Kind() == kParticlePolygonListKind
                                                       ? renderer.PolygonBlendPrograms()
                                                       : renderer.QuadBlendPrograms();
  if (!surfacePtr || !statePtr || !setPtr) throw std::logic_error("Preview particles: the renderer has no GL members");
  CanvasSurface& surface = *surfacePtr;
  ShaderState& state = *statePtr;
  const BlendProgramSet& set = *setPtr;

  const uint32_t W = destination->width, H = destination->height;
  // A render buffer turns on multisampling. The same flag goes to CompositeCanvas and to the
  // closing BlitAndDraw, so the opened bracket and the closed one match.
  const bool multisample = static_cast<bool>(renderBuffer);
  // Opens the blend bracket onto the destination. The `close` guard below closes it on every later
  // return, including the early return when no point is built.
  surface.CompositeCanvas(blendMode_, destination, W, H, quality, state, set, multisample, nullptr);
  zytl::ScopeExit close([&] {
    surface.BlitAndDraw(blendMode_, set, destination, multisample, nullptr, false);
    glFlush();
    GLCheckRuntimeErrors();
  });
  if (multisample) surface.BeginMultisample(renderBuffer);

  std::vector<float> vertices;
  // Each vertex is 7 floats: x, y, z, then four colour components set to 1. Lists 3..7 reserve 35
  // floats.
  vertices.reserve(static_cast<size_t>(last - first + 1) * 7);
  for (int32_t i = first; i <= last; ++i) {
    const auto& list = lists[static_cast<size_t>(i)];
    float centre[3];
    // Null lists and lists without a generator are dropped, so `count` can be smaller than the
    // range.
    if (!list || !ParticleListCentre(*list, centre)) continue;
    vertices.insert(vertices.end(), {centre[0], centre[1], centre[2], 1.0f, 1.0f, 1.0f, 1.0f});
  }
  const int32_t count = static_cast<int32_t>(vertices.size() / 7);

  Canvas& back = *surface.BackCanvas();
  // The back canvas is sized before the empty check, so it matches the destination at this quality
  // even when no point is drawn.
  back.SetSize(W, H, quality);
  if (count == 0) return;
  // The viewport uses the back canvas's pixel size, which SetSize derives from W, H and the
  // quality.
  glViewport(0, 0, static_cast<GLsizei>(back.PixelWidth()), static_cast<GLsizei>(back.PixelHeight()));
  GLCheckRuntimeErrors();
  // Without a camera the points lie in the destination's pixels.
  const Matrix4 clip = camera && camera->Frustum()
                           ? camera->ProjectionMatrix() * camera->ViewMatrix()
                           : zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(W), static_cast<int32_t>(H),
                                                        static_cast<int32_t>(back.PixelWidth()),
                                                        static_cast<int32_t>(back.PixelHeight()), pixelAspect);
  // `clip` is projection times view for a camera with a frustum. Otherwise it is an ortho matrix
  // from W x H destination pixels to the back canvas pixels, using the pixel aspect.
  state.UseTableProgram(kParticlePointProgram, clip, 0, 0);
  // This guard is declared after `close`, so it runs first: the point size and shader state are
  // restored before the blend bracket is closed.
  zytl::ScopeExit release([&] {
    glPointSize(1.0f);
    renderer.ReleaseShaderState();
  });
  // width_ is the point size in pixels; the preview constructor sets it to 4.
  glPointSize(static_cast<float>(width_));
  GLCheckRuntimeErrors();
  // All surviving centres go out in one GL_POINTS draw, in list order.
  DrawColoredVertices3D(vertices.data(), count, GL_POINTS);
}

std::shared_ptr<DefaultParticleMaterial> CreateDefaultParticleMaterial(int32_t width, int32_t height,
                                                                       double pixelAspect, int32_t blendMode,
                                                                       int32_t cacheMode, const NestingChain& nesting) {
  // The double pixel aspect is narrowed to float here.
  return std::make_shared<DefaultParticleMaterial>(width, height, static_cast<float>(pixelAspect), blendMode,
                                                   cacheMode, nesting);
}

std::shared_ptr<PreviewParticleMaterial> CreatePreviewParticleMaterial(const NestingChain& nesting,
                                                                       int32_t blendMode) {
  return std::make_shared<PreviewParticleMaterial>(nesting, blendMode);
}

}  // namespace kavo::lumo::lib
