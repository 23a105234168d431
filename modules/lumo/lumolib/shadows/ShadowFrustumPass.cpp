// The shadow-map renderer's pass for one light frustum: light camera, maps,
// target clears, casters and the soft-shadow blurs.
#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/TextureCoordGenerator.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"
#include "modules/lumo/lumolib/shadows/ShadowLightRules.h"

namespace kavo::lumo::lib {
namespace {

using zytl::gl::GLCheckRuntimeErrors;
using Maps = std::vector<std::shared_ptr<AlphaShadowMap>>;

// -1 stands for a list with no material.
int32_t MaterialKindOf(const TriangleList& list) { return list.Material() ? list.Material()->Kind() : -1; }

// A list without extra data neither casts nor receives shadows.
bool ListCastsShadows(const TriangleList& list) { return list.ExtraData() && list.ExtraData()->CastShadows(); }

bool ListReceivesShadows(const TriangleList& list) { return list.ExtraData() && list.ExtraData()->ReceiveShadows(); }

// A text box whose material is not a TextShadowCasterSource counts as having no effects.
bool IsTextBoxWithEffects(const TriangleList& list) {
  if (MaterialKindOf(list) != MaterialKind_TextBox) return false;
  const auto* text = dynamic_cast<const TextShadowCasterSource*>(list.Material().get());
  return text && text->HasEffectInstances();
}

// Null lists are skipped and the walk stops at the first match, so a set of only null lists gives
// false.
template <class Predicate>
bool AnyList(const std::vector<TriangleListVector>& groups, Predicate predicate) {
  for (const TriangleListVector& group : groups) {
    for (const std::shared_ptr<TriangleList>& list : group) {
      if (list && predicate(*list)) return true;
    }
  }
  return false;
}

struct TargetPair {
  std::shared_ptr<zytl::gl::ZyTexture> alpha;
  std::shared_ptr<zytl::gl::ZyTexture> spread;
};

// Every call takes a new pair from the pool. The alpha target is half-float RGBA when floatTargets
// is set (RenderLightFrustum passes whether motion blur is enabled) and 8-bit otherwise; the
// spread target is always 8-bit.
TargetPair TakeTargetPair(ResourcePool& pool, bool floatTargets, int32_t width, int32_t height) {
  TargetPair pair;
  pair.alpha = floatTargets ? pool.GetTexture(width, height, GL_RGBA16F, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                                              GL_FLOAT, 0, nullptr)
                            : pool.GetTexture(width, height, GL_RGBA, SizeMode_ExactAtLeastMinimum, GL_RGBA,
                                              GL_UNSIGNED_BYTE, 0, nullptr);
  pair.spread =
      pool.GetTexture(width, height, GL_RGBA, SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  return pair;
}

// The plane behind a model or effect receiver, `distance` along the light
// camera's axis, facing the light.
ShadowPlane PlaneBehindModel(const Camera& lightCamera, float distance) {
  // The light camera's local -Z and +Y directions and its origin, taken through the eye matrix,
  // define the plane. Example: an identity eye matrix with distance 10 puts the origin at (0, 0,
  // -10) with normal (0, 0, 1), facing back toward the camera.
  const Matrix4& eye = lightCamera.FrustumRef().EyeMatrix();
  Vector3 forward{0.0f, 0.0f, -1.0f};
  Vector3 up{0.0f, 1.0f, 0.0f};
  eye.TransformDirection(forward);
  eye.TransformDirection(up);
  const Point3 position = eye.TransformPoint(Point3{});
  ShadowPlane plane;
  plane.origin = {position.x + distance * forward.x, position.y + distance * forward.y,
                  position.z + distance * forward.z};
  plane.normal = {-forward.x, -forward.y, -forward.z};
  plane.up = up;
  return plane;
}

// A quad over the whole bound target: position (pixels) at attribute 0,
// texture coordinate at 8.
void DrawTargetQuad(int32_t width, int32_t height) {
  // The strip (0,0), (w,0), (0,h), (w,h) forms two triangles covering the target. The array buffer
  // is unbound so that the pointers read these client arrays.
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float positions[] = {0.0f, 0.0f, w, 0.0f, 0.0f, h, w, h};
  const float coords[] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(8);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
  glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, 0, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(0);
  glDisableVertexAttribArray(8);
}

// The uniforms both blurs share, then their own through `extra`, then one
// quad per pass with the pass index.
template <class Extra>
void DrawBlurPasses(ShaderState& state, const AlphaShadowMapRenderer::BlurProgram& blur, int32_t direction,
                    const zytl::gl::ZyTexture& source, int32_t n, Extra extra) {
  // The source is read on texture unit 0 and the spread on unit 1, the latter only when the
  // program has that uniform (location 0 or more).
  state.UseProgram(blur.program);
  // The projection is in source pixels, matching DrawTargetQuad's pixel positions, so each quad
  // covers a target of the source's size.
  const Matrix4 projection = zytl::gl::PixelOrthoMatrix(source.width, source.height, source.width, source.height, 1.0f);
  glUniformMatrix4fv(blur.matrix, 1, GL_FALSE, projection.Data());
  glUniform1i(blur.source, 0);
  if (blur.spread >= 0) glUniform1i(blur.spread, 1);
  glUniform1f(blur.direction, static_cast<float>(direction));
  glUniform2f(blur.texelSize, 1.0f / static_cast<float>(source.width), 1.0f / static_cast<float>(source.height));
  extra();
  GLCheckRuntimeErrors();
  // Passes after the first blend onto what the earlier ones wrote; the flush between passes is
  // skipped after the last pass.
  for (int32_t i = 0; i < n; ++i) {
    glUniform1f(blur.passIndex, static_cast<float>(i));
    DrawTargetQuad(source.width, source.height);
    if (i + 1 < n) glFlush();
  }
  // Blending ends disabled whatever the caller enabled; BlurSpread and BlurAlpha set blending up
  // before each call.
  glDisable(GL_BLEND);
  GLCheckRuntimeErrors();
}

// Zero-fills the attached target, so the blur blends onto zeros rather than onto old contents.
void FillAttached(const zytl::gl::ZyTexture& target, ShaderState& state) {
  DrawQuadWithProgram(0.0f, 0.0f, target.width, target.height, state, 0.0f, 0.0f, 0.0f, 0.0f);
}

// Unit 0 is made active again, so later plain binds land there.
void BindOnUnit(GLenum unit, uint32_t texture) {
  glActiveTexture(unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace

// Dropping the cached programs makes the next SpreadBlur or AlphaBlur call build with the new
// makers.
void AlphaShadowMapRenderer::SetBlurProgramMakers(BlurProgramMaker spread, BlurProgramMaker alpha) {
  spreadMaker_ = std::move(spread);
  alphaMaker_ = std::move(alpha);
  spreadBlur_ = BlurProgram{};
  alphaBlur_ = BlurProgram{};
}

const AlphaShadowMapRenderer::BlurProgram& AlphaShadowMapRenderer::SpreadBlur() {
  // The program is built on first use and cached; a maker that returns no program is called again
  // next time, and with no maker the call throws std::logic_error.
  if (!spreadBlur_.program) {
    if (!spreadMaker_) throw std::logic_error("the shadow-map renderer has no spread blur program");
    spreadBlur_ = spreadMaker_();
  }
  return spreadBlur_;
}

const AlphaShadowMapRenderer::BlurProgram& AlphaShadowMapRenderer::AlphaBlur() {
  if (!alphaBlur_.program) {
    if (!alphaMaker_) throw std::logic_error("the shadow-map renderer has no alpha blur program");
    alphaBlur_ = alphaMaker_();
  }
  return alphaBlur_;
}

// r is passed by non-const reference and may be rewritten, which is why RenderSoftShadows copies
// it before calling.
int32_t AlphaShadowMapRenderer::BlurPassCount(float d, std::array<float, 4>& r) const {
  return ShadowBlurPassCount(d, r, blurStep_);
}

int32_t AlphaShadowMapRenderer::BlurPassCount(float d, std::array<float, 4>& r, float step) const {
  return ShadowBlurPassCount(d, r, step);
}

// This is the renderer's step scaled by the quality factor, the same factor RenderSoftShadows
// applies to the distances.
float AlphaShadowMapRenderer::QualityBlurStep(int32_t quality) const { return blurStep_ * QualityFactor(quality); }

void AlphaShadowMapRenderer::BlurSpread(ShaderState& state, int32_t direction, const zytl::gl::ZyTexture& source,
                                        float d, const std::array<float, 4>& r, int32_t n, float step) {
  // A negative step selects the renderer's default step.
  if (step < 0.0f) step = blurStep_;
  const BlurProgram& blur = SpreadBlur();
  glEnable(GL_BLEND);
  // With GL_MAX the blend factors are ignored and each texel keeps the largest value over all
  // passes; the equation is set back to add afterwards.
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_MAX);
  DrawBlurPasses(state, blur, direction, source, n, [&] {
    glUniform1f(blur.diffusion, d);
    glUniform4fv(blur.radii, 1, r.data());
    glUniform1f(blur.blurStep, step);
  });
  glBlendEquation(GL_FUNC_ADD);
}

void AlphaShadowMapRenderer::BlurAlpha(ShaderState& state, int32_t direction, const zytl::gl::ZyTexture& source,
                                       const std::array<float, 4>& r0, float d, const std::array<float, 4>& r,
                                       int32_t n, float step) {
  if (step < 0.0f) step = blurStep_;
  // Additive blending sums the passes into the zeroed target; r0 carries the distances as they
  // were before BlurPassCount could change them.
  const BlurProgram& blur = AlphaBlur();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glBlendEquation(GL_FUNC_ADD);
  DrawBlurPasses(state, blur, direction, source, n, [&] {
    glUniform4fv(blur.unclampedRadii, 1, r0.data());
    glUniform1f(blur.diffusion, d);
    glUniform4fv(blur.radii, 1, r.data());
    glUniform1f(blur.blurStep, step);
  });
}

bool AlphaShadowMapRenderer::CreateShadowMaps(const std::shared_ptr<ResourcePool>& pool, bool floatTargets,
                                              const std::shared_ptr<Camera>& lightCamera, int32_t frustumIndex,
                                              const std::vector<TriangleListVector>& groups, int32_t width,
                                              int32_t height, Maps& mapsOut) {
  // Returns false with no maps when there are no groups, no pool or no light camera; otherwise it
  // returns true, even if no list qualifies.
  if (groups.empty()) return false;
  if (!pool || !lightCamera) return false;
  // glFinish waits for all submitted GL work to complete before pool textures are taken, and again
  // once the maps exist.
  glFlush();
  glFinish();
  TargetPair pair = TakeTargetPair(*pool, floatTargets, width, height);
  int32_t channel = 0;
  std::unordered_set<std::wstring> names;
  for (const TriangleListVector& group : groups) {
    for (const std::shared_ptr<TriangleList>& list : group) {
      if (!list || !ListReceivesShadows(*list)) continue;
      const int32_t kind = MaterialKindOf(*list);
      // Receivers are 3D lists, or model lists with a model material. Each SecondName gets one
      // map, made for the first receiver that carries it.
      const bool receiver = list->Type() == TriangleListType_3D ||
                            (list->Type() == TriangleListType_Model3D && kind == MaterialKind_Model3D);
      if (!receiver || names.count(list->SecondName()) != 0) continue;

      ShadowPlane plane;
      TriangleListVector joining;
      if (kind == MaterialKind_Model3D) {
        float distance = ModelFarDistance(*lightCamera, *list);
        // For a model receiver, other model lists of the same group that pass the same test join
        // its layers, and the plane moves to the farthest of their distances.
        if (list->Type() == TriangleListType_Model3D || list->Kind() == 1) {
          for (const std::shared_ptr<TriangleList>& other : group) {
            if (!other || other == list || MaterialKindOf(*other) != MaterialKind_Model3D) continue;
            if (other->Type() != TriangleListType_Model3D && other->Kind() != 1) continue;
            joining.push_back(other);
            distance = std::max(distance, ModelFarDistance(*lightCamera, *other));
          }
        }
        plane = PlaneBehindModel(*lightCamera, distance);
      } else if (kind == MaterialKind_Effect3DLayer) {
        plane = PlaneBehindModel(*lightCamera, ModelFarDistance(*lightCamera, *list));
        if (auto* effect = dynamic_cast<EffectTriangleListSource*>(list->Material().get())) {
          for (const std::shared_ptr<TriangleList>& own : effect->OwnTriangleLists()) {
            if (own && MaterialKindOf(*own) == MaterialKind_Model3D) joining.push_back(own);
          }
        }
      } else {
        const std::shared_ptr<TextureCoordGenerator>& generator = list->Geometry().Generator();
        if (!generator) continue;  // no plane to receive on
        plane.origin = generator->Centre();
        plane.normal = generator->Normal();
        plane.up = generator->Tangent();
      }
      // The name is taken only once a plane exists, so a list skipped for lacking a generator does
      // not block a later list with the same name.
      names.insert(list->SecondName());
      auto map = std::make_shared<AlphaShadowMap>(list->SecondName(), list, plane, lightCamera, pair.alpha, pair.spread,
                                                  channel, frustumIndex, pool);
      mapsOut.push_back(map);
      for (const std::shared_ptr<TriangleList>& other : joining) map->Layers().push_back(other);
      // Up to four maps share a target pair on channels 0 to 3, and a model receiver closes its
      // pair. Example: receivers 3D, 3D, model, 3D get channels 0, 1 and 2 on the first pair and
      // channel 0 on a second pair.
      if (++channel > 3 || kind == MaterialKind_Model3D) {
        channel = 0;
        pair = TakeTargetPair(*pool, floatTargets, width, height);
      }
    }
  }
  glFlush();
  glFinish();
  return true;
}

void AlphaShadowMapRenderer::RenderSoftShadows(AbstractMaterial* compositionMaterial, Renderer& renderer, int32_t width,
                                               int32_t height, int32_t quality, float scale,
                                               const std::shared_ptr<Camera>& compositionCamera,
                                               const std::shared_ptr<Camera>& lightCamera,
                                               const std::vector<TriangleListVector>& groups, float diffusion,
                                               const Maps& maps, RenderLookupTables& lookup) {
  if (renderer.IsCancelled()) return;
  const std::shared_ptr<CanvasSurface>& surface = renderer.Surface();
  const std::shared_ptr<ShaderState>& state = renderer.ShaderStateRef();
  if (!surface || !state || !frameBuffer_) return;
  // The layers are drawn with pass value 1 before any blur runs.
  RenderShadowLayers(compositionMaterial, renderer, width, height, quality, scale, compositionCamera, lightCamera,
                     groups, 1, maps, lookup);
  glFlush();
  if (renderer.IsCancelled()) return;
  // Distances and step in the texels of these maps: scaled alike, the pass
  // count stays the full-size one and the reach shrinks with the maps.
  const float factor = QualityFactor(quality);
  const float step = QualityBlurStep(quality);
  const auto distances = [&](const AlphaShadowMap& group, std::array<float, 4>& r) {
    ShadowChannelDistances(maps, group, r);
    for (float& radius : r) radius *= factor;
  };
  // Programs first: a build failure leaves the surface as it is.
  SpreadBlur();
  AlphaBlur();

  // One entry per alpha target: the first map drawing into it.
  std::vector<std::shared_ptr<AlphaShadowMap>> targets;
  // Blurs run per target rather than per map, since maps share targets; maps missing either target
  // are skipped, so every kept entry has both.
  for (const std::shared_ptr<AlphaShadowMap>& map : maps) {
    if (!map || !map->AlphaTarget() || !map->SpreadTarget()) continue;
    const uint32_t name = map->AlphaTarget()->name;
    if (std::none_of(targets.begin(), targets.end(), [&](const auto& t) { return t->AlphaTarget()->name == name; }))
      targets.push_back(map);
  }

  surface->Unbind(false);
  // One scratch texture of the pass size serves every target as the intermediate of the
  // two-direction blur.
  std::shared_ptr<zytl::gl::ZyTexture> scratch = renderer.GetResourcePool()->GetTexture(
      width, height, GL_RGBA, SizeMode_ExactAtLeastMinimum, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr);
  zytl::gl::ZyFrameBuffer& fb = *frameBuffer_;
  // Runs on both normal and exceptional exit, so the surface is bound again and blending, texture
  // units and attachments are reset even if a blur throws.
  const auto restore = [&] {
    state->Release();
    BindOnUnit(GL_TEXTURE1, 0);
    BindOnUnit(GL_TEXTURE0, 0);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    fb.Detach(GL_COLOR_ATTACHMENT0);
    fb.Unbind();
    surface->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glFlush();
  };
  try {
    fb.Bind(GL_FRAMEBUFFER);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    // Spreads: each channel's largest spread carried as far as it blurs.
    for (const std::shared_ptr<AlphaShadowMap>& group : targets) {
      std::array<float, 4> r{};
      distances(*group, r);
      const int32_t n = BlurPassCount(diffusion, r, step);
      const std::shared_ptr<zytl::gl::ZyTexture>& spread = group->SpreadTarget();
      // Direction 0 reads the spread into the zeroed scratch, then direction 1 reads the scratch
      // back into the zeroed spread, so the spread target ends up holding the full blur.
      BindOnUnit(GL_TEXTURE0, spread->name);
      fb.AttachTexture(scratch, GL_COLOR_ATTACHMENT0);
      FillAttached(*scratch, *state);
      BlurSpread(*state, 0, *spread, diffusion, r, n, step);
      glFlush();
      fb.Detach(GL_COLOR_ATTACHMENT0);
      BindOnUnit(GL_TEXTURE0, scratch->name);
      fb.AttachTexture(spread, GL_COLOR_ATTACHMENT0);
      FillAttached(*spread, *state);
      BlurSpread(*state, 1, *scratch, diffusion, r, n, step);
      glFlush();
      fb.Detach(GL_COLOR_ATTACHMENT0);
    }
    // The program is released between the two loops.
    state->Release();
    // Alpha: spread by the widened spreads, passes adding up to one.
    for (const std::shared_ptr<AlphaShadowMap>& group : targets) {
      std::array<float, 4> r{};
      distances(*group, r);
      const std::array<float, 4> r0 = r;
      // r0 keeps the distances as they were before BlurPassCount may rewrite r.
      const int32_t n = BlurPassCount(diffusion, r, step);
      const std::shared_ptr<zytl::gl::ZyTexture>& alpha = group->AlphaTarget();
      // In both directions, the alpha blur reads on unit 1 the spreads widened by the loop above.
      BindOnUnit(GL_TEXTURE1, group->SpreadTarget()->name);
      BindOnUnit(GL_TEXTURE0, alpha->name);
      fb.AttachTexture(scratch, GL_COLOR_ATTACHMENT0);
      FillAttached(*scratch, *state);
      BlurAlpha(*state, 0, *alpha, r0, diffusion, r, n, step);
      glFlush();
      fb.Detach(GL_COLOR_ATTACHMENT0);
      BindOnUnit(GL_TEXTURE0, scratch->name);
      fb.AttachTexture(alpha, GL_COLOR_ATTACHMENT0);
      FillAttached(*alpha, *state);
      BlurAlpha(*state, 1, *scratch, r0, diffusion, r, n, step);
      BindOnUnit(GL_TEXTURE1, 0);
      glFlush();
      fb.Detach(GL_COLOR_ATTACHMENT0);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  GLCheckRuntimeErrors();
}

// Returns 2 whenever cancellation is seen, before, during or after drawing, and 0 otherwise,
// including when there is nothing to draw; maps reach mapsOut only on a 0 return after drawing.
int32_t AlphaShadowMapRenderer::RenderLightFrustum(uint8_t flag, Renderer& renderer, int32_t quality, float scale,
                                                   int32_t kind, float diffusion, float halfAngle,
                                                   const std::shared_ptr<Camera>& compositionCamera,
                                                   const std::shared_ptr<Camera>& frustumCamera, int32_t frustumIndex,
                                                   AbstractMaterial* compositionMaterial, int32_t width, int32_t height,
                                                   Maps& mapsOut) {
  auto* source = dynamic_cast<ShadowSceneSource*>(compositionMaterial);
  const std::shared_ptr<PrimitiveTree> scene = source ? source->ShadowScene() : nullptr;
  if (!scene || !frustumCamera) return 0;
  if (renderer.IsCancelled()) return 2;
  const std::shared_ptr<CanvasSurface>& surface = renderer.Surface();
  const std::shared_ptr<ShaderState>& state = renderer.ShaderStateRef();
  if (!surface || !state) return 0;

  std::vector<TriangleListVector> groups;
  scene->CollectTriangleLists(zytl::ZyID(), frustumCamera, compositionCamera, flag, 0, 0, 0, {}, groups);
  // No lists at all, or none that cast shadows, ends the pass with no maps.
  if (!AnyList(groups, [](const TriangleList&) { return true; })) return renderer.IsCancelled() ? 2 : 0;
  if (!AnyList(groups, ListCastsShadows)) return 0;
  // Text with effects draws depth among its glyphs from any distance.
  const bool fit = !AnyList(groups, IsTextBoxWithEffects);
  const std::shared_ptr<Camera> lightCamera =
      FitShadowLightCamera(kind, halfAngle, frustumCamera->ViewMatrix(), width, height, groups, fit);
  // A light camera that cannot be fitted ends the pass with no maps.
  if (!lightCamera) return 0;
  if (renderer.IsCancelled()) return 2;

  auto view = std::make_shared<ViewInfo>(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1.0f,
                                         frustumCamera, compositionCamera);
  // A failure in list processing returns 2, just as a cancel does.
  if (!renderer.ProcessTriangleLists(0, view, groups) || renderer.IsCancelled()) return 2;

  // The surface is unbound while the shadow framebuffer is in use and is bound again on every
  // return from here on.
  surface->Unbind(false);
  Maps maps;
  CreateShadowMaps(renderer.GetResourcePool(), renderer.MotionBlur()->IsEnabled(), lightCamera, frustumIndex, groups,
                   width, height, maps);
  if (maps.empty() || renderer.IsCancelled()) {
    surface->Bind();
    return maps.empty() ? 0 : 2;
  }

  zytl::gl::ZyFrameBuffer* clearBuffer = mainState_->FrameBuffer().get();
  if (clearBuffer) clearBuffer->Bind(GL_FRAMEBUFFER);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  const int32_t count = static_cast<int32_t>(maps.size());
  // Targets are cleared in runs of mapsPerPass_ maps, the alpha targets and then the spread
  // targets of each run: 6 maps at 4 per pass give runs 0..3 and 4..5.
  for (int32_t first = 0; first < count; first += mapsPerPass_) {
    const int32_t last = std::min(first + mapsPerPass_, count) - 1;
    mainState_->ClearTargets(renderer, 0, maps, first, last);
    mainState_->ClearTargets(renderer, 1, maps, first, last);
  }
  if (clearBuffer) clearBuffer->Unbind();
  glFlush();
  surface->Bind();

  RenderLookupTables& lookup = source->ShadowLookupTables();
  // Layers are drawn first with pass value 0; soft shadows follow only when diffusion is positive.
  RenderShadowLayers(compositionMaterial, renderer, width, height, quality, scale, compositionCamera, lightCamera,
                     groups, 0, maps, lookup);
  if (diffusion > 0.0f && !renderer.IsCancelled()) {
    RenderSoftShadows(compositionMaterial, renderer, width, height, quality, scale, compositionCamera, lightCamera,
                      groups, diffusion, maps, lookup);
    glFlush();
  }
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  surface->DrawSwapped(*state);
  surface->DrawQuad(*state);
  GLCheckRuntimeErrors();
  // Half-drawn maps are not handed out.
  if (renderer.IsCancelled()) return 2;
  mapsOut.insert(mapsOut.end(), maps.begin(), maps.end());
  return 0;
}

}  // namespace kavo::lumo::lib
