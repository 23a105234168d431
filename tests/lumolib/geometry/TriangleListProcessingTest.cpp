/*
 * Checks the triangle-list processing step in several areas: which camera a list faces in each
 * pass, the parallel subdivision flags against a sequential recomputation, motion-blur vertex
 * updates, stopping on abort, how effect lists are chosen and ordered, and parallel projection of
 * lists that share one generator. SetSentinels marks lists with flag 7 and a marker position in
 * every vertex, so Untouched and VerticesUpdated can tell which step touched a list.
 * CountingRenderer aborts from a chosen check onward, and FakeEffect exposes its own lists, its
 * output and its camera for the selection and projection functions to fill.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "modules/lumo/lumolib/camera/ViewInfo.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialListSources.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"

using namespace kavo::lumo::lib;
using pendrel::test::InverseOf;
using pendrel::test::LookAtEye;
using pendrel::test::MakeCamera;
using pendrel::test::Mode;
using pendrel::test::SamplesOf;
using pendrel::test::TestMaterial;
using pendrel::test::Translation;

namespace {

using ListPtr = std::shared_ptr<TriangleList>;
using CameraPtr = std::shared_ptr<Camera>;

// SetSentinels writes this into every vertex; a list still holding it in every vertex got no
// vertex update.
const Point3 kSentinel{999.0f, 999.0f, 999.0f};

// LookAtEye gives eye-to-world, and its inverse is the view matrix the camera needs.
CameraPtr ListCameraAt(const Point3& eye, const Point3& target = {0, 0, 0}) {
  return MakeCamera(InverseOf(LookAtEye(eye, target)));
}

// Unlike PolygonArgs, motion blur is off by default, and the order number and material properties
// are settable.
struct ListSpec {
  int32_t kind = 1;
  int32_t order = 0;
  int32_t width = 100;
  int32_t height = 50;
  Matrix4 placement;
  std::shared_ptr<AbstractMaterial> material;
  std::shared_ptr<MaterialProperties> properties;
  int32_t orientationKind = 0;
  bool motionBlur = false;
  std::vector<Matrix4> samples;
  std::wstring name = L"piece";
};

// Same fixed arguments as MakePolygonList, except that the order and the properties go in where
// that one passes 7 and nullptr.
ListPtr MakeList(const ListSpec& s) {
  TriangleListOptionBytes options;
  options.motionBlur = s.motionBlur ? 1 : 0;
  return CreatePolygonTriangleList(nullptr, s.kind, s.order, Point2{0, 0}, Point2{1, 1}, s.width, s.height, Matrix4(),
                                   s.placement, s.samples, 0.0f, Mode(1, 1.0f, 0.0f), TriangleListCallerData{},
                                   s.material, zytl::ZyID(), s.name, L"second", s.properties, TriangleListType_3D,
                                   options, zytl::ZyID(), 0, 0, s.orientationKind, 0, nullptr);
}

// A 100 x 50 list centred on (x, y, z).
ListPtr CentredAt(float x, float y, float z, int32_t order = 0) {
  ListSpec s;
  s.order = order;
  // Shifts by half the 100 x 50 size; for example, CentredAt(0, 0, 100) translates by (-50, -25,
  // 100).
  s.placement = Translation(x - 50.0f, y - 25.0f, z);
  return MakeList(s);
}

// A list that shares `source`'s geometry (and so its generator), as pieces
// and copies do.
ListPtr SharingGeneratorOf(const ListPtr& source, const std::shared_ptr<MaterialProperties>& properties) {
  // Copies everything but the material properties. Lists built this way can differ in billboarded
  // shadows while turning one shared generator.
  TriangleListDescription d;
  d.kind = source->Kind();
  d.geometry = source->Geometry();
  d.type = source->Type();
  d.name = source->Name();
  d.orientationKind = source->OrientationKind();
  TriangleListSharedRecords shared;
  shared.textureMode = source->TextureMode();
  shared.materialProperties = properties;
  return MakeSharedTriangleList(d, shared, TriangleListVertexOptions{});
}

std::shared_ptr<MaterialProperties> Properties(bool billboardedShadows) {
  auto p = MaterialProperties::Create();
  p->billboardedShadows = billboardedShadows;
  return p;
}

// An effect layer placed in 3D, with lists of its own.
class FakeEffect : public TestMaterial, public EffectTriangleListSource {
 public:
  // An effect material of 100 x 50.
  FakeEffect() : TestMaterial(MaterialKind_Effect3DLayer, 100, 50) {}
  // Both accessors hand out the members themselves, so selection and projection write straight
  // into `output`.
  std::vector<ListPtr>& OwnTriangleLists() override { return own; }
  std::vector<ListPtr>& OutputTriangleLists() override { return output; }
  CameraPtr OwnCamera() const override { return camera; }

  std::vector<ListPtr> own;
  std::vector<ListPtr> output;
  // Null unless a test sets it; the effect tests rely on it when no camera is passed.
  CameraPtr camera;
};

// Answers "aborted" from the given check on (the first check is 1).
class CountingRenderer : public Renderer {
 public:
  // Null arguments are enough here, since only the abort check and motion-blur settings are used.
  explicit CountingRenderer(int abortFrom) : Renderer(nullptr, nullptr), abortFrom_(abortFrom) {}
  // Each call counts, even after abort is answered. With abortFrom 3 the first two checks pass and
  // the third aborts; `checks_` is mutable because the override is const.
  bool IsRenderAborted() const override { return ++checks_ >= abortFrom_; }
  int Checks() const { return checks_; }

 private:
  int abortFrom_;
  mutable int checks_ = 0;
};

std::shared_ptr<ViewInfo> ViewOf(const CameraPtr& main, const CameraPtr& pass) {
  // Size comes from the main camera; the pass camera is stored beside it.
  return std::make_shared<ViewInfo>(main->Width(), main->Height(), 1.0f, main, pass);
}

// Seeded quads of 40 to 700 units facing a 1000 x 1000 camera at z = 1000 at
// depths from -500 to 400: a good share of them have edges over 200 pixels.
std::vector<ListPtr> RandomLists(std::mt19937& rng, size_t count, bool motionBlur = false) {
  // The RandomLists comment gives the ranges; tilt is a rotation about Y of up to about ±69
  // degrees.
  std::uniform_real_distribution<float> size(40.0f, 700.0f), shift(-400.0f, 400.0f), depth(-500.0f, 400.0f),
      tilt(-1.2f, 1.2f);
  std::vector<ListPtr> lists;
  for (size_t i = 0; i < count; ++i) {
    ListSpec s;
    s.width = static_cast<int32_t>(size(rng));
    s.height = static_cast<int32_t>(size(rng));
    Matrix4 m;
    m.Translate(shift(rng), shift(rng), depth(rng));
    m.RotateY(tilt(rng));
    m.Translate(-0.5f * static_cast<float>(s.width), -0.5f * static_cast<float>(s.height), 0.0f);
    s.placement = m;
    s.motionBlur = motionBlur;
    // Three samples moving 0, 5 and 10 units along x give the vertex update real motion.
    if (motionBlur) s.samples = {Translation(0, 0, 0), Translation(5, 0, 0), Translation(10, 0, 0)};
    lists.push_back(MakeList(s));
  }
  return lists;
}

void SetSentinels(const std::vector<ListPtr>& lists) {
  for (const auto& l : lists) {
    // SequentialFlag only yields 0 or 1, so any value other than 7 shows the subdivision step ran
    // on the list.
    l->Geometry().SetNeedsSubdivision(7);
    for (Point3& p : l->VertexPositions()) p = kSentinel;
  }
}

bool Untouched(const ListPtr& l) {
  // An untouched list keeps flag 7 and the marker in every vertex; a list with no vertices passes
  // the vertex part.
  if (l->Geometry().NeedsSubdivision() != 7) return false;
  for (const Point3& p : l->VertexPositions())
    if (!(p == kSentinel)) return false;
  return true;
}

bool VerticesUpdated(const ListPtr& l) {
  // An empty vertex array means no update placed vertices.
  if (l->VertexPositions().empty()) return false;
  for (const Point3& p : l->VertexPositions())
    if (p == kSentinel) return false;
  return true;
}

// The subdivision decision written out independently of the tasks.
uint8_t SequentialFlag(const TriangleList& list, const ViewInfo& view) {
  TriangleClipper clipper;
  // The 200 matches the 200-pixel edge length the RandomLists scene is built around.
  clipper.Init(true, 200, true, true);
  const auto& t = list.Geometry().Generator()->TransformedCorners();
  bool edges[3];
  // The four transformed corners split into triangles (0, 1, 2) and (1, 2, 3); `edges` is scratch
  // output that goes unread.
  const Point3 a[3] = {t[0], t[1], t[2]}, b[3] = {t[1], t[2], t[3]};
  const int32_t w = static_cast<int32_t>(view.width), h = static_cast<int32_t>(view.height);
  // || binds tighter than ?:, so either triangle needing subdivision yields 1.
  return clipper.NeedsSubdivision(view.clipMatrix, w, h, view.frustum.get(), a, edges) ||
                 clipper.NeedsSubdivision(view.clipMatrix, w, h, view.frustum.get(), b, edges)
             ? 1
             : 0;
}

void EnableMotionBlur(Renderer& renderer, const std::vector<CameraPtr>& cameras) {
  // Only `enabled` and the samples are set; everything else keeps its default.
  MotionBlurRenderer blur;
  blur.enabled = true;
  blur.samples = SamplesOf(cameras);
  renderer.SetMotionBlurRenderer(blur);
}

}  // namespace

// Pass 0 sends billboarded lists to the main camera, and pass 3 sends lists without billboarding
// (or without properties) to it. Every other pass, including -1 and 4, uses the pass camera.
TEST(TriangleListProcessing, CameraChoice) {
  const CameraPtr main = ListCameraAt({0, 0, 1000}), pass = ListCameraAt({500, 0, 800});
  ListSpec s;
  const ListPtr plain = MakeList(s);
  s.properties = Properties(true);
  const ListPtr billboarded = MakeList(s);
  s.properties = Properties(false);
  const ListPtr notBillboarded = MakeList(s);
  struct Row {
    int32_t pass;
    // References into the locals above, which outlive the table.
    const ListPtr& list;
    const CameraPtr& expected;
  };
  const Row rows[] = {
      {0, billboarded, main}, {0, notBillboarded, pass}, {0, plain, pass},
      {1, billboarded, pass}, {2, billboarded, pass},    {3, notBillboarded, main},
      {3, plain, main},       {-1, billboarded, pass},   {4, plain, pass},
  };
  for (size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(ChooseListCamera(*rows[i].list, rows[i].pass, main, pass), rows[i].expected) << "row " << i;
}

TEST(TriangleListProcessing, NotMultithreadedAndNoMotionBlurLeavesListsAlone) {
  // A fresh renderer is neither multithreaded nor blurring, so nothing may change and the call
  // still reports success.
  std::mt19937 rng(1);
  const auto lists = RandomLists(rng, 30, true);
  SetSentinels(lists);
  Renderer renderer(nullptr, nullptr);
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  EXPECT_TRUE(renderer.ProcessTriangleLists(1, ViewOf(camera, camera), {lists}));
  for (const auto& l : lists) EXPECT_TRUE(Untouched(l));
}

TEST(TriangleListProcessing, MultithreadedFlagsEqualSequentialDecision) {
  std::mt19937 rng(2);
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  const auto view = ViewOf(camera, camera);
  TriangleListGroups groups;
  // Group 0 is empty, so an empty group is covered alongside five groups of 150.
  for (size_t g = 0; g < 6; ++g) groups.push_back(RandomLists(rng, g == 0 ? 0 : 150));
  Renderer renderer(nullptr, nullptr);
  renderer.SetMultiThreaded(true);
  for (const auto& group : groups) SetSentinels(group);
  // Sentinels are set first, so every flag compared below was written by this call.
  EXPECT_TRUE(renderer.ProcessTriangleLists(1, view, groups));
  size_t split = 0, whole = 0;
  for (const auto& group : groups)
    for (const auto& l : group) {
      const uint8_t expected = SequentialFlag(*l, *view);
      EXPECT_EQ(l->Geometry().NeedsSubdivision(), expected);
      (expected ? split : whole) += 1;
    }
  // The scene must exercise both answers.
  EXPECT_GT(split, 50u);
  EXPECT_GT(whole, 50u);
  // Motion blur is off: no vertex update ran.
  for (const auto& group : groups)
    for (const auto& l : group) EXPECT_TRUE(l->VertexPositions().empty());
}

TEST(TriangleListProcessing, MotionBlurOffRunsNoVertexUpdate) {
  std::mt19937 rng(3);
  // The lists carry the motion-blur option and samples, so only the renderer's settings decide
  // whether vertices move.
  const auto lists = RandomLists(rng, 10, true);
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  Renderer renderer(nullptr, nullptr);
  MotionBlurRenderer off;
  // Samples are present but `enabled` stays at its default, which the next checks treat as off.
  off.samples = SamplesOf({camera, camera, camera});
  renderer.SetMotionBlurRenderer(off);
  SetSentinels(lists);
  EXPECT_TRUE(renderer.ProcessTriangleLists(1, ViewOf(camera, camera), {lists}));
  for (const auto& l : lists) EXPECT_TRUE(Untouched(l));

  // The same lists with motion blur on are updated on the calling thread;
  // the flags stay (not multithreaded).
  EnableMotionBlur(renderer, {camera, camera, camera});
  EXPECT_TRUE(renderer.ProcessTriangleLists(1, ViewOf(camera, camera), {lists}));
  for (const auto& l : lists) {
    EXPECT_TRUE(VerticesUpdated(l));
    // Not multithreaded, so the flags keep 7 while the vertices move.
    EXPECT_EQ(l->Geometry().NeedsSubdivision(), 7);
  }
  // Lists without the motion-blur option are left alone.
  const auto still = RandomLists(rng, 5, false);
  SetSentinels(still);
  EXPECT_TRUE(renderer.ProcessTriangleLists(1, ViewOf(camera, camera), {still}));
  for (const auto& l : still) EXPECT_TRUE(Untouched(l));
}

TEST(TriangleListProcessing, AbortLeavesRemainingGroupsUntouched) {
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  const auto view = ViewOf(camera, camera);
  struct Row {
    const char* name;
    int abortFrom;       // first check that answers aborted
    bool multithreaded;  // else only the motion-blur walk runs
    size_t doneGroups;
  };
  // With abortFrom n, the first n - 1 groups finish; abortFrom 3 leaves groups 0 and 1 done.
  const Row rows[] = {
      {"parallel, before the first group", 1, true, 0},
      {"parallel, after the first group", 2, true, 1},
      {"parallel, after the second group", 3, true, 2},
      {"sequential walk, before the first group", 1, false, 0},
      {"sequential walk, after the second group", 3, false, 2},
  };
  for (const Row& r : rows) {
    std::mt19937 rng(4);
    TriangleListGroups groups;
    for (int g = 0; g < 4; ++g) groups.push_back(RandomLists(rng, 20, true));
    for (const auto& group : groups) SetSentinels(group);
    CountingRenderer renderer(r.abortFrom);
    renderer.SetMultiThreaded(r.multithreaded);
    EnableMotionBlur(renderer, {camera, camera, camera});
    // An aborted run returns false.
    EXPECT_FALSE(renderer.ProcessTriangleLists(1, view, groups)) << r.name;
    for (size_t g = 0; g < groups.size(); ++g)
      for (const auto& l : groups[g]) {
        // Every group from the aborting check on keeps flag 7 and its marker vertices.
        if (g >= r.doneGroups) {
          EXPECT_TRUE(Untouched(l)) << r.name << ", group " << g;
        } else if (r.multithreaded) {
          // The parallel step finished these; the walk after it never ran.
          EXPECT_NE(l->Geometry().NeedsSubdivision(), 7) << r.name << ", group " << g;
          EXPECT_FALSE(VerticesUpdated(l)) << r.name << ", group " << g;
        } else {
          EXPECT_TRUE(VerticesUpdated(l)) << r.name << ", group " << g;
        }
      }
  }
  // Without a renderer nothing stops the groups.
  std::mt19937 rng(5);
  // No renderer means no abort check, so both groups get their flags and the call returns true.
  TriangleListGroups groups{RandomLists(rng, 5), RandomLists(rng, 5)};
  for (const auto& group : groups) SetSentinels(group);
  EXPECT_TRUE(ForEachTriangleListGroupParallel(nullptr, true, view, groups));
  for (const auto& group : groups)
    for (const auto& l : group) EXPECT_NE(l->Geometry().NeedsSubdivision(), 7);
}

TEST(TriangleListProcessing, ShadowPassSamplesUseTheChosenCamera) {
  // In a shadow pass each list gets one sample: the camera it faces at time 0.
  const CameraPtr main = ListCameraAt({0, 0, 1000}), light = ListCameraAt({900, 300, 400});
  Renderer renderer(nullptr, nullptr);
  ListSpec s;
  s.motionBlur = true;
  // A single identity sample, so any difference comes from the camera choice alone.
  s.samples = {Translation(0, 0, 0)};
  s.properties = Properties(true);
  const ListPtr billboarded = MakeList(s);
  s.properties = Properties(false);
  const ListPtr plain = MakeList(s);
  for (const ListPtr& l : {billboarded, plain}) {
    // Pass 0 with the light as pass camera: billboarded lists face `main`, plain ones the light.
    UpdateTriangleListTask(renderer, 0, main, light, *l);
    const MotionBlurSampleList one{MotionBlurCameraSample::Create(ChooseListCamera(*l, 0, main, light), 0)};
    ListSpec copy = s;
    copy.properties = l->ExtraData();
    // Built from the same spec and the list's own properties, then updated with the one
    // chosen-camera sample at time 0.
    const ListPtr reference = MakeList(copy);
    reference->UpdateVertices(0, main, one);
    EXPECT_EQ(l->VertexPositions(), reference->VertexPositions());
  }
}

TEST(TriangleListProcessing, EffectListsFarthestFirstTiesByLowerOrder) {
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  // (z, order number); the camera looks down -Z from z = 1000.
  struct Item {
    float x, z;
    int32_t order;
  };
  // From the camera at z = 1000, the expected orders trace as follows. z = -300 ties between
  // orders 9 and 2, giving 2, 9. z = 0 gives 3, 4, then z = 200 gives 1 and z = 500 gives 8. The
  // item at x = 5000 is dropped.
  const Item items[] = {{0, 0, 4}, {0, -300, 9}, {0, 200, 1}, {0, -300, 2}, {0, 0, 3}, {5000, 0, 0}, {0, 500, 8}};
  std::vector<ListPtr> lists;
  for (const Item& i : items) lists.push_back(CentredAt(i.x, 0, i.z, i.order));
  std::vector<ListPtr> out{lists[0]};  // appended to, not replaced
  SelectEffectTriangleLists(1, {}, lists, camera, out);
  std::vector<int32_t> orders;
  // Index 0 is the pre-seeded entry, so it is skipped.
  for (size_t k = 1; k < out.size(); ++k) orders.push_back(out[k]->Geometry().OrderNumber());
  // The list at x = 5000 is outside the view.
  EXPECT_EQ(orders, (std::vector<int32_t>{2, 9, 3, 4, 1, 8}));
  EXPECT_EQ(out[0], lists[0]);

  // Without a camera: every list, in order.
  out.clear();
  SelectEffectTriangleLists(1, {}, lists, nullptr, out);
  EXPECT_EQ(out, lists);

  // A 3D-model list is kept outside the view; an unmeasurable distance
  // counts as farthest.
  ListSpec model;
  model.material = std::make_shared<TestMaterial>(MaterialKind_Model3D, 100, 50);
  model.placement = Translation(8000, 0, 0);
  model.order = 20;
  const ListPtr outside = MakeList(model);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  model.placement = Translation(nan, nan, nan);
  model.order = 21;
  const ListPtr lost = MakeList(model);
  out.clear();
  // The NaN list sorts first. The model list is about 8062 units away, farther than lists[1] at
  // 1300, and lists[0] at 1000 comes last.
  SelectEffectTriangleLists(1, {}, {lists[0], outside, lost, lists[1]}, camera, out);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0], lost);
  EXPECT_EQ(out[1], outside);
  EXPECT_EQ(out[2], lists[1]);
  EXPECT_EQ(out[3], lists[0]);
}

TEST(TriangleListProcessing, NearlyEqualDistancesSortTheSameWhateverTheInputOrder) {
  // Distances that are pairwise fuzzily equal only to their neighbours: the
  // tie rule is no ordering, yet the result must not depend on input order.
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  std::vector<ListPtr> lists;
  std::mt19937 rng(6);
  std::vector<int32_t> orders(120);
  for (size_t i = 0; i < orders.size(); ++i) orders[i] = static_cast<int32_t>(i);
  std::shuffle(orders.begin(), orders.end(), rng);
  for (size_t i = 0; i < orders.size(); ++i)
    lists.push_back(CentredAt(0, 0, -0.004f * static_cast<float>(i), orders[i]));
  lists.push_back(CentredAt(0, 0, -400.0f, 500));  // clearly farthest
  lists.push_back(CentredAt(0, 0, 400.0f, 501));   // clearly nearest
  std::vector<ListPtr> first;
  SelectEffectTriangleLists(1, {}, lists, camera, first);
  ASSERT_EQ(first.size(), lists.size());
  EXPECT_EQ(first.front()->Geometry().OrderNumber(), 500);
  EXPECT_EQ(first.back()->Geometry().OrderNumber(), 501);
  // Twenty reshuffled inputs must each reproduce the first result exactly.
  for (int round = 0; round < 20; ++round) {
    std::shuffle(lists.begin(), lists.end(), rng);
    std::vector<ListPtr> again;
    SelectEffectTriangleLists(1, {}, lists, camera, again);
    ASSERT_EQ(again, first) << "round " << round;
  }
}

TEST(TriangleListProcessing, PlanarReflectionDropsListsInFrontOfTheReference) {
  const CameraPtr camera = ListCameraAt({0, 0, 1000});
  const ListPtr reference = CentredAt(0, 0, 0);
  const ListPtr front = CentredAt(0, 0, 100, 1), behind = CentredAt(0, 0, -100, 2), on = CentredAt(30, 0, 0, 3);
  std::vector<ListPtr> out;
  // In pass 3, `front`, nearer the camera than the reference plane, is dropped; `on`, in the same
  // plane at z = 0, is dropped too; only `behind` stays.
  SelectEffectTriangleLists(3, {reference}, {front, behind, on}, camera, out);
  EXPECT_EQ(out, (std::vector<ListPtr>{behind}));
  out.clear();
  // Pass 1 ignores the reference, so all three lists are kept.
  SelectEffectTriangleLists(1, {reference}, {front, behind, on}, camera, out);
  EXPECT_EQ(out.size(), 3u);
}

TEST(TriangleListProcessing, SharedGeneratorsTurnedInParallelGiveTheSequentialResult) {
  // Pieces share their generator; in a shadow pass half of them face the
  // main camera (billboarded shadows) and half the light, so the generator's
  // last frame depends on which list was turned last.
  const CameraPtr main = ListCameraAt({0, 0, 1000}), light = ListCameraAt({700, 400, 300});
  auto effect = std::make_shared<FakeEffect>();
  effect->camera = main;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> shift(-200.0f, 200.0f);
  for (int s = 0; s < 6; ++s) {
    ListSpec spec;
    spec.orientationKind = 2;
    spec.order = s;
    spec.placement = Translation(shift(rng), shift(rng), shift(rng));
    const ListPtr source = MakeList(spec);
    // Six sources times 12 lists give 72 lists. (k + s) % 2 alternates billboarding within each
    // source, so each generator is turned towards both cameras.
    for (int k = 0; k < 12; ++k) effect->own.push_back(SharingGeneratorOf(source, Properties((k + s) % 2 == 0)));
  }
  std::shuffle(effect->own.begin(), effect->own.end(), rng);

  for (int round = 0; round < 40; ++round) {
    // Each round projects in parallel, then records every output list's generator corners and
    // placed corners.
    ProjectEffectTriangleListsParallel(*effect, 0, main, light, {});
    ASSERT_EQ(effect->output.size(), effect->own.size());
    std::vector<TextureCoordGenerator::Corners> parallel;
    std::vector<std::vector<Point3>> placed;
    for (const auto& l : effect->output) {
      parallel.push_back(l->Geometry().Generator()->TransformedCorners());
      placed.push_back(l->Geometry().PlacedCorners());
    }
    // Reprojects one list at a time in output order; the recorded results must match it, list by
    // list.
    for (const auto& l : effect->output) ProjectTriangleListTask(*l, 0, main, light);
    for (size_t i = 0; i < effect->output.size(); ++i) {
      const auto& g = effect->output[i]->Geometry();
      ASSERT_TRUE(g.Generator()->TransformedCorners() == parallel[i]) << "round " << round << ", list " << i;
      ASSERT_EQ(g.PlacedCorners(), placed[i]) << "round " << round << ", list " << i;
    }
  }
}

TEST(TriangleListProcessing, EffectListsFollowTheEffectCameraWhenNoneIsGiven) {
  auto effect = std::make_shared<FakeEffect>();
  // The effect's own camera sees only the lists near x = 3000.
  effect->camera = ListCameraAt({3000, 0, 1000}, {3000, 0, 0});
  ListSpec spec;
  spec.motionBlur = true;
  spec.samples = {Translation(0, 0, 0), Translation(5, 0, 0)};
  // Centres the 100 x 50 list at (3000, 0, 0); the next placement centres the other one at the
  // origin.
  spec.placement = Translation(2950, -25, 0);
  const ListPtr seen = MakeList(spec);
  spec.placement = Translation(-50, -25, 0);
  const ListPtr unseen = MakeList(spec);
  effect->own = {unseen, seen};
  SetSentinels(effect->own);

  ListSpec parentSpec;
  // Kind 0 with the effect as material; with null cameras, the update falls back to the effect's
  // own camera, which sees only `seen`.
  parentSpec.kind = 0;
  parentSpec.material = effect;
  parentSpec.motionBlur = true;
  parentSpec.samples = spec.samples;
  const ListPtr parent = MakeList(parentSpec);

  Renderer renderer(nullptr, nullptr);
  const CameraPtr far = ListCameraAt({0, 0, 1000});
  EnableMotionBlur(renderer, {far, far});
  UpdateTriangleListTask(renderer, 1, nullptr, nullptr, *parent);
  EXPECT_EQ(effect->output, (std::vector<ListPtr>{seen}));
  EXPECT_TRUE(VerticesUpdated(seen));
  EXPECT_TRUE(Untouched(unseen));

  // With the composition's cameras the other list is selected; motion blur
  // off: the selection is turned but no vertex is placed.
  SetSentinels(effect->own);
  MotionBlurRenderer off;
  renderer.SetMotionBlurRenderer(off);
  // With cameras at the origin view, only `unseen` is selected, and with blur off its vertices
  // keep the marker.
  UpdateEffectTriangleListsParallel(*effect, 1, renderer, far, far, SamplesOf({far, far}));
  EXPECT_EQ(effect->output, (std::vector<ListPtr>{unseen}));
  EXPECT_TRUE(Untouched(unseen));

  // An effect without lists keeps its output when the tree projects it.
  auto empty = std::make_shared<FakeEffect>();
  empty->output = {seen};
  // With no own lists, the projection leaves the existing output unchanged.
  ProjectEffectTriangleListsParallel(*empty, 1, far, far, {});
  EXPECT_EQ(empty->output, (std::vector<ListPtr>{seen}));
}
