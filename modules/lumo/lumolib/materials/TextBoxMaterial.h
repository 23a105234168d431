#pragma once
// The material of a text layer: renders the layer's text box into the layer
// canvas with the lit or unlit text programs (light passes, motion-blur
// samples, multisampling), or the meshes its geometry effects made of the
// text, and draws the canvas into the composition like any layer. Also the
// text's draw in the shadow-map and position/normal passes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/PositionNormalSources.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/text/TextBoxGeometry.h"

namespace kavo::project {
class AbstractLayer;
class CompositionAsset;
class TextBox;
}  // namespace kavo::project

namespace kavo::lumo {
struct TextBoxDrawRequest;
}

namespace kavo::lumo::lib {

class FreeTypeFont;

struct TextBoxMaterialData {
  std::weak_ptr<kavo::project::CompositionAsset> composition;
  std::weak_ptr<kavo::project::TextBox> textBox;
  // The geometry effects' meshes; not built when none made any.
  TextBoxGeometry geometry;
  std::vector<std::weak_ptr<kavo::project::EffectInstance>> geometryEffects;
  std::vector<std::weak_ptr<kavo::project::EffectInstance>> behaviourEffects;
};

class TextBoxMaterial : public AbstractMaterial, public TextShadowCasterSource, public TextPositionNormalSource {
 public:
  // Runs the enabled geometry effects over the text's meshes once, for
  // these times (not without a renderer).
  TextBoxMaterial(const std::shared_ptr<kavo::project::CompositionAsset>& composition,
                  const std::shared_ptr<kavo::project::TextBox>& box, Renderer* renderer, int32_t compositionTime,
                  int32_t layerTime, int32_t frame, int32_t layerFrame, int32_t layerFrameCount, int32_t blendMode,
                  std::shared_ptr<MaskDataList> masks, const MaterialEffectList& effects,
                  const MaterialEffectList& geometryEffects, const MaterialEffectList& behaviourEffects,
                  NestingChain nesting, int32_t cacheMode);
  ~TextBoxMaterial() override;

  // 0 done; 2 aborted (also when an abort came during the draws: the
  // partial picture is not reported as done) or no GL members.
  int32_t RenderContent(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& firstList,
                        const std::shared_ptr<Camera>& camera, Renderer& renderer, int32_t quality, float pixelAspect,
                        const LightDataMap& groupRecord, RenderLookupTables& lookup) override;
  // Text has no depth picture of its own.
  int32_t RenderDepth(const std::shared_ptr<RenderLookupTables>&, const std::shared_ptr<TriangleList>&,
                      const std::shared_ptr<TriangleList>&, const std::shared_ptr<Camera>&, Renderer&, int32_t, float,
                      std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }
  void DrawPrimitive(int32_t width, int32_t height, int32_t shiftLeft, int32_t shiftBottom,
                     const std::shared_ptr<Canvas>& destination, int32_t groupIndex, const TriangleListVector& lists,
                     int32_t first, int32_t last, const std::shared_ptr<Camera>& camera, Renderer& renderer,
                     int32_t quality, float pixelAspect, const LayerGroupRecords& groupRecords,
                     RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
                     const std::shared_ptr<Canvas>& target) override;
  void Draw2D(const std::shared_ptr<Canvas>& destination, const TriangleListVector& lists, int32_t first, int32_t last,
              int32_t blendMode, Renderer& renderer, int32_t quality, float pixelAspect,
              const RenderBufferPtr& renderBuffer) override;
  void Draw3D(int32_t width, int32_t height, const std::shared_ptr<Canvas>& destination, int32_t groupIndex,
              const TriangleListVector& lists, int32_t first, int32_t last, const std::shared_ptr<Camera>& camera,
              int32_t blendMode, Renderer& renderer, int32_t quality, const LayerGroupRecords& groupRecords,
              RenderLookupTables& lookup, const RenderBufferPtr& renderBuffer,
              const std::shared_ptr<DepthTest>& depthTest, float pixelAspect, bool keepOverride) override;
  void FinishContent(const std::shared_ptr<TriangleList>& firstList, const std::shared_ptr<Camera>& camera,
                     float pixelAspect, Renderer& renderer) override;

  // The text with the caller's program current (shadow-map and
  // position/normal passes); uniforms are -1 when the program has none.
  void DrawText(const std::shared_ptr<Camera>& sceneCamera, const std::shared_ptr<Camera>& passCamera,
                const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t modeLocation,
                int32_t normalMatrixLocation, int32_t opacityLocation, int32_t modelLocation, int32_t colourLocation,
                const std::shared_ptr<TriangleList>& list, Renderer* renderer);

  // TextShadowCasterSource
  bool HasEffectInstances() const override;
  void DrawTextShadow(const std::shared_ptr<Camera>& lightCamera, const std::shared_ptr<Camera>& compositionCamera,
                      const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                      const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t first, int32_t last,
                      int32_t positionAttribute, int32_t texCoordAttribute, int32_t coverageAttribute,
                      const std::shared_ptr<TriangleList>& list, Renderer& renderer) override;
  // TextPositionNormalSource
  bool HasGlyphLists() const override;
  void DrawTextPositionNormal(const std::shared_ptr<Camera>& camera, const std::shared_ptr<Camera>& secondCamera,
                              const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer,
                              const std::shared_ptr<zytl::gl::ZyShaderProgram>& program, int32_t normalMatrixLocation,
                              const std::array<int32_t, 4>& own, const std::shared_ptr<TriangleList>& list,
                              Renderer& renderer) override;

  const TextBoxMaterialData& Data() const { return *data_; }

  // The model matrix of a list's text: its placement after the text's
  // extent (the frame in box mode, else its lines) is centred on the
  // layer's origin. `font` may be null.
  static Matrix4 TextModelMatrix(const TriangleList& list, const std::shared_ptr<kavo::project::TextBox>& box,
                                 FreeTypeFont* font);
  // The text's frame onto the layer's: its laid-out extent centred.
  static Matrix4 TextToLayer(const std::shared_ptr<kavo::project::TextBox>& box, FreeTypeFont* font);
  // The corners of the laid-out text in its own frame (the frame in box
  // mode, else its lines); a point text's box learns its laid-out size.
  static void TextCorners(const std::shared_ptr<kavo::project::TextBox>& box, FreeTypeFont* font, float& minX,
                          float& minY, float& maxX, float& maxY);

 private:
  // The light passes before the main one into `lightCanvas`; the first
  // light of the main range comes back (0 without extra passes).
  int32_t RenderLightPasses(TextBoxDrawRequest& request, const TriangleList& list, Renderer& renderer,
                            const std::shared_ptr<Canvas>& destination, bool blurred, const Camera* camera,
                            std::shared_ptr<Canvas>& lightCanvas);
  // Motion-blur samples, each added with weight 1/M (kind 20).
  void DrawMotionSamples(TextBoxDrawRequest& request, TriangleList& list, Renderer& renderer);
  void DrawMotionSamples3D(TextBoxDrawRequest& request, TriangleList& list, Renderer& renderer, const Camera* camera);

  std::unique_ptr<TextBoxMaterialData> data_;
};

// Lays out the text of a text layer (any other layer is left alone) with
// the renderer's font, so that its size is that of the laid-out text.
// Without a renderer or font the layer keeps the size it had.
void LayOutTextLayer(const kavo::project::AbstractLayer& layer, Renderer* renderer);

}  // namespace kavo::lumo::lib
