#pragma once
// The renderer's shadow-map renderer: its caster programs, the two draw
// states and the shadow framebuffer, and the caster pass that draws every
// shadow-casting layer, seen from one light camera, into the targets of
// that light frustum's alpha shadow maps, batch by batch.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace zytl::gl {
class ZyFrameBuffer;
class ZyShaderProgram;
class ZyTexture;
}

namespace kavo::lumo::lib {

class AlphaShadowMap;
class AlphaShadowMapProgram;
class Camera;
class Canvas;
class Renderer;
class ResourcePool;
class ShaderState;
class ShadowDrawState;

class AlphaShadowMapRenderer {
 public:
  // Programs for batches of 1, 2 and 4 maps.
  using ProgramSet = std::array<std::shared_ptr<AlphaShadowMapProgram>, 3>;
  // The six sets in this order.
  enum SetIndex : int32_t {
    Set_TextAdditive = 0,
    Set_TextMaximum,
    Set_OtherAdditive,
    Set_OtherMaximum,
    Set_ModelAdditive,
    Set_ModelMaximum,
    Set_Count,
  };

  // A soft-shadow blur program and where it takes its values, in upload
  // order: the pixel projection of the source, the source sampler (unit 0),
  // the spread sampler (unit 1; alpha blur only), the direction (0
  // horizontal, 1 vertical), the texel size, the unclamped radii (alpha blur
  // only), the diffusion, the clamped radii, the blur step and, per pass,
  // the pass index. Position at attribute 0, texture coordinate at 8.
  struct BlurProgram {
    std::shared_ptr<zytl::gl::ZyShaderProgram> program;
    int32_t matrix = -1, source = -1, spread = -1, direction = -1, texelSize = -1, unclampedRadii = -1,
            diffusion = -1, radii = -1, blurStep = -1, passIndex = -1;
  };
  using BlurProgramMaker = std::function<BlurProgram()>;

  // `mapsPerPass` below 1 counts as 1.
  AlphaShadowMapRenderer(int32_t mapsPerPass, float blurStep, std::array<ProgramSet, Set_Count> programs,
                         std::shared_ptr<ShadowDrawState> mainState, std::shared_ptr<ShadowDrawState> receiverDepthState,
                         std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer);
  ~AlphaShadowMapRenderer();
  AlphaShadowMapRenderer(const AlphaShadowMapRenderer&) = delete;
  AlphaShadowMapRenderer& operator=(const AlphaShadowMapRenderer&) = delete;

  // Draws every batch of `maps` for `pass` (0: alpha targets with the
  // additive programs, 1: spread targets with the maximum programs). The
  // composition material (may be null) gets its render settings back after
  // a nested composition caster; `lookup` is handed to the layer renders.
  // A surface bit depth other than 1000-1002 throws "Unsupported BPC".
  void RenderShadowLayers(AbstractMaterial* compositionMaterial, Renderer& renderer, int32_t width, int32_t height,
                          int32_t quality, float scale, const std::shared_ptr<Camera>& compositionCamera,
                          const std::shared_ptr<Camera>& lightCamera, const std::vector<TriangleListVector>& groups,
                          int32_t pass, const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                          RenderLookupTables& lookup);

  // Makes the program for `n` maps current: the text set for material
  // kind 9, the model set for 12, the other casters' set otherwise;
  // additive for pass 0, maximum for pass 1.
  const std::shared_ptr<AlphaShadowMapProgram>& SelectProgram(int32_t n, int32_t pass, int32_t materialKind);
  // The set SelectProgram reads, as its index.
  static SetIndex ProgramSetFor(int32_t pass, int32_t materialKind);

  // Draws the depth of the model receiver of map `mapIndex` into its depth
  // texture; `depthCanvas` becomes a canvas over that texture. Without
  // `allLayers` only its layers that cast shadows.
  void RenderModelDepth(int32_t pass, const std::shared_ptr<Camera>& lightCamera,
                        const std::vector<std::shared_ptr<AlphaShadowMap>>& maps, int32_t mapIndex,
                        Renderer& renderer, std::shared_ptr<Canvas>& depthCanvas, int32_t first, int32_t last,
                        bool allLayers);

  // --- One light frustum (the shadow-map cache's passes) ---

