// Content sizes of layers and clips, the frames masks are read at, the mask
// quad origin, and the opposing clip plane filter.
#include <memory>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/ClipPlanes.h"
#include "modules/lumo/lumolib/materials/LayerContentSize.h"
#include "modules/lumo/lumolib/materials/MaskDataFrames.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/AssetProxy.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/MediaVideoStream.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/AssetVisualObject.h"
#include "siblings/project/sequence/TextVisualObject.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

namespace project = kavo::project;
using kavo::lumo::lib::ClipPlane;
using kavo::lumo::lib::ClipPlaneList;
using kavo::lumo::lib::MaterialKind;

// Builds a text box in frame mode whose bounds start at the origin; the tests pass fractional
// sizes so that the reported content size shows how fractions are cut off.
std::shared_ptr<project::TextBox> Box(float width, float height) {
  auto box = std::make_shared<project::TextBox>();
  box->SetMode(project::TextBoxFrame);
  box->SetBounds(0.0f, 0.0f, width, height);
  return box;
}

// Wraps a video stream of the given picture size in a new media asset; the remaining stream
// arguments are the same on every call and play no part in these tests.
std::shared_ptr<project::MediaAsset> Video(int w, int h) {
  return project::MediaAsset::Create(L"clip", std::make_shared<project::MediaVideoStream>(w, h, 100, 25.0));
}

