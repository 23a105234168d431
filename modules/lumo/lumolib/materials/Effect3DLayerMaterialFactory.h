#pragma once
// The material of a 3D effect layer for the scene builder: the effect's
// triangle lists as the private scene of an Effect3DLayerMaterial, with the
// layer's masks over the sample window and the clip window of its plane.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/LayerTransforms.h"

namespace kavo::project {
class CompositionAsset;
class Effect3DLayer;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Effect3DLayerMaterial;
class Renderer;

// The plane lies under the world matrix alone unless the layer is flat,
// where it lies under parent x world. `first` and `last`: the frames the
// masks are built over. `renderer` may be null (no masks then).
std::shared_ptr<Effect3DLayerMaterial> CreateEffect3DLayerMaterial(
    const TriangleListVector& lists, const std::shared_ptr<kavo::project::Effect3DLayer>& layer,
    const std::shared_ptr<kavo::project::CompositionAsset>& composition, const LayerMatrix& parentMatrix,
    const LayerMatrix& worldMatrix, const std::shared_ptr<kavo::project::Project>& project, int32_t frame,
    int32_t first, int32_t last, int32_t blendMode, Renderer* renderer, const NestingChain& nesting);

}  // namespace kavo::lumo::lib