  // Fits the light camera to the composition's scene (the composition
  // material must offer it as a ShadowSceneSource), makes the maps of its
  // receivers, clears their targets, draws the casters and, with
  // `diffusion` above 0, softens them. The maps are appended to `mapsOut`
  // only when the pass ran to its end: a cancelled pass hands out nothing.
  // Returns 2 when cancelled, else 0. Ends with the surface bound, its
  // canvases cleared.
  int32_t RenderLightFrustum(uint8_t flag, Renderer& renderer, int32_t quality, float scale, int32_t kind,
                             float diffusion, float halfAngle, const std::shared_ptr<Camera>& compositionCamera,
                             const std::shared_ptr<Camera>& frustumCamera, int32_t frustumIndex,
                             AbstractMaterial* compositionMaterial, int32_t width, int32_t height,
                             std::vector<std::shared_ptr<AlphaShadowMap>>& mapsOut);

  // One map per receiving list (by second name), four channels to a pair
  // of targets from `pool`, a model receiver closing its pair. The alpha
  // targets are half float when `floatTargets` (motion blur), else 8-bit.
  // False when there are no groups.
  static bool CreateShadowMaps(const std::shared_ptr<ResourcePool>& pool, bool floatTargets,
                               const std::shared_ptr<Camera>& lightCamera, int32_t frustumIndex,
                               const std::vector<TriangleListVector>& groups, int32_t width, int32_t height,
                               std::vector<std::shared_ptr<AlphaShadowMap>>& mapsOut);

  // Draws the casters into the spread targets, widens the spreads, then
  // blurs each alpha target by its channels' spreads and distances.
  void RenderSoftShadows(AbstractMaterial* compositionMaterial, Renderer& renderer, int32_t width, int32_t height,
                         int32_t quality, float scale, const std::shared_ptr<Camera>& compositionCamera,
                         const std::shared_ptr<Camera>& lightCamera, const std::vector<TriangleListVector>& groups,
                         float diffusion, const std::vector<std::shared_ptr<AlphaShadowMap>>& maps,
                         RenderLookupTables& lookup);
  // ShadowBlurPassCount with this renderer's blur step, or with `step`.
  int32_t BlurPassCount(float d, std::array<float, 4>& r) const;
  int32_t BlurPassCount(float d, std::array<float, 4>& r, float step) const;
  // The blur step in the texels of maps made at `quality`: the maps shrink
  // with the picture, so a shadow blurs as far over the scene at every
  // quality.
  float QualityBlurStep(int32_t quality) const;
  // `n` passes of one blur direction from `source` into the attached
  // target: the spread blur by maximum, the alpha blur by sum. Makes the
  // program current through `state`. `step` is the blur step in texels
  // (this renderer's when absent).
  void BlurSpread(ShaderState& state, int32_t direction, const zytl::gl::ZyTexture& source, float d,
                  const std::array<float, 4>& r, int32_t n, float step = -1.0f);
  void BlurAlpha(ShaderState& state, int32_t direction, const zytl::gl::ZyTexture& source,
                 const std::array<float, 4>& r0, float d, const std::array<float, 4>& r, int32_t n,
                 float step = -1.0f);

  // The blur programs are made on first use; without makers the soft-shadow
  // pass throws std::logic_error.
  void SetBlurProgramMakers(BlurProgramMaker spread, BlurProgramMaker alpha);
  const BlurProgram& SpreadBlur();
  const BlurProgram& AlphaBlur();

  int32_t MapsPerPass() const { return mapsPerPass_; }
  float BlurStep() const { return blurStep_; }
  const ProgramSet& Programs(SetIndex set) const { return programs_[static_cast<size_t>(set)]; }
  const std::shared_ptr<AlphaShadowMapProgram>& CurrentProgram() const { return current_; }
  ShadowDrawState& MainState() const { return *mainState_; }
  ShadowDrawState& ReceiverDepthState() const { return *receiverDepthState_; }
  const std::shared_ptr<zytl::gl::ZyFrameBuffer>& FrameBuffer() const { return frameBuffer_; }

 private:
  int32_t mapsPerPass_;
  float blurStep_;
  std::array<ProgramSet, Set_Count> programs_;
  std::shared_ptr<AlphaShadowMapProgram> current_;
  std::shared_ptr<ShadowDrawState> mainState_;
  std::shared_ptr<ShadowDrawState> receiverDepthState_;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer_;
  BlurProgramMaker spreadMaker_;
  BlurProgramMaker alphaMaker_;
  BlurProgram spreadBlur_;
  BlurProgram alphaBlur_;
};

}  // namespace kavo::lumo::lib
