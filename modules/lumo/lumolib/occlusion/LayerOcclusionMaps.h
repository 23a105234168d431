#pragma once
// The per-layer ambient-occlusion maps of a composition: before the layers
// are drawn, each layer that receives ambient occlusion gets a map of its
// own, the occlusion of its group's position and normal targets seen from a
// camera fitted to the group, kept in the composition's occlusion map cache
// under the layer's key.
#include <cstdint>
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class AbstractMaterial;
class AmbientOcclusionMapCache;
class Camera;
class Canvas;
class PositionNormalPassSet;
class Renderer;
class TriangleList;

using OcclusionLayerGroup = std::vector<std::shared_ptr<TriangleList>>;

// A 3D list of a composition, image, solid, text-box or video layer whose
// material properties receive ambient occlusion.
bool ReceivesAmbientOcclusion(const TriangleList& list);

// Fills `maps` for the receiving lists of `groups` (a key already there is
// not drawn again). The canvas cache is off meanwhile and switched back on
// (with the renderer's canvas-cache setting) only when it was on. Aborting
// keeps the maps made so far. On every exit the targets are detached, the
// surface's canvases sized for the composition again and the cache
// restored; exceptions pass through after that.
void RenderLayerDepthMaps(PositionNormalPassSet& passes, Renderer& renderer,
                          const std::shared_ptr<Camera>& compositionCamera, AbstractMaterial& compositionMaterial,
                          const std::vector<OcclusionLayerGroup>& groups, int32_t quality,
                          AmbientOcclusionMapCache& maps);

// The receiver `index` of `group` and the group's occlusion casters drawn
// into new position and normal canvases through a fitted camera (not fitted
// when the group holds a text box with glyphs). Nothing when aborted.
void RenderLayerPositionNormal(PositionNormalPassSet& passes, Renderer& renderer,
                               const std::shared_ptr<Camera>& compositionCamera, AbstractMaterial& compositionMaterial,
                               const OcclusionLayerGroup& group, size_t index, int32_t quality,
                               std::shared_ptr<Canvas>& positions, std::shared_ptr<Canvas>& normals);

}  // namespace kavo::lumo::lib
