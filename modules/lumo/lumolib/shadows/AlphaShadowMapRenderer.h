#pragma once
// The renderer's shadow-map renderer: its caster programs, the two draw
// states and the shadow framebuffer, and the caster pass that draws every
// shadow-casting layer, seen from one light camera, into the targets of
// that light frustum's alpha shadow maps, batch by batch.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace zytl::gl {
class ZyFrameBuffer;
}

namespace kavo::lumo::lib {

class AlphaShadowMap;
class AlphaShadowMapProgram;
class Camera;
class Canvas;
class Renderer;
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
};

}  // namespace kavo::lumo::lib
