#pragma once
// Per-frame preparation of a pass's triangle lists: turned toward the pass's
// cameras, motion-blur quads placed per sample, subdivision flags decided,
// an effect layer's own lists selected and sorted.
//
// Render-pass kinds as the renderer settings number them: 0 shadow maps,
// 1 drawing, 2 dynamic reflections, 3 planar reflections.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/camera/MotionBlurCameraSample.h"

namespace kavo::lumo::lib {

class Camera;
class EffectTriangleListSource;
class Renderer;
class TriangleList;
struct ViewInfo;

// One inner vector per layer group, in drawing order.
using TriangleListGroups = std::vector<std::vector<std::shared_ptr<TriangleList>>>;

// The camera a list is turned toward: the main camera in planar reflections
// and, in shadow maps, for lists with billboarded shadows; else the pass
// camera. A list without material properties has no billboarded shadows.
const std::shared_ptr<Camera>& ChooseListCamera(const TriangleList& list, int32_t passKind,
                                                const std::shared_ptr<Camera>& mainCamera,
                                                const std::shared_ptr<Camera>& passCamera);

// Decides whether the list's triangles must be split when drawn through the
// view: one of the generator's corner triangles (0, 1, 2) or (1, 2, 3) has an
// edge longer than 200 pixels. Without a generator the flag stays set.
void ComputeSubdivisionFlagsTask(TriangleList& list, bool subdivisionEnabled, const ViewInfo& view);

// ComputeSubdivisionFlagsTask over every list, one group after another, the
// lists of a group on worker threads. The renderer's abort check (when a
// renderer is given) is asked before each group; returns false when it
// stopped the walk, leaving the remaining groups as they were. Without a view
// nothing is decided.
bool ForEachTriangleListGroupParallel(const Renderer* renderer, bool subdivisionEnabled,
                                      const std::shared_ptr<ViewInfo>& view, const TriangleListGroups& groups);

// The motion-blur update of one list (lists without the motion-blur option
// are left alone): an effect layer's own lists first, then the list's sample
// quads and, for layer quads in passes 1 to 3, its mask quads.
void UpdateTriangleListTask(Renderer& renderer, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                            const std::shared_ptr<Camera>& passCamera, TriangleList& list);

// Appends the lists of `lists` that `camera` sees, farthest first (equal
// distances: lower order number first; an unmeasurable distance counts as
// farthest). Without a camera (or one without a frustum) every list is
// appended in order. In planar reflections the lists in front of the
// reference list are dropped.
void SelectEffectTriangleLists(int32_t passKind, const std::vector<std::shared_ptr<TriangleList>>& referenceLists,
                               const std::vector<std::shared_ptr<TriangleList>>& lists,
                               const std::shared_ptr<Camera>& camera,
                               std::vector<std::shared_ptr<TriangleList>>& out);

// Turns the list toward its camera (ChooseListCamera); a list whose camera
// has no frustum keeps its placement.
void ProjectTriangleListTask(TriangleList& list, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                             const std::shared_ptr<Camera>& passCamera);

// ProjectTriangleListTask, then for a motion-blurred list while motion blur
// is on the sample quads for `samples` seen from the main camera.
void ProjectAndUpdateTriangleListTask(TriangleList& list, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                                      const std::shared_ptr<Camera>& passCamera, const MotionBlurSampleList& samples,
                                      bool motionBlurEnabled);

// Refills the effect layer's output with its visible lists for the main
// camera and turns them toward the camera each one faces in pass `passKind`.
// A missing camera is replaced by the effect's own.
void ProjectEffectTriangleListsParallel(EffectTriangleListSource& material, int32_t passKind,
                                        std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                        const std::vector<std::shared_ptr<TriangleList>>& referenceLists);

// The same for a motion-blur update: the output is refilled for the
// renderer's render pass and reference lists, and each selected list is
// turned and, while motion blur is on, gets its sample quads. A missing
// camera is replaced by the effect's own, and the samples then carry that
// camera (the main camera's outside planar reflections, the pass camera's
// in them) at their own times.
void UpdateEffectTriangleListsParallel(EffectTriangleListSource& material, int32_t passKind, Renderer& renderer,
                                       std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                       MotionBlurSampleList samples);

}  // namespace kavo::lumo::lib
