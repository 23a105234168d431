#pragma once
// What one build of a composition's scene (with every composition it shows)
// keeps on its thread while it runs: how deep the nesting reached, how many
// nested compositions were built, and the scenes already built, so that a
// composition shown by several layers at one frame is built once and its
// scene shared. Scenes hold only what their composition and frame decide
// (the layers' lists with the canvas-cache prefix "0"), so any material of
// that composition at that frame may draw one.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace kavo::project {
class CompositionAsset;
}

namespace kavo::lumo::lib {

class PrimitiveTree;
class Renderer;
class MaterialFactoryContext;

// Nested scenes that one frame may build: beyond it a project is refused
// rather than drawn in unbounded time. The outermost composition's own
// scene and shared scenes do not count.
constexpr size_t kMaxNestedScenesPerBuild = 10000;

// A build refused for its nesting; the text names the composition.
struct SceneBuildRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One level of nesting entered (a composition material's scene, or an
// unrolled composition built into its parent's scene). Throws
// SceneBuildRefused naming the composition when the nesting would pass
// kMaxCompositionNesting or the build kMaxNestedScenesPerBuild; nothing is
// entered then.
class SceneBuildLevel {
 public:
  SceneBuildLevel(const kavo::project::CompositionAsset* composition);
  ~SceneBuildLevel();
  SceneBuildLevel(const SceneBuildLevel&) = delete;
  SceneBuildLevel& operator=(const SceneBuildLevel&) = delete;

  // Counts one more nested scene built (the outermost level's own is not
  // one); throws as the constructor does past the limit.
  void CountBuild() const;

  // The scene of `composition` at `frame` built earlier in this build with
  // the same renderer and factory context; empty when there is none.
  std::shared_ptr<PrimitiveTree> SharedScene(const kavo::project::CompositionAsset* composition, int32_t frame,
                                             const Renderer* renderer, const MaterialFactoryContext* context) const;
  void ShareScene(const kavo::project::CompositionAsset* composition, int32_t frame, const Renderer* renderer,
                  const MaterialFactoryContext* context, std::shared_ptr<PrimitiveTree> scene) const;

 private:
  const kavo::project::CompositionAsset* composition_;
  bool outermost_ = false;
};

}  // namespace kavo::lumo::lib
