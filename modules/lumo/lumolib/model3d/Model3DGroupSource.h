#pragma once
// What the model renderer's passes read of a model-3D layer's material: its
// render groups. The model material implements it beside `AbstractMaterial`;
// the passes find it with a dynamic_cast, and a kind-12 material without it
// draws nothing.
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class AbstractMaterial;
struct Model3DRenderGroup;

class Model3DGroupSource {
 public:
  virtual ~Model3DGroupSource() = default;
  virtual const std::vector<std::shared_ptr<Model3DRenderGroup>>& RenderGroups() const = 0;
};

// The groups of `material` (empty for none or a material without groups).
const std::vector<std::shared_ptr<Model3DRenderGroup>>& RenderGroupsOf(const AbstractMaterial* material);

}  // namespace kavo::lumo::lib
