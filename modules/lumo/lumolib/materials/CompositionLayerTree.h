#pragma once
// The triangle list of one layer of a composition, placed as the
// composition places it, for a plug-in's request of that layer alone.
#include <cstdint>
#include <memory>

namespace kavo::project {
class AbstractLayer;
class CompositionAsset;
class Project;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class MaterialFactoryContext;
class Renderer;
class TriangleList;

// Layers that live in the composition's 3D scene (grade, text, model-3D and
// effect-3D layers) are the very list a fresh, private composition material
// holds for them, and `parent` becomes a quad of that whole composition;
// other layers get a quad over their own material (`parent` untouched).
// The missing-media material stands in for media that is unavailable
// (reason 0) or does not cover `frame` (reason 1). `frame` counts in the
// composition; `renderer` and `context` may be null.
std::shared_ptr<TriangleList> CreateMaterialForCompositionLayer(
    const std::shared_ptr<kavo::project::AbstractLayer>& layer,
    const std::shared_ptr<kavo::project::CompositionAsset>& composition,
    const std::shared_ptr<kavo::project::Project>& project, int32_t frame, Renderer* renderer,
    MaterialFactoryContext* context, std::shared_ptr<TriangleList>& parent, bool materialOption);

}  // namespace kavo::lumo::lib
