/*
 * Prepares a pass's triangle lists before drawing: it picks the camera each list faces, decides
 * per list whether its triangles need splitting, refreshes motion-blur sample quads, and for
 * effect layers selects, orders and projects the material's own lists. Each entry point takes a
 * pass kind plus the main and pass cameras, and ChooseListCamera is where projection picks between
 * them. UpdateTriangleListTask reaches an effect layer's lists through
 * UpdateEffectTriangleListsParallel. That function refills the material's output vector with
 * SelectEffectTriangleLists, then projects and updates each entry through ForEachListByGenerator.
 * The output vector is state held on the material, so selection finishes before any per-list work
 * reads it.
 */
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/ListsByGenerator.h"
#include "modules/lumo/lumolib/geometry/ParallelChunks.h"
#include "modules/lumo/lumolib/geometry/ReferencePlaneTest.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"

namespace kavo::lumo::lib {

namespace {

using ListVector = std::vector<std::shared_ptr<TriangleList>>;

// A camera counts only if it exists and reports a frustum; every projection and effect selection
// below branches on this.
bool HasFrustum(const std::shared_ptr<Camera>& camera) { return camera && camera->Frustum(); }

// The kind check comes first, so dynamic_cast runs only on effect-layer materials; null means the
// list is not an effect layer or its material does not derive from EffectTriangleListSource.
EffectTriangleListSource* EffectSourceOf(const TriangleList& list) {
  const auto& material = list.Material();
  if (!material || material->Kind() != MaterialKind_Effect3DLayer) return nullptr;
  return dynamic_cast<EffectTriangleListSource*>(material.get());
}

// One visible list during selection: its index into the input vector, its squared distance from
// the eye (NaN without a generator) and its order number.
struct EffectListRecord {
  size_t index = 0;
  float distance = 0.0f;
  int32_t orderNumber = 0;
};

// Nearest first; among distances equal within tolerance the higher order
// number first. Fuzzy equality is not transitive and NaN compares with
// nothing, so a plain sort on that comparator is undefined: sort exactly
// (NaN last, as the farthest), then order each run of neighbours that are
// fuzzily equal by order number.
void SortEffectRecords(std::vector<EffectListRecord>& records) {
  const auto byOrder = [](const EffectListRecord& a, const EffectListRecord& b) {
    if (a.orderNumber != b.orderNumber) return a.orderNumber > b.orderNumber;
    return a.index < b.index;
  };
  // Exact pass: non-NaN distances come before NaN, and equal or both-NaN distances fall back to
  // byOrder, whose index tie-break makes the order total.
  std::sort(records.begin(), records.end(), [&](const EffectListRecord& a, const EffectListRecord& b) {
    const bool aNaN = std::isnan(a.distance), bNaN = std::isnan(b.distance);
    if (aNaN != bNaN) return bNaN;
    if (!aNaN && a.distance != b.distance) return a.distance < b.distance;
    return byOrder(a, b);
  });
  const auto tied = [](const EffectListRecord& a, const EffectListRecord& b) {
    if (std::isnan(a.distance) || std::isnan(b.distance)) return std::isnan(a.distance) && std::isnan(b.distance);
    return zytl::matl::FuzzyEqualFloat(a.distance, b.distance);
  };
  // Runs are chained through neighbours: distances a, b, c form one run when a~b and b~c, even if
  // a and c are not fuzzily equal. Example: distances 4 and 4 with order numbers 1 and 5 form a
  // run, sorted to put order 5 first.
  for (size_t begin = 0; begin < records.size();) {
    size_t end = begin + 1;
    while (end < records.size() && tied(records[end - 1], records[end])) ++end;
    if (end - begin > 1) std::sort(records.begin() + begin, records.begin() + end, byOrder);
    begin = end;
  }
}

}  // namespace

// Returns a reference to one of the two camera arguments, so the result is valid only while the
// caller's shared pointers live.
const std::shared_ptr<Camera>& ChooseListCamera(const TriangleList& list, int32_t passKind,
                                                const std::shared_ptr<Camera>& mainCamera,
                                                const std::shared_ptr<Camera>& passCamera) {
  if (passKind == RenderPass_PlanarReflection) return mainCamera;
  if (passKind == 0) {
    const auto& properties = list.ExtraData();
    return properties && properties->billboardedShadows ? mainCamera : passCamera;
  }
  return passCamera;
}

void ComputeSubdivisionFlagsTask(TriangleList& list, bool subdivisionEnabled, const ViewInfo& view) {
  PrimitiveGeometry& geometry = list.Geometry();
  geometry.SetNeedsSubdivision(1);
  const auto& generator = geometry.Generator();
  if (!generator) return;
  TriangleClipper clipper;
  clipper.Init(subdivisionEnabled, 200, true, true);
  const auto& t = generator->TransformedCorners();
  const int32_t width = static_cast<int32_t>(view.width), height = static_cast<int32_t>(view.height);
  const ViewFrustum* frustum = view.frustum.get();
  bool edges[3] = {false, false, false};
  const Point3 first[3] = {t[0], t[1], t[2]};
  // The two triangles share edge 1–2. The second test runs only when the first finds no need, and
  // both tests write into the same edges array.
  bool needs = clipper.NeedsSubdivision(view.clipMatrix, width, height, frustum, first, edges);
  if (!needs) {
    const Point3 second[3] = {t[1], t[2], t[3]};
    needs = clipper.NeedsSubdivision(view.clipMatrix, width, height, frustum, second, edges);
  }
  geometry.SetNeedsSubdivision(needs ? 1 : 0);
}

// A list's decision takes a few hundred nanoseconds: smaller tasks cost more
// to hand out than they save, and a small group stays on the calling thread.
constexpr size_t kListsPerTask = 32;

bool ForEachTriangleListGroupParallel(const Renderer* renderer, bool subdivisionEnabled,
                                      const std::shared_ptr<ViewInfo>& view, const TriangleListGroups& groups) {
  for (const auto& group : groups) {
    // Checked before each group, so an abort is noticed only between groups, never inside one.
    if (renderer && renderer->IsRenderAborted()) return false;
    // A null view skips every group yet still returns true; empty groups are skipped without a
    // chunk call.
    if (!view || group.empty()) continue;
    const ViewInfo& v = *view;
    ForEachChunk(group.size(), kListsPerTask, [&](size_t begin, size_t end) {
      for (size_t i = begin; i != end; ++i)
        if (group[i]) ComputeSubdivisionFlagsTask(*group[i], subdivisionEnabled, v);
    });
  }
  return true;
}

void UpdateTriangleListTask(Renderer& renderer, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                            const std::shared_ptr<Camera>& passCamera, TriangleList& list) {
  if (!list.Options().motionBlur) return;
  MotionBlurSampleList samples;
  // Passes 1 to 3 use the renderer's motion-blur samples, and shadow maps get a single sample at
  // time 0 from the list's chosen camera. Any other pass kind leaves the samples empty.
  if (passKind >= 1 && passKind <= 3)
    samples = renderer.MotionBlur()->samples;
  else if (passKind == 0)
    samples.push_back(MotionBlurCameraSample::Create(ChooseListCamera(list, passKind, mainCamera, passCamera), 0));

  if (EffectTriangleListSource* effect = EffectSourceOf(list))
    UpdateEffectTriangleListsParallel(*effect, passKind, renderer, mainCamera, passCamera, samples);
  list.UpdateVertices(passKind, mainCamera, samples);
  // Kind 0 is the layer quad made by the quad factory; its mask quads also take the renderer's
  // per-sample camera and quad.
  if (list.Kind() == 0 && passKind >= 1 && passKind <= 3)
    list.UpdateMaskQuadsPerSample(passKind, mainCamera, samples, renderer.PerSampleCamera(),
                                  renderer.PerSampleQuad());
}

void SelectEffectTriangleLists(int32_t passKind, const ListVector& referenceLists, const ListVector& lists,
                               const std::shared_ptr<Camera>& camera, ListVector& out) {
  // Remembered so the planar-reflection filter below erases only what this call appended, leaving
  // earlier entries of out intact.
  const size_t start = out.size();
  if (!HasFrustum(camera)) {
    // Without a frustum nothing is culled or sorted: null entries are appended too, in input
    // order.
    out.insert(out.end(), lists.begin(), lists.end());
  } else {
    const ViewFrustum& frustum = camera->FrustumRef();
    const Point3 eye = frustum.Position();
    std::vector<EffectListRecord> records;
    records.reserve(lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
      TriangleList* list = lists[i].get();
      if (!list) continue;
      // Model3D lists skip the frustum test but still go through the Mask3D test.
      const bool model = list->Material() && list->Material()->Kind() == MaterialKind_Model3D;
      if (!model && !list->Geometry().IntersectsFrustum(&frustum)) continue;
      list->TestMask3D(frustum);
      if (list->HiddenByMask3D()) continue;
      EffectListRecord record;
      record.index = i;
      const auto& generator = list->Geometry().Generator();
      if (generator) {
        const Vector3 d = generator->Centre() - eye;
        // Squared distance gives the same ordering as true distance without a square root; for
        // example, an offset of (1, 2, 2) gives 9.
        record.distance = vec::Dot(d, d);
      } else {
        record.distance = std::numeric_limits<float>::quiet_NaN();
      }
      record.orderNumber = list->Geometry().OrderNumber();
      records.push_back(record);
    }
    SortEffectRecords(records);
    // Walking the nearest-first order backwards appends farthest first, NaN distances before all
    // others, and among ties the lower order number first.
    for (auto it = records.rbegin(); it != records.rend(); ++it) out.push_back(lists[it->index]);
  }
  if (passKind == RenderPass_PlanarReflection) {
    const InFrontOfReferenceList inFront(CopyPointList(referenceLists), camera);
    // remove_if keeps survivors in their relative order, so the farthest-first order holds after
    // erasing.
    out.erase(std::remove_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                             [&](const std::shared_ptr<TriangleList>& list) { return inFront(list); }),
              out.end());
  }
}

