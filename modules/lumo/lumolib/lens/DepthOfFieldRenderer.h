#pragma once
// The lens pass of cameras with depth of field: a per-pixel blur-circle map
// (radius in pixels by the thin-lens formula), widened by a maximum filter,
// then a separable blur of the layer's canvas with the radius read from the
// map, drawn as n additive passes per direction.
//
// Made by the renderer library with its blur step, its uniform budget and
// the makers of its seven programs, which compile on first use. Render
// thread only, with the renderer's GL context current. Every entry leaves
// the surface's canvases as it found them (the layer canvas exchanged
// back), no program current and blending off.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class Camera;
class CanvasSurface;
class DepthTest;
class HalfPlane;
class Renderer;
class ResourcePool;
class ShaderState;
class TriangleList;
using TriangleListHalfPlanes = std::vector<std::shared_ptr<HalfPlane>>;

class DepthOfFieldRenderer {
 public:
  using ProgramPtr = std::shared_ptr<zytl::gl::ZyShaderProgram>;
  using Lists = std::vector<std::shared_ptr<TriangleList>>;

  static constexpr int32_t kMaxPasses = 10;
  static constexpr int32_t kMaxClipPlanes = 60;

  // Lens values every blur-circle program receives, in upload order.
  struct LensLocations {
    int32_t focalLength = -1, aperture = -1, depthRange = -1, focusDistance = -1, blurAmount = -1,
            pixelsPerMM = -1;
  };
  // Writes, per fragment, radius / maxRadius (radius by the thin-lens
  // formula at the fragment's eye depth, or at the depth texture's depth
  // when useDepth, at most maxRadius) in red.
  struct BlurCircleProgram {
    ProgramPtr program;
    int32_t projectionMatrix = -1, viewMatrix = -1;
    LensLocations lens;
    int32_t maxRadius = -1, depthMap = -1, useDepth = -1;
  };
  // The same over a full quad from a depth texture through the inverse
  // projection; radius / blurStep.
  struct ModelBlurCircleProgram {
    ProgramPtr program;
    int32_t matrix = -1, modelView = -1, inverseProjection = -1, texelSize = -1;
    LensLocations lens;
    int32_t blurStep = -1, depthMap = -1;
  };
  // Rectangle (offset x, offset y, u, v), texel scale and extents of one
  // sampled canvas.
  struct CanvasLocations {
    int32_t sampler = -1, rect = -1, texelScale = -1, extent = -1;
  };
  // Drawn n times with GL_MAX blending and the pass index.
  struct DilationProgram {
    ProgramPtr program;
    int32_t matrix = -1, direction = -1;
    CanvasLocations source;
    int32_t blurStep = -1, maxRadius = -1, passIndex = -1;
  };
  // Drawn n times additively with the pass index; the source is blurred by
  // the radius of the map (models and depth maps).
  struct SeparableBlurProgram {
    ProgramPtr program;
    int32_t matrix = -1, direction = -1;
    CanvasLocations source, map;
    int32_t blurStep = -1, maxRadius = -1, passIndex = -1;
  };
  // The layer variant: also given the composition so far and the two
  // depth layers.
  struct LayerBlurProgram {
    ProgramPtr program;
    int32_t matrix = -1, direction = -1;
    CanvasLocations source, map, extra, frontDepth, backDepth;
    int32_t blurStep = -1, maxRadius = -1, passIndex = -1;
  };
  // Depth of positions-only triangles; fragments outside any plane (eye
  // space) are dropped.
  struct ClippedDepthProgram {
    ProgramPtr program;
    int32_t projectionMatrix = -1, viewMatrix = -1, planeNormals = -1, planePoints = -1, planeCount = -1,
            flag = -1;
  };
  // Copies the texture on unit 0, keeping what lies left of every directed
  // edge (normalised device coordinates).
  struct ScreenPassProgram {
    ProgramPtr program;
    int32_t matrix = -1, sourceMap = -1, sourceExtent = -1, edgeStarts = -1, edgeEnds = -1, edgeCount = -1;
  };
  struct ProgramMakers {
    std::function<BlurCircleProgram()> blurCircle;
    std::function<ModelBlurCircleProgram()> modelBlurCircle;
    std::function<SeparableBlurProgram()> separableBlur;
    std::function<LayerBlurProgram()> layerBlur;
    std::function<DilationProgram()> dilation;
    std::function<ClippedDepthProgram()> clippedDepth;
    std::function<ScreenPassProgram()> screenPass;
  };

  // `blurStep` > 0 (pixels one pass covers) and every maker must be given
  // (std::invalid_argument). No GL call.
  DepthOfFieldRenderer(float blurStep, int32_t uniformBudget, ProgramMakers makers);
  DepthOfFieldRenderer(const DepthOfFieldRenderer&) = delete;
  DepthOfFieldRenderer& operator=(const DepthOfFieldRenderer&) = delete;

  float BlurStep() const { return blurStep_; }
  int32_t UniformBudget() const { return uniformBudget_; }
  // min((budget - 10) / 6 - 1, 60), and 0 where that is negative.
  static int32_t ClipPlaneLimit(int32_t uniformBudget);

