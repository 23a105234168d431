#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"

namespace kavo::project {
class CompositionAsset;
}

namespace kavo::lumo::lib {

class Camera;
class CanvasSurface;
class HalfPlane;
class Renderer;
class ShaderState;

// The picture a 3D layer material rendered into its surface, drawn into a
// width x height target shifted by (shiftLeft, shiftBottom).
void DrawLayerPictureShifted(CanvasSurface& surface, ShaderState& state, int32_t width, int32_t height,
                             int32_t shiftLeft, int32_t shiftBottom, int32_t quality);

// Reflection renders (cube faces and planar mirrors) see a 3D layer at its
// composition's size: the material and its effect chain go back to it.
void ResizeToCompositionInReflectionPass(AbstractMaterial& material, Renderer& renderer,
                                         const std::weak_ptr<project::CompositionAsset>& composition,
                                         const TriangleListVector& lists, int32_t first);

// Keeps what lies inside `planes` of the surface's picture (the active
// canvas): the cleared back canvas takes it through the lens's screen pass.
// Each plane is first turned so that the centre of the lists' placed corners
// lies on its inner side, whatever the order of its two points.
void ClipPictureToHalfPlanes(Renderer& renderer, CanvasSurface& surface, const std::shared_ptr<Camera>& camera,
                             const TriangleListVector& lists, int32_t first, int32_t last,
                             const std::vector<std::shared_ptr<HalfPlane>>& planes, int32_t quality);

}  // namespace kavo::lumo::lib