void ProjectTriangleListTask(TriangleList& list, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                             const std::shared_ptr<Camera>& passCamera) {
  const std::shared_ptr<Camera>& camera = ChooseListCamera(list, passKind, mainCamera, passCamera);
  if (!HasFrustum(camera)) return;
  list.Geometry().Project(camera->FrustumRef(), list.OrientationUpMode(), list.OrientationKind(), passKind);
}

void ProjectAndUpdateTriangleListTask(TriangleList& list, int32_t passKind, const std::shared_ptr<Camera>& mainCamera,
                                      const std::shared_ptr<Camera>& passCamera, const MotionBlurSampleList& samples,
                                      bool motionBlurEnabled) {
  ProjectTriangleListTask(list, passKind, mainCamera, passCamera);
  if (list.Options().motionBlur && motionBlurEnabled) list.UpdateVertices(passKind, mainCamera, samples);
}

void ProjectEffectTriangleListsParallel(EffectTriangleListSource& material, int32_t passKind,
                                        std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                        const ListVector& referenceLists) {
  // Cameras are taken by value, so replacing a missing one with the material's own camera stays
  // local to this call.
  if (!mainCamera) mainCamera = material.OwnCamera();
  if (!passCamera) passCamera = material.OwnCamera();
  ListVector& output = material.OutputTriangleLists();
  const ListVector& own = material.OwnTriangleLists();
  // The output is cleared and reselected only when the material has lists of its own; otherwise
  // its current output is projected as it stands.
  if (!own.empty()) {
    output.clear();
    // Selection culls with the main camera; projection then picks each list's camera through
    // ChooseListCamera.
    SelectEffectTriangleLists(passKind, referenceLists, own, mainCamera, output);
  }
  ForEachListByGenerator(output, [&](TriangleList& list) {
    ProjectTriangleListTask(list, passKind, mainCamera, passCamera);
  });
}