// An asset layer takes its size from its own video stream when online, or from the proxy's video
// when offline, and reports 0 x 0 when neither has a picture. Text sizes are truncated, so 100.7 x
// 50.9 gives 100 x 50. A camera has no picture and reports 0 x 0.
TEST(LayerContentSize, EachLayerKindReportsItsOwnPictureSize) {
  project::Project p(L"Sizes");
  auto online = Video(1280, 720);
  auto offlineNoProxy = project::MediaAsset::Create(L"offline", nullptr);
  auto offlineProxy = project::MediaAsset::Create(L"offline with proxy", nullptr);
  offlineProxy->SetProxy(std::make_shared<project::AssetProxy>(Video(640, 360)));
  auto offlineAudioProxy = project::MediaAsset::Create(L"offline, proxy without video", nullptr);
  offlineAudioProxy->SetProxy(std::make_shared<project::AssetProxy>(nullptr));
  // The asset of the "not in the project" case is never added here, so it reports 0 x 0 even
  // though its own stream is 10 x 10.
  for (const auto& a : {online, offlineNoProxy, offlineProxy, offlineAudioProxy}) p.Assets().Add(a);

  auto effect3D = project::Effect3DLayer::Create(L"3D", 0, 10);
  effect3D->SetPlaneSize(800, 600);
  auto model = project::Model3DLayer::Create(L"Model", 0, 10);
  model->SetPlaneSize(300, 200);

  struct Case {
    const char* name;
    std::shared_ptr<project::AbstractLayer> layer;
    int32_t width, height;
  } cases[] = {
      {"asset online", project::AssetLayer::Create(L"a", online, 0, 10), 1280, 720},
      {"asset offline, no proxy", project::AssetLayer::Create(L"b", offlineNoProxy, 0, 10), 0, 0},
      {"asset offline, proxy with video", project::AssetLayer::Create(L"c", offlineProxy, 0, 10), 640, 360},
      {"asset offline, proxy without video", project::AssetLayer::Create(L"d", offlineAudioProxy, 0, 10), 0, 0},
      {"asset not in the project", project::AssetLayer::Create(L"e", Video(10, 10), 0, 10), 0, 0},
      {"3D effect", effect3D, 800, 600},
      {"grade", project::GradeLayer::Create(L"g", 0, 10, 320, 240), 320, 240},
      {"text truncated", project::TextLayer::Create(L"t", 0, 10, Box(100.7f, 50.9f)), 100, 50},
      {"3D model", model, 300, 200},
      {"camera", std::make_shared<project::CameraLayer>(project::NewObjectID(), L"cam", 0, 10), 0, 0},
  };
  for (const Case& c : cases) {
    // Every case expects a size of zero or more, so seeding -1 makes a call that leaves its
    // outputs untouched fail instead of passing by accident.
    int32_t w = -1, h = -1;
    kavo::lumo::lib::GetLayerContentSize(*c.layer, p, w, h);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
  }

  // Sequence objects follow the same rules; 99.5 giving 99 shows truncation rather than rounding,
  // which would give 100.
  int32_t w = -1, h = -1;
  kavo::lumo::lib::GetSequenceObjectContentSize(*project::TextVisualObject::Create(L"t", 0, 10, Box(200.9f, 99.5f)),
                                                p, w, h);
  EXPECT_EQ(w, 200);
  EXPECT_EQ(h, 99);
  // An asset visual object names its asset by ID, so the size is looked up through the project and
  // comes from the proxy's 640 x 360 video.
  kavo::lumo::lib::GetSequenceObjectContentSize(*project::AssetVisualObject::Create(L"a", offlineProxy->ID(), 0, 10),
                                                p, w, h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 360);
  // The outputs still hold 640 x 360 from the previous call, so the expected zeros show that an
  // offline asset without a proxy overwrites them.
  kavo::lumo::lib::GetSequenceObjectContentSize(
      *project::AssetVisualObject::Create(L"a", offlineNoProxy->ID(), 0, 10), p, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// When the renderer is given and motion blur is allowed, enabled and set to more than one sample,
// masks are read at no more than maxSamples frames spread over the range. Otherwise they are read
// at every frame. A range shorter than the sample count keeps every frame (10-12), and 10-30 with
// 5 samples gives steps of 5. The spread need not reach the last frame: 0-5 with 3 samples gives
// only 0 and 3. When last is before first the result is empty.
TEST(MaskDataFrames, MotionBlurSamplesSpreadTheFramesMasksAreReadAt) {
  auto renderer = kavo::lumo::CreateLumoRenderer();
  renderer->MotionBlur()->enabled = true;
  renderer->MotionBlur()->maxSamples = 5;
  struct Case {
    const char* name;
    bool rendererGiven, allowed, enabled;
    int samples, first, last;
    std::vector<int32_t> frames;
  } cases[] = {
      {"5 samples over 10-12", true, true, true, 5, 10, 12, {10, 11, 12}},
      {"5 samples over 10-30", true, true, true, 5, 10, 30, {10, 15, 20, 25, 30}},
      {"3 samples over 0-5", true, true, true, 3, 0, 5, {0, 3}},
      {"not allowed", true, false, true, 5, 10, 14, {10, 11, 12, 13, 14}},
      {"not enabled", true, true, false, 5, 10, 12, {10, 11, 12}},
      {"one sample", true, true, true, 1, 10, 12, {10, 11, 12}},
      {"no renderer", false, true, true, 5, 10, 12, {10, 11, 12}},
      {"single frame", true, true, true, 5, 7, 7, {7}},
      {"empty range", true, true, true, 5, 8, 7, {}},
  };
  // Each case sets all three renderer values itself, so the result does not depend on the order of
  // the cases.
  for (const Case& c : cases) {
    renderer->Settings().motionBlurAllowed = c.allowed;
    renderer->MotionBlur()->enabled = c.enabled;
    renderer->MotionBlur()->maxSamples = c.samples;
    EXPECT_EQ(kavo::lumo::lib::MaskSampleFrames(c.rendererGiven ? renderer.get() : nullptr, c.first, c.last),
              c.frames)
        << c.name;
  }
}

// With no masks, a null output list is accepted. With masks it throws invalid_argument, checked
// below.
TEST(MaskDataFrames, OneRecordSetPerSampleFrameThenTheGeometry) {
  std::vector<std::shared_ptr<project::Mask>> none;
  EXPECT_NO_THROW(kavo::lumo::lib::BuildMaskDataForFrames(none, 100, 50, nullptr, 0, 10, nullptr));
  auto empty = kavo::lumo::lib::CreateMaskDataList();
  // Arguments are the layer size (100 x 50), the renderer and the frame range.
  kavo::lumo::lib::BuildMaskDataForFrames(none, 100, 50, nullptr, 0, 10, empty.get());
  EXPECT_TRUE(empty->frames.empty());
  EXPECT_TRUE(empty->built);  // the geometry step runs all the same

  // Both masks share this one triangular path object.
  auto path = std::make_shared<project::MotionPath>();
  for (const auto& p : {project::Point2D{-10, -10}, project::Point2D{10, -10}, project::Point2D{0, 10}})
    path->AddPoint(std::make_shared<project::PathPoint>(p));
  std::vector<std::shared_ptr<project::Mask>> masks = {std::make_shared<project::Mask>(path),
                                                       std::make_shared<project::Mask>(path)};
  EXPECT_THROW(kavo::lumo::lib::BuildMaskDataForFrames(masks, 100, 50, nullptr, 0, 10, nullptr),
               std::invalid_argument);
  auto renderer = kavo::lumo::CreateLumoRenderer();
  renderer->Settings().motionBlurAllowed = true;
  renderer->MotionBlur()->enabled = true;
  renderer->MotionBlur()->maxSamples = 5;
  auto list = kavo::lumo::lib::CreateMaskDataList();
  // Blur is on with 5 samples over 10-30, so five frames are read, each with one record per mask.
  kavo::lumo::lib::BuildMaskDataForFrames(masks, 100, 50, renderer.get(), 10, 30, list.get());
  ASSERT_EQ(list->frames.size(), 5u);  // 10, 15, 20, 25, 30
  for (const auto& set : list->frames) {
    ASSERT_EQ(set.size(), 2u);
    // The layer is 100 x 50, so half of it is 50 x 25: -10 + 50 = 40 and -10 + 25 = 15.
    EXPECT_EQ(set[0]->path->curves[0]->p0, (project::Point2D{40, 15}));  // shifted by half the layer
  }
  // Nothing moves: one entry per mask.
  EXPECT_TRUE(list->built);
  EXPECT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(list->maxUniqueShapes, 1u);
  // Each row belongs to one mask and maps all five sample frames to that mask's single entry. The
  // two masks are identical, so there is only one unique shape.
  EXPECT_EQ(list->maskEntryIndices, (std::vector<std::vector<size_t>>{{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}}));
}

// The material is 200 x 100. A text box is centred at (-100, -50) whether or not its effects are
// sized. A solid moves only by the growth on its origin sides, (-10, -7), and only once the sizes
// are computed. Grade and 3D model materials stay at 0 even with growth.
TEST(MaskQuads, TheOriginFollowsTheGrowthAtTheOriginSidesAndCentresTextBoxes) {
  auto renderer = kavo::lumo::CreateLumoRenderer();
  auto grow = std::make_shared<pendrel::test::GrowthPlugin>();
  grow->SetGrowth(10, 20, 5, 7);
  struct Case {
    const char* name;
    int32_t kind;
    bool effects;
    bool sizes;  // the effect sizes were computed
    float dx, dy;
  } cases[] = {
      {"text box without effects", MaterialKind::MaterialKind_TextBox, false, true, -100.0f, -50.0f},
      {"text box before sizes", MaterialKind::MaterialKind_TextBox, false, false, -100.0f, -50.0f},
      // Grown to 230 x 112: -10 - 115, -7 - 56.
      {"text box grown", MaterialKind::MaterialKind_TextBox, true, true, -125.0f, -63.0f},
      {"solid grown", MaterialKind::MaterialKind_Solid, true, true, -10.0f, -7.0f},
      {"solid before sizes", MaterialKind::MaterialKind_Solid, true, false, 0.0f, 0.0f},
      {"grade", MaterialKind::MaterialKind_Grade, true, true, 0.0f, 0.0f},
      {"3D model", MaterialKind::MaterialKind_Model3D, true, true, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    kavo::lumo::lib::MaterialEffectList effects;
    if (c.effects) effects.push_back(pendrel::test::MakeEffect(grow));
    pendrel::test::TestMaterial material(c.kind, 200, 100, 1.0f, 0, 0, effects);
    if (c.sizes) material.UpdateEffectChainSizes(*renderer, kavo::lumo::lib::Matrix4());
    // Seeded with 1 so that the expected zeros prove MaskQuadOrigin writes both outputs.
    float dx = 1, dy = 1;
    material.MaskQuadOrigin(dx, dy);
    EXPECT_FLOAT_EQ(dx, c.dx) << c.name;
    EXPECT_FLOAT_EQ(dy, c.dy) << c.name;
    // Without masks there is nothing to place.
    EXPECT_NO_THROW(material.UpdateMaskQuads({kavo::lumo::lib::Matrix4()}));
    EXPECT_NO_THROW(material.TransformMasks(640, 360, kavo::lumo::lib::Matrix4()));
    // Null canvases are passed because with no masks nothing is drawn.
    EXPECT_NO_THROW(material.RenderMasksAtOriginalSize(nullptr, nullptr, 1.0f, *renderer, true));
  }
}

// Builds a plane from a normal and a point on it.
std::shared_ptr<ClipPlane> Plane(float nx, float ny, float nz, float px, float py, float pz) {
  auto plane = std::make_shared<ClipPlane>();
  plane->normal[0] = nx;
  plane->normal[1] = ny;
  plane->normal[2] = nz;
  plane->point[0] = px;
  plane->point[1] = py;
  plane->point[2] = pz;
  return plane;
}

// Both planes of a pair are removed when they pass through the same point with opposite normals,
// compared with a tolerance. Planes with the same normal, or opposite normals through different
// points, are kept. A third plane equal to an already paired one goes too. Survivors keep their
// order, as "a pair among others" shows.
TEST(ClipPlanes, PairsThroughOnePointWithOppositeNormalsAreBothRemoved) {
  auto a = Plane(1, 0, 0, 5, 5, 5);
  auto b = Plane(-1, 0, 0, 5, 5, 5);
  auto sameAsA = Plane(1, 0, 0, 5, 5, 5);
  auto otherPoint = Plane(-1, 0, 0, 5, 5, 6);
  auto almost = Plane(-1.0000001f, 0, 0, 5.0000001f, 5, 5);
  auto lone = Plane(0, 1, 0, 0, 0, 0);
  struct Case {
    const char* name;
    ClipPlaneList in, out;
  } cases[] = {
      {"a pair", {a, b}, {}},
      {"a pair among others", {lone, a, otherPoint, b}, {lone, otherPoint}},
      // The third plane equals the first and is opposed by the second.
      {"a third like the first", {a, b, sameAsA}, {}},
      {"the same normal twice", {a, sameAsA}, {a, sameAsA}},
      {"fuzzy equal", {a, almost}, {}},
      {"another point", {a, otherPoint}, {a, otherPoint}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    // RemoveOpposingPlanes edits the list in place, so it works on a copy. The lists hold
    // shared_ptrs, so EXPECT_EQ compares pointers and the expected list must name the same plane
    // objects.
    ClipPlaneList planes = c.in;
    kavo::lumo::lib::RemoveOpposingPlanes(planes);
    EXPECT_EQ(planes, c.out) << c.name;
  }
}

}  // namespace
