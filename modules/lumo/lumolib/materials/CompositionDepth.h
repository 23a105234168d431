#pragma once
// A composition's depth, seen through its camera: the depth render of its
// 3D scene into the renderer's depth target, and the pre-pass that renders
// the depth of every layer some 3D layer of the composition names as its
// depth layer into the composition's depth-map cache.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace kavo::lumo::lib {

class Camera;
class CompositionLayerMaterial;
class DepthMapCache;
class DepthOutputRecord;
class Renderer;
class TriangleList;

using DepthLayerGroups = std::vector<std::vector<std::shared_ptr<TriangleList>>>;

// Draws the lists of the composition that `list` shows (its material) that
// take part in depth maps into the renderer's depth target and leaves the
// result in `output`: the multisample depth at quality index 3, else the
// depth texture. Flat picture lists write where their picture is opaque;
// lists of one material are drawn in runs of at most flush interval + 1
// (a negative interval counts as 0).
void RenderCompositionDepth(DepthOutputRecord& output, Renderer& renderer, float scale,
                            const std::shared_ptr<TriangleList>& list);

// One run of the depth render: lists first..last of a group, drawn as one.
struct DepthRun {
  int32_t first = 0;
  int32_t last = 0;
  bool operator==(const DepthRun& other) const { return first == other.first && last == other.last; }
};
// The runs of a group: each list that takes part in depth maps with the
// following ones of its material that take part too, at most
// `flushInterval` of them (a negative interval counts as 0).
std::vector<DepthRun> DepthRunsOfGroup(const std::vector<std::shared_ptr<TriangleList>>& group,
                                       int64_t flushInterval);

// The first list, in group and list order, with this first name and ID;
// empty when there is none.
std::shared_ptr<TriangleList> FindTriangleListByNameAndID(const std::wstring& name, const zytl::ZyID& id,
                                                          const DepthLayerGroups& groups);
// Collects each referenced layer once per frame.
std::wstring DepthLayerKey(const std::wstring& name, const zytl::ZyID& id);

// Renders the depth layers of the composition's frame; true when at least
// one depth was rendered. `list` is the list handed to the composition's
// content render (passed on as the parent list).
bool RenderDepthLayerPrepass(Renderer& renderer, CompositionLayerMaterial& material,
                             const std::shared_ptr<TriangleList>& list, DepthMapCache& cache);
// The part after the collection: the depth layers named in `groups`, drawn
// through `camera`. The quality index is lowered from 3 to 2 for the pass
// when the renderer asks for reduced pre-passes, and put back however the
// pass ends.
bool RenderDepthLayersOfGroups(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                               const DepthLayerGroups& groups, const std::shared_ptr<TriangleList>& list,
                               DepthMapCache& cache);

}  // namespace kavo::lumo::lib
