#pragma once
// What the shadow passes need of the materials that draw their own casters
// (text boxes, 3D models, effect layers in 3D) and of the composition whose
// render settings a nested composition caster overrides. Those materials
// implement it beside `AbstractMaterial`; the passes find it with a
// dynamic_cast. A text, model or effect caster without it draws nothing
// into the shadow maps; any other material is drawn as a flat textured
// caster.
#include <cstdint>
#include <memory>
#include <vector>

namespace zytl::gl {
class ZyShaderProgram;
class ZyVertexBufferObject;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class AlphaShadowMap;
class AlphaShadowMapProgram;
class Camera;
class Canvas;
class PrimitiveTree;
class Renderer;
class RenderLookupTables;
class ShadowDrawState;
class TriangleList;

// A text box: with effect instances on its layer it is drawn with depth
// among its own glyphs, so it needs a depth texture as a receiver.
class TextShadowCasterSource {
 public:
  virtual ~TextShadowCasterSource() = default;
  virtual bool HasEffectInstances() const = 0;
  // Draws the glyphs seen by `lightCamera` with `program` current; the
  // attribute locations are where the glyph positions, texture coordinates
  // and coverage go (-1: unused). `list` may be null (the layer's own).
  virtual void DrawTextShadow(const std::shared_ptr<Camera>& lightCamera,
                              const std::shared_ptr<Camera>& compositionCamera,
                              const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                              const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t first,
                              int32_t last, int32_t positionAttribute, int32_t texCoordAttribute,
                              int32_t coverageAttribute, const std::shared_ptr<TriangleList>& list,
                              Renderer& renderer) = 0;
};

// A 3D model: prepared once per pass, then each of its lists drawn with the
// shadow program current (its four inputs in the program's order second,
// third, fourth, first).
class ModelShadowCasterSource {
 public:
  virtual ~ModelShadowCasterSource() = default;
  virtual void PrepareShadowDraw(Renderer& renderer) = 0;
  virtual void DrawShadow(int32_t matrixCount, const std::shared_ptr<zytl::gl::ZyShaderProgram>& program,
                          const int32_t (&attributes)[4], const std::shared_ptr<TriangleList>& list,
                          Renderer& renderer) = 0;
};

// An effect layer in 3D: prepared for the light, then its particles drawn
// through the open draw state with the flat and the model programs.
class EffectShadowCasterSource {
 public:
  virtual ~EffectShadowCasterSource() = default;
  virtual void PrepareForLight(const std::shared_ptr<Camera>& lightCamera, Renderer& renderer) = 0;
  virtual void DrawShadowParticles(const std::shared_ptr<ShadowDrawState>& state,
                                   const std::shared_ptr<AlphaShadowMapProgram>& flatProgram,
                                   const std::shared_ptr<AlphaShadowMapProgram>& modelProgram,
                                   const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, int32_t first,
                                   int32_t last, const std::shared_ptr<Canvas>& scratch, int32_t width,
                                   int32_t height, float scale, const std::shared_ptr<Camera>& lightCamera,
                                   Renderer& renderer) = 0;
};

// The composition being drawn: put back its frame rate, render settings and
// motion-blur samples after a nested composition caster changed them.
class CompositionRenderSettingsSource {
 public:
  virtual ~CompositionRenderSettingsSource() = default;
  virtual void ReapplyRenderSettings(Renderer& renderer) = 0;
};

// The composition whose lights the shadow maps serve: the scene the light
// passes collect their casters and receivers from, and the lookup tables
// its caster renders take (the composition makes that record).
class ShadowSceneSource {
 public:
  virtual ~ShadowSceneSource() = default;
  // Empty while the composition has no built scene.
  virtual std::shared_ptr<PrimitiveTree> ShadowScene() = 0;
  virtual RenderLookupTables& ShadowLookupTables() = 0;
};

}  // namespace kavo::lumo::lib