  // The blur-circle radius in pixels of a point at eye-space z. A lens the
  // formula cannot take (focus distance equal to the focal length, focal
  // length 0, no pixels per millimetre) and any result that is not finite
  // give 0.
  static float BlurRadius(const Camera& camera, float eyeZ);
  // Passes per direction, 1 to 10: the largest corner radius of the lists'
  // quads (rebuilt over their materials' quad corners) over the blur step.
  int32_t BlurPassCount(const Lists& lists, const Camera& camera) const;

  // Blurs `layer` (the layer's projected picture) in place, with `list`
  // and its half-planes as the blur-circle geometry. `extra` is the
  // composition so far; the depth layers are those of the composition's
  // DepthMap.
  void RenderLayer(Renderer& renderer, CanvasSurface& surface, int32_t quality, ResourcePool& pool,
                   const CanvasPtr& extra, const CanvasPtr& backDepth, const CanvasPtr& layer,
                   const CanvasPtr& frontDepth, const std::shared_ptr<TriangleList>& list,
                   const TriangleListHalfPlanes& halfPlanes, const std::shared_ptr<Camera>& camera);
  // Blurs a model layer's canvas by its depth texture, one pass per
  // direction.
  void RenderModel(Renderer& renderer, CanvasSurface& surface, int32_t quality, ResourcePool& pool,
                   const CanvasPtr& layer, const CanvasPtr& depthTexture, const std::shared_ptr<Camera>& camera);
  // Blurs a layer canvas in the depth-map pass with lists[range.first ..
  // range.second]. Returns false, with the shader state released and the
  // layer canvas untouched, when the cancel test fires between steps.
  bool RenderDepthMap(Renderer& renderer, CanvasSurface& surface, int32_t quality, ResourcePool& pool,
                      const CanvasPtr& layer, const CanvasPtr& depthTexture, const Lists& lists,
                      std::pair<int32_t, int32_t> range, const std::shared_ptr<Camera>& camera,
                      const std::shared_ptr<DepthTest>& depthTest);

  // Depth of `list` (scaled by `scale` about its centre) clipped by up to
  // ClipPlaneLimit half-planes into the bound target at width x height.
  // Writes depth only: colour writes are off during the draw.
  void DrawClippedDepth(bool option, bool multiThreaded, ShaderState& state, int32_t width, int32_t height,
                        const std::shared_ptr<TriangleList>& list, const TriangleListHalfPlanes& halfPlanes,
                        const Camera& camera, float scale, bool flag);
  // Copies the texture on unit 0 (sized like `target`) into the bound target
  // over target's logical size, keeping what lies on the inner side of the
  // edges of up to ClipPlaneLimit half-planes.
  void DrawScreenPass(ShaderState& state, const Canvas& target, const Camera& camera,
                      const TriangleListHalfPlanes& halfPlanes);

  // The programs, compiled on first use (ZyGLSLexception from a failed
  // compile; asked again next time).
  const BlurCircleProgram& BlurCircle();
  const ModelBlurCircleProgram& ModelBlurCircle();
  const SeparableBlurProgram& SeparableBlur();
  const LayerBlurProgram& LayerBlur();
  const DilationProgram& Dilation();
  const ClippedDepthProgram& ClippedDepth();
  const ScreenPassProgram& ScreenPass();

  // The blur-circle map of the last call (released when the next starts).
  const CanvasPtr& ScratchCanvas() const { return scratch_; }

 private:
  void MakeScratchCanvas(CanvasSurface& surface, ResourcePool& pool, const Canvas& layer, int32_t quality);
  void DrawBlurCircleMap(Renderer& renderer, CanvasSurface& surface, const Lists& lists,
                         std::pair<int32_t, int32_t> range, const Camera& camera, float scale,
                         const std::shared_ptr<DepthTest>& depthTest, const CanvasPtr& depthTexture,
                         int32_t quality, int32_t passes);
  void DrawModelBlurCircleMap(CanvasSurface& surface, ShaderState& state, const CanvasPtr& depthTexture,
                              const Camera& camera);
  // The scratch map widened in place, n passes per direction.
  void DilateMap(CanvasSurface& surface, ShaderState& state, int32_t quality, int32_t passes, float pixelAspect);
  // `layer` blurred in place by the scratch map (linear filtering while it
  // runs, nearest after).
  void BlurByMap(CanvasSurface& surface, ShaderState& state, const CanvasPtr& layer, int32_t quality,
                 int32_t passes, float pixelAspect);
  void UploadClipPlanes(const ClippedDepthProgram& program, const Camera& camera,
                        const TriangleListHalfPlanes& halfPlanes, bool flag) const;

  float blurStep_;
  int32_t uniformBudget_;
  ProgramMakers makers_;
  BlurCircleProgram blurCircle_;
  ModelBlurCircleProgram modelBlurCircle_;
  SeparableBlurProgram separableBlur_;
  LayerBlurProgram layerBlur_;
  DilationProgram dilation_;
  ClippedDepthProgram clippedDepth_;
  ScreenPassProgram screenPass_;
  CanvasPtr scratch_;
};

}  // namespace kavo::lumo::lib
