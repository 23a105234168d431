#pragma once
// An object of the host handed unchanged through every material factory call
// to the scene builder. The model factory asks it for the host's animation
// cache; without one, animated models are drawn as they stand.
#include <memory>

namespace kavo::project {
class Model3DAnimationCache;
}

namespace kavo::lumo::lib {

class MaterialFactoryContext {
 public:
  virtual ~MaterialFactoryContext() = default;
  virtual std::weak_ptr<kavo::project::Model3DAnimationCache> AnimationCache() const { return {}; }
};

}  // namespace kavo::lumo::lib
