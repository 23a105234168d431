#pragma once
// Draws a layer group's triangle lists into the attached position and
// normal targets: the receiver (by key) with the receiver alpha, every list
// that casts ambient occlusion with the caster alpha, the others not at
// all. Lists sharing a material go as one run with one program switch;
// layer pictures are rendered while the targets are paused.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavo::lumo::lib {

class AbstractMaterial;
class Camera;
class PositionNormalPassSet;
class Renderer;
class TriangleList;
struct PositionNormalTargets;

using PositionNormalLists = std::vector<std::shared_ptr<TriangleList>>;

// The lists of `lists` from `first` on that share its material, at most
// flush-interval more (a negative interval counts as 0): the index of the
// run's last list.
int64_t LastListOfPositionNormalRun(const Renderer& renderer, const PositionNormalLists& lists, int64_t first);

// With `onlyNonModelLists` model-3D lists are skipped. Stops before the
// next list when the render is aborted; the targets stay attached.
void DrawPositionNormalLists(PositionNormalPassSet& passes, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                             AbstractMaterial* compositionMaterial, const PositionNormalLists& lists,
                             PositionNormalTargets& targets, bool onlyNonModelLists, const std::wstring& receiverKey);

// The picture of `list`'s layer for the flat pass, rendered into the
// scratch canvas with the targets paused (material kinds 0, 1, 2, 6, 8 and
// 10; others have none). After a nested composition the renderer's motion
// blur and fog are those from before it. 2 when aborted, else 0.
int32_t RenderLayerContentForPass(Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                  const std::shared_ptr<TriangleList>& list, PositionNormalTargets& targets);

// The flat layers first..last: their quads as triangles from client memory,
// textured by the surface's active canvas, with fragments of alpha 0.7 or
// less cut by the alpha test. The current pass must be current.
void DrawLayerQuadsPositionNormal(PositionNormalPassSet& passes, Renderer& renderer,
                                  const std::shared_ptr<Camera>& camera, const PositionNormalLists& lists,
                                  int64_t first, int64_t last);

// An effect layer in 3D: its model lists in one model draw (the found
// model's child lists put back on every exit), then its other lists.
void DrawEffect3DPositionNormal(PositionNormalPassSet& passes, Renderer& renderer, const std::shared_ptr<Camera>& camera,
                                AbstractMaterial* compositionMaterial, const std::shared_ptr<TriangleList>& list,
                                PositionNormalTargets& targets, const std::wstring& receiverKey);

}  // namespace kavo::lumo::lib
