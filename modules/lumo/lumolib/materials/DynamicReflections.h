#pragma once
// The dynamic-reflection pre-pass of a composition frame: every list that
// receives reflections gets a map rendered from the same composition, a
// cube map seen from the centre of a 3D model or a planar map seen through
// the camera mirrored about the receiving plane. Every renderer setting a
// reflection render changes is put back before the next receiver, also when
// a render throws.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/camera/SceneBounds.h"

namespace kavo::lumo::lib {

class Camera;
class CompositionLayerMaterial;
class DynamicReflectionsCubeMap;
class DynamicReflectionsMapCache;
class DynamicReflectionsPlanarMap;
class Renderer;
class TriangleList;

// The receiver key of a list: its first name and its layer ID's text.
std::wstring DynamicReflectionsKey(const TriangleList& list);

// Fills `cache` for the material's frame. Nothing without an active camera.
// The render pass and the renderer's reflection receivers are as they were
// before (pass 1 and none for a composition drawn on its own).
void RenderDynamicReflections(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                              DynamicReflectionsMapCache& cache);

// The six faces of `cube`, seen from the centre of the receiver model's boxes.
void RenderCubeReflections(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                           const LayerGroups& groups, const std::shared_ptr<TriangleList>& receiver,
                           DynamicReflectionsCubeMap& cube);

// A width x height camera at `centre` looking along face `face` of a cube
// map (+X, -X, +Y, -Y, +Z, -Z with the cube-map up vectors), its clip
// distances fitted to the groups; empty when they hold no geometry.
std::shared_ptr<Camera> CreateCubeFaceCamera(const Point3& centre, int32_t width, int32_t height,
                                             const LayerGroups& groups, int32_t face);

// Renders the composition through its current camera into face `face`.
void RenderCubeFace(Renderer& renderer, CompositionLayerMaterial& material, DynamicReflectionsCubeMap& cube,
                    int32_t face);

// The composition seen through its camera mirrored about the receiver's
// plane, into the planar map.
void RenderPlanarReflection(int32_t frame, Renderer& renderer, CompositionLayerMaterial& material,
                            const std::shared_ptr<TriangleList>& receiver, DynamicReflectionsPlanarMap& planar);

// Renders the composition through its current camera into the planar map.
void RenderPlanarIntoMap(Renderer& renderer, CompositionLayerMaterial& material, DynamicReflectionsPlanarMap& planar);

}  // namespace kavo::lumo::lib
