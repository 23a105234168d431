/*
 * Keeps one build's state per thread: each SceneBuildLevel raises the depth on entry and lowers it
 * on exit, and the outermost level resets the build count and the scene table, which is cleared
 * again when the depth returns to zero. CountBuild limits how many nested scenes the build makes,
 * while SharedScene and ShareScene look up and store scenes keyed by composition, frame, renderer
 * and context for as long as the build runs.
 */
#include "modules/lumo/lumolib/scene/SceneBuildScope.h"

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "platform/text/Utf.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::lumo::lib {

namespace project = kavo::project;

namespace {

using SharedSceneKey = std::tuple<const project::CompositionAsset*, int32_t, const Renderer*,
                                  const MaterialFactoryContext*>;

struct SceneBuildState {
  size_t depth = 0;
  size_t builds = 0;
  std::map<SharedSceneKey, std::shared_ptr<PrimitiveTree>> scenes;
};

// Per thread, so builds on different threads keep separate depths, counts and tables.
thread_local SceneBuildState tSceneBuild;

std::string CompositionName(const project::CompositionAsset* composition) {
  return composition ? "'" + kavo::platform::WideToUtf8(composition->Name()) + "'" : std::string("(none)");
}

}  // namespace

SceneBuildLevel::SceneBuildLevel(const project::CompositionAsset* composition) : composition_(composition) {
  SceneBuildState& state = tSceneBuild;
  // Checked before anything changes, so a refused level leaves the depth as it was and no
  // destructor runs for it.
  if (state.depth >= project::kMaxCompositionNesting)
    throw SceneBuildRefused("composition " + CompositionName(composition) + " lies more than " +
                             std::to_string(project::kMaxCompositionNesting) +
                             " compositions deep; deeper nesting is not drawn");
  if (state.depth == 0) {
    state.builds = 0;
    state.scenes.clear();
    outermost_ = true;
  }
  ++state.depth;
}

SceneBuildLevel::~SceneBuildLevel() {
  SceneBuildState& state = tSceneBuild;
  // The table's references go when the outermost level exits, so no scene is shared into a later
  // build.
  if (--state.depth == 0) state.scenes.clear();
}

void SceneBuildLevel::CountBuild() const {
  SceneBuildState& state = tSceneBuild;
  // Only nested levels count; with the limit at 10000, the 10001st nested build of one frame
  // throws.
  if (outermost_) return;
  if (state.builds >= kMaxNestedScenesPerBuild)
    throw SceneBuildRefused("composition " + CompositionName(composition_) + " would take more than " +
                             std::to_string(kMaxNestedScenesPerBuild) +
                             " nested composition scenes in one frame; such a frame is not drawn");
  ++state.builds;
}

std::shared_ptr<PrimitiveTree> SceneBuildLevel::SharedScene(const project::CompositionAsset* composition,
                                                            int32_t frame, const Renderer* renderer,
                                                            const MaterialFactoryContext* context) const {
  const auto& scenes = tSceneBuild.scenes;
  // The key compares pointers, so the same composition and frame under another renderer or context
  // is not shared.
  const auto found = scenes.find(SharedSceneKey(composition, frame, renderer, context));
  return found == scenes.end() ? nullptr : found->second;
}

void SceneBuildLevel::ShareScene(const project::CompositionAsset* composition, int32_t frame,
                                 const Renderer* renderer, const MaterialFactoryContext* context,
                                 std::shared_ptr<PrimitiveTree> scene) const {
  // Replaces any scene already stored under the same key.
  tSceneBuild.scenes[SharedSceneKey(composition, frame, renderer, context)] = std::move(scene);
}

}  // namespace kavo::lumo::lib
