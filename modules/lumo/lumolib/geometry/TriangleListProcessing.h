#pragma once
// Per-frame preparation of a pass's triangle lists: turned toward the pass's
// cameras, motion-blur quads placed per sample, subdivision flags decided,
// an effect layer's own lists selected and sorted.
#include <cstdint>
#include <memory>
#include <vector>

namespace kavo::lumo::lib {

class Camera;
class EffectTriangleListSource;
class TriangleList;

// Refills the effect layer's output with its visible lists for the main
// camera and turns them toward the camera each one faces in pass `passKind`.
// A missing camera is replaced by the effect's own.
void ProjectEffectTriangleListsParallel(EffectTriangleListSource& material, int32_t passKind,
                                        std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                        const std::vector<std::shared_ptr<TriangleList>>& referenceLists);

}  // namespace kavo::lumo::lib
