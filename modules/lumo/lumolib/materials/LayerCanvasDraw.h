#pragma once
// Blend draws of the layer picture (the surface's active canvas) onto a
// destination canvas: as one quad, or through a range of the layer's
// triangle lists. Both open the blend bracket, emit the triangles, hand them
// to the renderer's quad-list blend programs and close the bracket, also
// when cancelled; the result is left in the surface's back canvas.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zytl::gl {
class ZyRenderBuffer;
}

namespace kavo::lumo::lib {

class Canvas;
class Renderer;
class TriangleList;
struct TextureEnvMode;

// `list`'s owning material gives the pixel aspect of the quad and, with
// `effectOffset`, the size and growth of the picture after its effect chain.
void DrawLayerQuad(const std::shared_ptr<Canvas>& destination, const std::shared_ptr<TriangleList>& list,
                   const std::shared_ptr<TextureEnvMode>& textureMode, uint32_t blendMode, Renderer& renderer,
                   int32_t quality, float pixelAspect, const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                   bool effectOffset);

// Lists first..last (inclusive; last = first - 1 draws nothing).
void DrawLayerLists(const std::shared_ptr<Canvas>& destination,
                    const std::vector<std::shared_ptr<TriangleList>>& lists, int32_t first, int32_t last,
                    uint32_t blendMode, Renderer& renderer, int32_t quality, float pixelAspect,
                    const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer);

// Motion-blur samples as their average: `drawSamples` (target, blend mode,
// render buffer) draws them with the given mode into the given target, which
// starts transparent: a canvas of `destination`'s size (half float on 8-bit
// surfaces), through a cleared multisample buffer when `renderBuffer` is
// given. The samples add there at their share; the one picture they make is
// then composited onto `destination` with `blendMode` (through
// `renderBuffer` when given), as DrawLayerQuad would composite a picture.
// The layer picture stays the active canvas for `drawSamples`.
void DrawSamplesAveraged(const std::shared_ptr<Canvas>& destination, uint32_t blendMode, Renderer& renderer,
                         int32_t quality, const std::shared_ptr<zytl::gl::ZyRenderBuffer>& renderBuffer,
                         const std::function<void(const std::shared_ptr<Canvas>&, int32_t,
                                                  const std::shared_ptr<zytl::gl::ZyRenderBuffer>&)>& drawSamples);

}  // namespace kavo::lumo::lib
