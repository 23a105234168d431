#pragma once
// The front and back depth layers of the depth-of-field path: depth textures
// of the composition size that layer after layer draw their depth into
// (always into the front layer; SwapLayers keeps the previous one as the
// back layer), with a colour texture that stands in as colour attachment
// while only depth is drawn. Registered with the resource manager while its
// pass runs. Render thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/resourcemanager/AbstractResourceCache.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class Camera;
class CanvasSurface;
class Renderer;
class HalfPlane;
class TriangleList;
using TriangleListHalfPlanes = std::vector<std::shared_ptr<HalfPlane>>;

class DepthMap : public AbstractResourceCache {
 public:
  static constexpr int32_t kLimitMiB = 50;

  // Compiles the clear program, takes both layers and the colour canvas
  // from the pool at the pixel size (raised to the pool's minimum), sized to
  // the logical size at `quality`, and clears the front layer to 1.0. The
  // surface's framebuffer must be bound; its canvases end detached.
  DepthMap(Renderer& renderer, int32_t pixelWidth, int32_t pixelHeight, uint32_t logicalWidth,
           uint32_t logicalHeight, int32_t quality);
  ~DepthMap() override;

  // Releases both layers and the colour canvas: the map cannot draw again.
  void Clear() override;
  // The front layer's whole texture to depth 1.0.
  void Clear(Renderer& renderer, CanvasSurface& surface);
  // Exchanges the contents of the two layer canvases (the objects stay).
  void SwapLayers();
  // The list's depth where it covers the front layer, whatever was there.
  void RenderLayerDepth(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                        const std::shared_ptr<Camera>& camera);
  // The same clipped by `halfPlanes`, drawn by the renderer's
  // depth-of-field renderer (std::logic_error, with nothing drawn, when it
  // has none).
  void RenderClippedLayerDepth(Renderer& renderer, const std::shared_ptr<TriangleList>& list,
                               const TriangleListHalfPlanes& halfPlanes, const std::shared_ptr<Camera>& camera);

  const CanvasPtr& ColourCanvas() const { return colour_; }
  const CanvasPtr& FrontLayer() const { return front_; }
  const CanvasPtr& BackLayer() const { return back_; }

 private:
  // Depth only, from now on, into the front layer (colour canvas at colour
  // 0); returns the back canvas to put back.
  CanvasPtr AttachForDepth(CanvasSurface& surface, bool colourFirst);
  void PutBack(CanvasSurface& surface, const CanvasPtr& back);

  CanvasPtr colour_;
  CanvasPtr front_;
  CanvasPtr back_;
  std::shared_ptr<zytl::gl::ZyShaderProgram> clearProgram_;
  int32_t clipMatrixLocation_ = -1;
  int32_t clearValueLocation_ = -1;
};

}  // namespace kavo::lumo::lib
