#pragma once
// An adjustment layer. It has no picture of its own: its content is a copy
// of the composition beneath it (kept once per frame in the renderer's
// frame cache), its effects grade that copy, and its draw into the
// composition lays the graded picture back over the composition inside the
// layer's projected quad times its masks (the mask map), with a grade-blend
// program chosen by the blend mode.
//
// Masks therefore never run through ApplyMasks: they shape the mask map.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::project {
class CompositionAsset;
class GradeLayer;
}  // namespace kavo::project

namespace kavo::lumo::lib {

struct MaterialBaseArguments;
class ShaderState;

// One blend mode's program: sources from the renderer library, compiled on
// first use and kept.
struct GradeBlendProgram {
  std::string vertexSource;
  std::string fragmentSource;
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  // "clipEyeMatrix", "blendMapDim", "blendContentDim", "blendMap", "baseMap",
  // "baseMapDim", "maskMap", "maskMapDim".
  int32_t locations[8] = {-1, -1, -1, -1, -1, -1, -1, -1};

  // Attribute locations bound before linking.
  static constexpr uint32_t kPositionLocation = 0;
  static constexpr uint32_t kTexCoordLocation = 8;
  static constexpr uint32_t kTexFuncFilterLocation = 9;
  static constexpr uint32_t kTexEnvColorLocation = 3;

  // Makes the program current with its uniforms set (samplers 0, 1, 2) and
  // the three units' filters GL_NEAREST; leaves unit 2 selected. A program
  // that does not link throws ZyGLSLexception.
  void Use(ShaderState& state, const Matrix4& clipMatrix, const float (&blendContentDim)[2],
           const float (&blendMapDim)[2], const float (&baseMapDim)[2], const float (&maskMapDim)[2]);
};

// Blend mode -> program, filled by the renderer library.
struct GradeBlendProgramTable : std::map<int32_t, std::shared_ptr<GradeBlendProgram>> {};

// The program of `blendMode`, else the normal program (logged once per
// missing mode), else null. Never inserts into the table.
GradeBlendProgram* FindGradeBlendProgram(GradeBlendProgramTable& table, int32_t blendMode);

class GradeLayerMaterial : public AbstractMaterial {
 public:
  // Kind 5 of the base arguments; the composition and the layer are kept
  // weakly for the material's owner.
  GradeLayerMaterial(const MaterialBaseArguments& base,
                     const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                     const std::shared_ptr<kavo::project::GradeLayer>& layer);
  ~GradeLayerMaterial() override;

  // Copies the destination (the composition beneath) into the active
  // canvas, or makes the frame cache's copy of this frame the override.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // No depth.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>& lookup, const std::shared_ptr<TriangleList>& ownList,
                      const std::shared_ptr<TriangleList>& parentList, const std::shared_ptr<Camera>& camera,
                      Renderer& renderer, int32_t quality, float scale,
                      std::shared_ptr<zytl::gl::ZyTexture>& depthTexture,
                      RenderBufferPtr& depthRenderBuffer) override;
  // Masks shape the mask map instead.
  int32_t ApplyMasks(LayerStageRecord* stage, Renderer& renderer, int32_t quality) override;
  // The grade pass: `destination` is the composition so far (the base map);
  // the graded picture is the active canvas. The result is in the back
  // canvas.
  void DrawIntoComposition(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<DepthMap>& depthMap,
                           int32_t groupIndex, const TriangleListVector& lists, int32_t first, int32_t last,
                           const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& sceneCamera,
                           Renderer& renderer, int32_t quality, float pixelAspect,
                           const LayerGroupRecords& groupRecords, RenderLookupTables& lookup,
                           const RenderBufferPtr& renderBuffer, const std::shared_ptr<DepthTest>& depthTest,
                           bool keepOverride) override;
  void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                     float pixelAspect, Renderer& renderer) override;

  std::shared_ptr<kavo::project::CompositionAsset> Composition() const { return composition_.lock(); }
  std::shared_ptr<kavo::project::GradeLayer> Layer() const { return layer_.lock(); }

  // The copies of the composition beneath drawn by RenderContent (the frame
  // cache's hits draw none).
  int32_t ContentCopies() const { return contentCopies_; }

 private:
  std::weak_ptr<kavo::project::CompositionAsset> composition_;
  std::weak_ptr<kavo::project::GradeLayer> layer_;
  int32_t contentCopies_ = 0;
};

// The coverage of `list`'s quad times `masks` into a new mask map the size
// of `base`, over a pool texture of the back canvas's texture size.
void PrepareGradeMaskMap(const std::shared_ptr<Canvas>& base, const std::shared_ptr<MaskDataList>& masks,
                         const std::shared_ptr<TriangleList>& list, const std::shared_ptr<Camera>& camera,
                         Renderer& renderer, int32_t quality, float pixelAspect, std::shared_ptr<Canvas>& maskMap);
// Draws the coverage (multisampled at quality 3 where the format allows)
// and multiplies it by the masks; `maskMap` is W x H.
void RenderGradeMaskMap(const std::shared_ptr<Canvas>& maskMap, const std::shared_ptr<MaskDataList>& masks,
                        const std::shared_ptr<TriangleList>& list, const std::shared_ptr<Camera>& camera,
                        Renderer& renderer, int32_t quality, float pixelAspect);
// When the last effect shrank the picture on a side, redraws it moved back
// into the base map's frame (and swaps it in); true when it did.
bool CompensateNegativeGrowth(const std::shared_ptr<Canvas>& base, const std::shared_ptr<TriangleList>& list,
                              Renderer& renderer, int32_t quality);
// The graded picture (unit 0) over the base (unit 2) inside the mask map
// (unit 1), into the back canvas. `renderBuffer` may be empty.
void DrawGradeBlend(GradeBlendProgramTable& table, const std::shared_ptr<Canvas>& maskMap, bool compensated,
                    const std::shared_ptr<Canvas>& base, const std::shared_ptr<TriangleList>& list, int32_t blendMode,
                    Renderer& renderer, int32_t quality, const AbstractMaterial::RenderBufferPtr& renderBuffer);
// Vertices of 10 floats: position (0), texture coordinate (8), the
// texture-function pair (9), colour (3); GL_TRIANGLES.
void DrawGradeBlendVertices(const float* vertices, int32_t count);

}  // namespace kavo::lumo::lib