void UpdateEffectTriangleListsParallel(EffectTriangleListSource& material, int32_t passKind, Renderer& renderer,
                                       std::shared_ptr<Camera> mainCamera, std::shared_ptr<Camera> passCamera,
                                       MotionBlurSampleList samples) {
  // Rebuilds each sample with the given camera at that sample's time, and a null sample becomes
  // time 0. Example: samples at times 0 and 0.5 become two samples with the new camera at 0 and
  // 0.5.
  const auto withCamera = [](const MotionBlurSampleList& given, const std::shared_ptr<Camera>& camera) {
    MotionBlurSampleList rebuilt;
    rebuilt.reserve(given.size());
    for (const auto& sample : given) rebuilt.push_back(MotionBlurCameraSample::Create(camera, sample ? sample->time : 0));
    return rebuilt;
  };
  if (!mainCamera) {
    mainCamera = material.OwnCamera();
    // Outside planar reflections the samples follow the main camera and inside them the pass
    // camera, so only the replacement that matches the pass rewrites them.
    if (passKind != RenderPass_PlanarReflection) samples = withCamera(samples, mainCamera);
  }
  if (!passCamera) {
    passCamera = material.OwnCamera();
    if (passKind == RenderPass_PlanarReflection) samples = withCamera(samples, passCamera);
  }
  ListVector& output = material.OutputTriangleLists();
  output.clear();
  // Selection uses the renderer's own render pass rather than passKind, so the planar-reflection
  // filter follows the renderer settings.
  SelectEffectTriangleLists(renderer.Settings().RenderPass(), renderer.ReferenceLists(),
                            material.OwnTriangleLists(), mainCamera, output);
  const bool motionBlur = renderer.MotionBlur()->IsEnabled();
  ForEachListByGenerator(output, [&](TriangleList& list) {
    ProjectAndUpdateTriangleListTask(list, passKind, mainCamera, passCamera, samples, motionBlur);
  });
}

}  // namespace kavo::lumo::lib
