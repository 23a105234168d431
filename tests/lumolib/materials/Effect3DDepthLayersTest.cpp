// Ranges that mix polygon lists with model lists over a box standing on a
// slab: polygons hidden behind the models and shown in front, read back;
// the draws each kind of range makes; the planar pass that leaves the
// receiver's own model out; the model quad at quality 3; and the lists,
// groups and child entries put back when a draw throws.
#include <GL/glew.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/depth/DepthMapCache.h"
#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/ClipPlanes.h"
#include "modules/lumo/lumolib/materials/Effect3DDepthLayers.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;
using pendrel::test::RGBA8;

// The model material, noting what its render saw.
class DepthLayerModelMaterial : public lumo::Model3DLayerMaterial {
 public:
  using Model3DLayerMaterial::Model3DLayerMaterial;
  // Counts the render and snapshots the merged state before any throw, so the tests can check what
  // the render received even when it fails; the base render then runs only when no throw is asked
  // for.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>& destination,
                        const std::shared_ptr<lumo::TriangleList>& firstList,
                        const std::shared_ptr<lumo::Camera>& camera,
                        lumo::Renderer& renderer, int32_t quality, float pixelAspect, const lumo::LightDataMap& lights,
                        lumo::RenderLookupTables& lookup) override {
    ++renders;
    // OwnGroups() is read during the render, so the count includes any groups merged in from other
    // models of the range, not just this material's own.
    groupsSeen = OwnGroups().size();
    // Copies the list's child entries as they stand during the render; the tests compare this
    // against what is put back on the list afterwards.
    childEntriesSeen = firstList->ChildEntries();
    callerDataSeen = firstList->CallerData();
    // Thrown before the base render, so a failing render draws nothing but still counts in
    // renders.
    if (throwInRender) throw std::runtime_error("model render failed");
    return Model3DLayerMaterial::RenderContent(destination, firstList, camera, renderer, quality, pixelAspect, lights,
                                               lookup);
  }
  // Number of RenderContent calls; each test builds a fresh scene, so it starts at zero for each
  // row.
  int renders = 0;
  size_t groupsSeen = 0;
  std::vector<std::shared_ptr<lumo::ClipPlane>> childEntriesSeen;
  // Holds the caller data of the first list during the render, which the last test expects to
  // carry the depth layer's ID bytes.
  lumo::TriangleListCallerData callerDataSeen{};
  bool throwInRender = false;
};

// One composition draw as seen by the polygon material, filled in before the draw may throw.
struct DepthLayerPolygonDraw {
  bool withDepthTest = false;
  // Zero when the draw has no depth test, otherwise the test's GL comparison such as GL_GREATER or
  // GL_LEQUAL.
  uint32_t depthFunction = 0;
  bool withDepthSource = false;
  bool withDepthMap = false;
  // True only when the draw targets the scene's destination canvas itself; a lens pass draws into
  // a scratch canvas instead, which gives false.
  bool intoDestination = false;
};

// A polygon layer's material: its picture is its kept canvas (a solid
// colour); it notes every composition draw and may throw from one.
class DepthLayerPolygonMaterial : public pendrel::test::layerdraw::BlendMaterial {
 public:
  // With record set, draws are only noted and nothing reaches the canvas; with it clear, the
  // inherited draw paints the kept solid canvas so its colour can be read back.
  DepthLayerPolygonMaterial(bool record, RGBA8 colour) : BlendMaterial(8, kPassSide, kPassSide, 0), record_(record) {
    SetKeptCanvas(pendrel::test::layerdraw::CanvasOf(
        pendrel::test::layerdraw::TextureOf(std::vector<RGBA8>(kPassSide * kPassSide, colour), kPassSide, kPassSide),
        kPassSide, kPassSide));
  }
  // Called once per depth function for all polygon lists in the range; the tests count these calls
  // to see how many passes a range makes.
  void DrawIntoComposition(const std::shared_ptr<lumo::Canvas>& destination,
                           const std::shared_ptr<lumo::DepthMap>& depthMap, int32_t groupIndex,
                           const lumo::TriangleListVector& lists, int32_t first, int32_t last,
                           const std::shared_ptr<lumo::Camera>& camera,
                           const std::shared_ptr<lumo::Camera>& sceneCamera,
                           lumo::Renderer& renderer, int32_t quality, float pixelAspect,
                           const lumo::LayerGroupRecords& groupRecords, lumo::RenderLookupTables& lookup,
                           const RenderBufferPtr& renderBuffer, const std::shared_ptr<lumo::DepthTest>& depthTest,
                           bool keepOverride) override {
    DepthLayerPolygonDraw draw;
    draw.withDepthTest = depthTest != nullptr;
    draw.depthFunction = depthTest ? depthTest->DepthFunction() : 0;
    draw.withDepthSource = depthTest && depthTest->DepthSource();
    draw.withDepthMap = depthMap != nullptr;
    // Pointer identity, not content: a destination that was never set stays null and so never
    // matches a real canvas.
    draw.intoDestination = destination == expectedDestination;
    draws.push_back(draw);
    // throwAtDraw counts from 1, so 1 fails the first draw and 2 the second; 0 never matches
    // because the draw is pushed before the check, and the failing draw stays in draws.
    if (throwAtDraw == static_cast<int>(draws.size())) throw std::runtime_error("polygon draw failed");
    // Record mode skips the real draw entirely, so those tests check only the noted draw
    // parameters, never pixels.
    if (!record_)
      AbstractMaterial::DrawIntoComposition(destination, depthMap, groupIndex, lists, first, last, camera,
                                            sceneCamera, renderer, quality, pixelAspect, groupRecords, lookup,
                                            renderBuffer, depthTest, keepOverride);
  }
  std::vector<DepthLayerPolygonDraw> draws;
  int throwAtDraw = 0;
  std::shared_ptr<lumo::Canvas> expectedDestination;

 private:
  bool record_;
};

// Only the x components are set, leaving the rest as ClipPlane default-constructs them; (1,3) and
// (-1,3) share a point with opposite normals, which the last test uses as a cancelling pair.
std::shared_ptr<lumo::ClipPlane> DepthLayerPlaneAt(float nx, float x) {
  auto plane = std::make_shared<lumo::ClipPlane>();
  plane->normal[0] = nx;
  plane->point[0] = x;
  return plane;
}

// A fresh box-on-slab scene with one model, a transparent destination canvas and empty lookup
// tables; each test row builds its own so no state leaks between rows.
struct DepthLayerScene {
  BoxOnSlab box{1000, false};
  std::shared_ptr<DepthLayerModelMaterial> model;
  std::shared_ptr<lumo::TriangleList> modelList;
  // A fresh DepthMapCache per scene; tests register stored depth layers in it with GetOrCreateItem
  // before drawing.
  lumo::RenderLookupTables lookup{{}, nullptr, nullptr, std::make_shared<lumo::DepthMapCache>()};
  lumo::LayerGroupRecords records{lumo::LightDataMap()};
  std::shared_ptr<lumo::Canvas> destination;
  std::shared_ptr<zytl::gl::ZyTexture> destinationTexture;

  // The model comes before its list because the list names the model as owner; binding the box's
  // surface last leaves it current for the draws.
  DepthLayerScene() {
    model = MakeModel(box.groups);
    modelList = ModelList(model, L"box");
    destinationTexture = pendrel::test::layerdraw::TextureOf(
        std::vector<RGBA8>(kPassSide * kPassSide, RGBA8{0, 0, 0, 0}), kPassSide, kPassSide);
    destination = pendrel::test::layerdraw::CanvasOf(destinationTexture, kPassSide, kPassSide);
    box.Surface().Bind();
  }

  std::shared_ptr<DepthLayerModelMaterial> MakeModel(std::vector<std::shared_ptr<lumo::Model3DRenderGroup>> groups) const {
    // The layer's plane size is set before the material is built from that layer.
    box.scene.layer->SetPlaneSize(kPassSide, kPassSide);
    return std::make_shared<DepthLayerModelMaterial>(box.scene.composition, box.scene.layer, std::move(groups), nullptr,
                                               box.scene.project, lumo::MaterialBaseArguments{});
  }

  std::shared_ptr<lumo::TriangleList> ModelList(const std::shared_ptr<lumo::AbstractMaterial>& owner,
                                                const std::wstring& second) const {
    // A Model3D-typed list owned by the given material, carrying the layer's ID, the prefix
    // L"Models" and the given second name; the tests use that name only to tell lists apart.
    return lumo::CreatePolygonTriangleList(nullptr, 1, 7, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(),
                                           lumo::Matrix4(), {lumo::Matrix4()}, 0.0f, lumo::TextureEnvMode::Create(0),
                                           lumo::TriangleListCallerData{}, owner, box.scene.layer->ID(), L"Models",
                                           second, box.material, lumo::TriangleListType_Model3D, {}, zytl::ZyID(), 1,
                                           0, 0, 0, nullptr);
  }

  // A polygon facing the camera over x0..x1, y -4..4 at depth z.
  static std::shared_ptr<lumo::TriangleList> Polygon(const std::shared_ptr<lumo::AbstractMaterial>& material, float x0,
                                                     float x1, float z) {
    pendrel::test::PolygonArgs args;
    // The width is the span truncated to an integer: x0 -20 and x1 20 give 40, the whole 16-wide
    // box and beyond.
    args.width = static_cast<int32_t>(x1 - x0);
    args.height = 8;
    args.motionBlur = false;
    args.material = material;
    args.mode = lumo::TextureEnvMode::Create(0);
    // The polygon's corner is moved to (x0, -4, z), so with height 8 it covers y -4..4.
    args.placement = pendrel::test::Translation(x0, -4.0f, z);
    return pendrel::test::MakePolygonList(args);
  }

  void Draw(const lumo::TriangleListVector& lists, int32_t quality = 2,
            const std::shared_ptr<lumo::Camera>& camera = nullptr, const std::wstring& prefix = L"",
            const std::shared_ptr<kavo::project::Effect3DLayer>& effect = nullptr) {
    // Without a camera argument the box's own camera is used for both the view and the scene
    // camera.
    const auto& cam = camera ? camera : box.camera;
    // The range {0, size-1} covers every list passed, and the same camera serves as both view and
    // scene camera.
    lumo::RenderEffect3DDepthLayers(destination, 0, lists, {0, static_cast<int32_t>(lists.size()) - 1}, cam, cam,
                                    *box.renderer, quality, 1.0f, records, lookup, nullptr, false, prefix, effect);
  }
  std::vector<RGBA8> Result() const {
    // Reads the destination texture back from GL, so the result reflects what the draws actually
    // wrote.
    return pendrel::test::ReadTextureRGBA8(destinationTexture->name, kPassSide, kPassSide);
  }
};

// Loose thresholds so blending and filtering still count: strong, opaque red with little green or
// blue.
bool DepthLayerIsRed(const RGBA8& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60 && p[3] > 200; }
bool DepthLayerIsModelGrey(const RGBA8& p) {
  // Grey means opaque with channels within 16 of each other and red above 20, which rules out
  // black and the red polygon.
  return p[3] > 200 && std::abs(int(p[0]) - int(p[1])) < 16 && std::abs(int(p[1]) - int(p[2])) < 16 && p[0] > 20;
}

// The box spans x and y -8..8 and z -6..10; the slab behind it z -10..-6.
// Pixel 32 looks at the box's middle, pixel 12 at the slab beside it.
TEST(Effect3DDepthLayers, APolygonIsHiddenBehindTheModelAndShownInFrontOfIt) {
  // Box front face is at z 10 and the slab spans z -10..-6: z 14 is in front of both, z 4 is
  // inside the box yet ahead of the slab, z -14 is behind everything.
  struct Row {
    const char* name;
    float z;
    bool shownOverBox;
    bool shownOverSlab;
  } rows[] = {
      {"in front of the box", 14.0f, true, true},
      {"inside the box, in front of the slab", 4.0f, false, true},
      {"behind the slab", -14.0f, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DepthLayerScene s;
    // Record off, so the polygon really paints red and the depth result is visible in pixels.
    auto red = std::make_shared<DepthLayerPolygonMaterial>(false, RGBA8{255, 0, 0, 255});
    s.Draw({s.modelList, DepthLayerScene::Polygon(red, -20.0f, 20.0f, row.z)});
    const auto pixels = s.Result();
    EXPECT_EQ(DepthLayerIsRed(PixelAt(pixels, 32, 32)), row.shownOverBox) << PixelAt(pixels, 32, 32)[0];
    EXPECT_EQ(DepthLayerIsRed(PixelAt(pixels, 12, 32)), row.shownOverSlab) << PixelAt(pixels, 12, 32)[0];
    // Where the polygon is hidden behind the box, the box must show there, not an empty hole.
    if (!row.shownOverBox) {
      EXPECT_TRUE(DepthLayerIsModelGrey(PixelAt(pixels, 32, 32)));
    }
    // Row 50 lies outside the polygon's y -4..4 band, so the box shows there in every row.
    EXPECT_TRUE(DepthLayerIsModelGrey(PixelAt(pixels, 32, 50))) << "the box beside the polygon";
    // The corner pixel lies beyond the slab and is expected to stay fully transparent.
    EXPECT_EQ(PixelAt(pixels, 2, 2)[3], 0) << "nothing beyond the slab";
    // Checks the pass leaves the surface's framebuffer at rest after each row's draw.
    ExpectPassResting(s.box.Surface().FrameBuffer()->Name(), "after the draw");
  }
}

// The draws each range makes: polygons alone are drawn once without a test,
// also when the effect's depth layer has no map; a stored depth layer or a
// model in the range tests them behind (GL_GREATER) and in front
// (GL_LEQUAL); a lens camera sends them through the group's lens pass.
TEST(Effect3DDepthLayers, TheDrawsOfEachKindOfRange) {
  // None passes no effect; Missing gives the effect a depth layer ID that no cache entry has;
  // Stored also registers a list under that ID.
  enum DepthLayer { None, Missing, Stored };
  struct Row {
    const char* name;
    bool withModel;
    DepthLayer depthLayer;
    bool lens;
    std::vector<uint32_t> functions;  // 0: no depth test
    bool firstHasSource;
  } rows[] = {
      {"polygons only", false, None, false, {0}, false},
      {"depth layer without a map", false, Missing, false, {0}, false},
      {"stored depth layer", false, Stored, false, {GL_GREATER, GL_LEQUAL}, true},
      {"model and polygons", true, None, false, {GL_GREATER, GL_LEQUAL}, false},
      {"model, polygons and a stored depth layer", true, Stored, false, {GL_GREATER, GL_LEQUAL}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DepthLayerScene s;
    auto polygons = std::make_shared<DepthLayerPolygonMaterial>(true, RGBA8{255, 0, 0, 255});
    polygons->expectedDestination = s.destination;
    auto effect = kavo::project::Effect3DLayer::Create(L"Shapes", 0, 100);
    const std::wstring prefix = L"Depth";
    if (row.depthLayer != None) {
      const zytl::ZyID id = kavo::project::NewObjectID();
      effect->SetDepthLayerID(id);
      if (row.depthLayer == Stored) {
        // Built with the same prefix that Draw receives and the effect's depth layer ID, and
        // registered in the scene's depth map cache.
        auto stored = lumo::CreatePolygonTriangleList(
            nullptr, 1, 7, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
            lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, nullptr, id, prefix, L"stored", nullptr,
            lumo::TriangleListType_3D, {}, zytl::ZyID(), 0, 0, 0, 0, nullptr);
        s.lookup.depthMaps->GetOrCreateItem(stored);
      }
    }
    lumo::TriangleListVector lists;
    if (row.withModel) lists.push_back(s.modelList);
    // Both polygon lists share one material; "polygons only" expects a single draw, so the lists
    // of a range are drawn together rather than once per list.
    lists.push_back(DepthLayerScene::Polygon(polygons, -20.0f, 20.0f, 14.0f));
    lists.push_back(DepthLayerScene::Polygon(polygons, -20.0f, 20.0f, 4.0f));
    // The effect is handed over only for Missing and Stored rows.
    s.Draw(lists, 2, nullptr, prefix, row.depthLayer == None ? nullptr : effect);
    ASSERT_EQ(polygons->draws.size(), row.functions.size());
    for (size_t i = 0; i < row.functions.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(polygons->draws[i].withDepthTest, row.functions[i] != 0);
      EXPECT_EQ(polygons->draws[i].depthFunction, row.functions[i]);
      // Only the first (GL_GREATER) draw carries a depth source, and only when a depth layer is
      // stored.
      EXPECT_EQ(polygons->draws[i].withDepthSource, i == 0 && row.firstHasSource);
      EXPECT_FALSE(polygons->draws[i].withDepthMap);
      EXPECT_TRUE(polygons->draws[i].intoDestination);
    }
    // The model renders once exactly when a model list is in the range.
    EXPECT_EQ(s.model->renders, row.withModel ? 1 : 0);
  }
}

TEST(Effect3DDepthLayers, WithALensCameraThePolygonsGoThroughTheGroupLensPass) {
  DepthLayerScene s;
  // The renderer's depth-of-field setting and a camera with depth of field are both set up before
  // drawing.
  s.box.renderer->Settings().depthOfField = true;
  auto lensCamera = std::make_shared<lumo::Camera>(kPassSide, kPassSide, 1.0f, s.box.camera->Frustum());
  lensCamera->SetLens(true, 50.0f, 2.0f, 1000.0f, 1.0f, 1.0f);
  // Guards the precondition: with no depth of field the lens path would not be taken.
  ASSERT_TRUE(lensCamera->HasDepthOfField());
  auto polygons = std::make_shared<DepthLayerPolygonMaterial>(true, RGBA8{255, 0, 0, 255});
  polygons->expectedDestination = s.destination;
  s.Draw({s.modelList, DepthLayerScene::Polygon(polygons, -20.0f, 20.0f, 14.0f)}, 2, lensCamera);
  // The model in the range gives two draws, behind and in front, as in the non-lens rows.
  ASSERT_EQ(polygons->draws.size(), 2u);
  for (const DepthLayerPolygonDraw& draw : polygons->draws) {
    EXPECT_TRUE(draw.withDepthMap) << "with the depth map of the scope";
    EXPECT_FALSE(draw.intoDestination) << "into the lens pass's scratch canvas";
  }
  // Every scratch canvas taken for the lens pass is expected to be handed back once the draw ends.
  EXPECT_TRUE(s.box.renderer->ScratchCanvases().canvases.empty());
  EXPECT_TRUE(DepthLayerIsModelGrey(PixelAt(s.Result(), 32, 50)));
}

// In a planar reflection the receiver's own model stays out of the model
// render; in a normal pass every model of the range joins it. The model's
// groups are its own again afterwards.
TEST(Effect3DDepthLayers, APlanarPassLeavesTheReceiversOwnModelOut) {
  struct Row {
    const char* name;
    int32_t pass;
    bool mirrorsSecond;
    bool secondJoins;
  } rows[] = {
      {"normal pass", lumo::RenderPass_Normal, false, true},
      {"planar pass, the second model receives", lumo::RenderPass_PlanarReflection, true, false},
      {"planar pass, another receiver", lumo::RenderPass_PlanarReflection, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DepthLayerScene s;
    // A second model from the box's groups moved 20 in y, so its groups differ from the first
    // model's.
    auto second = s.MakeModel(s.box.Prepare(s.box.scene.layer, PassTranslation(0, 20, 0)));
    auto secondList = s.ModelList(second, L"receiver");
    // The group count before drawing, to check the merge during the render and its undoing after.
    const size_t own = s.model->OwnGroups().size();
    s.box.renderer->Settings().SetRenderPass(row.pass);
    if (row.pass != lumo::RenderPass_Normal)
      s.box.renderer->ReferenceLists() = {row.mirrorsSecond ? secondList : s.ModelList(s.MakeModel({}), L"elsewhere")};
    s.Draw({s.modelList, secondList});
    ASSERT_EQ(s.model->renders, 1);
    // In a normal pass the render sees own plus the second's groups; leaving the receiver out
    // gives own alone.
    EXPECT_EQ(s.model->groupsSeen, own + (row.secondJoins ? second->OwnGroups().size() : 0));
    EXPECT_EQ(s.model->OwnGroups().size(), own);
    EXPECT_EQ(second->renders, 0) << "drawn within the first model's render";
    // Puts the renderer's reference lists and render pass back to normal.
    s.box.renderer->ReferenceLists().clear();
    s.box.renderer->Settings().SetRenderPass(lumo::RenderPass_Normal);
  }
}

// In a reflection of the model itself its list leaves the model render but
// still gives the depth the polygons are tested against; its groups are its
// own again afterwards.
TEST(Effect3DDepthLayers, InAReflectionOfTheModelThePolygonsAreTestedAgainstIt) {
  for (const int32_t pass : {lumo::RenderPass_CubeFace, lumo::RenderPass_PlanarReflection}) {
    SCOPED_TRACE(pass);
    DepthLayerScene s;
    auto second = s.MakeModel(s.box.Prepare(s.box.scene.layer, PassTranslation(0, 20, 0)));
    auto secondList = s.ModelList(second, L"second");
    const size_t own = s.model->OwnGroups().size();
    s.box.renderer->Settings().SetRenderPass(pass);
    // Both range models are receivers here, so neither joins a model render, yet the first's list
    // still supplies depth.
    s.box.renderer->ReferenceLists() = {s.modelList, secondList};
    auto polygons = std::make_shared<DepthLayerPolygonMaterial>(true, RGBA8{255, 0, 0, 255});
    polygons->expectedDestination = s.destination;
    s.Draw({s.modelList, DepthLayerScene::Polygon(polygons, -20.0f, 20.0f, 14.0f)});
    EXPECT_EQ(s.model->renders, 0) << "not drawn into its own reflection";
    ASSERT_EQ(polygons->draws.size(), 2u);
    // Even without a model render the polygons get both the behind and the in-front test.
    EXPECT_EQ(polygons->draws[0].depthFunction, static_cast<uint32_t>(GL_GREATER));
    EXPECT_EQ(polygons->draws[1].depthFunction, static_cast<uint32_t>(GL_LEQUAL));
    EXPECT_EQ(s.model->OwnGroups().size(), own);
    ExpectPassResting(s.box.Surface().FrameBuffer()->Name(), "after the reflection draw");

    // Nothing but the receiver's own model: nothing drawn.
    polygons->draws.clear();
    // A range holding only the receiver's own model draws nothing at all.
    s.Draw({s.modelList});
    EXPECT_EQ(s.model->renders, 0);
    EXPECT_TRUE(polygons->draws.empty());
  }
}

// The model quad of a quality-3 draw blends at quality 2, without a
// multisample buffer: it equals the quality-2 picture inside the model.
TEST(Effect3DDepthLayers, AtQualityThreeTheModelQuadBlendsAtQualityTwo) {
  // Indexed by quality minus 2: slot 0 holds quality 2, slot 1 quality 3.
  std::vector<RGBA8> pictures[2];
  for (int32_t quality : {2, 3}) {
    DepthLayerScene s;
    s.Draw({s.modelList}, quality);
    pictures[quality - 2] = s.Result();
  }
  // A 3x3 grid of points inside the box, each allowed to differ by up to 3 per channel.
  for (int y : {20, 32, 44})
    for (int x : {16, 32, 48})
      EXPECT_TRUE(pendrel::test::layerdraw::NearPixel(PixelAt(pictures[1], x, y), PixelAt(pictures[0], x, y), 3))
          << x << "," << y;
}

// Whichever draw throws, the first model's groups, the gathered list's
// child entries and its identifier option are as they were before.
TEST(Effect3DDepthLayers, AfterADrawThrowsTheMergedListsAndChildEntriesAreAsBefore) {
  // Which draw fails: the model render, the first (behind) polygon draw, the second (in front), or
  // none.
  enum Thrower { ModelRender, PolygonsBehind, PolygonsInFront, Nothing };
  for (Thrower thrower : {ModelRender, PolygonsBehind, PolygonsInFront, Nothing}) {
    SCOPED_TRACE(static_cast<int>(thrower));
    DepthLayerScene s;
    auto second = s.MakeModel(s.box.Prepare(s.box.scene.layer, PassTranslation(0, 20, 0)));
    auto secondList = s.ModelList(second, L"second");
    // The second model brings a plane that cancels the first's and one
    // of its own.
    const auto kept = DepthLayerPlaneAt(1.0f, 3.0f);
    const auto opposing = DepthLayerPlaneAt(-1.0f, 3.0f);
    const auto brought = DepthLayerPlaneAt(1.0f, 7.0f);
    s.modelList->ChildEntries() = {kept};
    secondList->ChildEntries() = {opposing, brought};
    lumo::TriangleListCallerData before{};
    // A marker byte so the restored caller data can be told from a zeroed one.
    before[0] = 42;
    s.modelList->SetCallerData(before);
    // A stored depth layer whose owner's ID the model render sees.
    auto effect = kavo::project::Effect3DLayer::Create(L"Shapes", 0, 100);
    const zytl::ZyID id = kavo::project::NewObjectID();
    effect->SetDepthLayerID(id);
    auto stored = lumo::CreatePolygonTriangleList(
        nullptr, 1, 7, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
        lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, nullptr, id, L"Depth", L"stored", nullptr,
        lumo::TriangleListType_3D, {}, zytl::ZyID(), 0, 0, 0, 0, nullptr);
    s.lookup.depthMaps->GetOrCreateItem(stored);

    auto polygons = std::make_shared<DepthLayerPolygonMaterial>(true, RGBA8{255, 0, 0, 255});
    // throwAtDraw 1 fails the GL_GREATER draw and 2 the GL_LEQUAL draw that follows it.
    s.model->throwInRender = thrower == ModelRender;
    if (thrower == PolygonsBehind) polygons->throwAtDraw = 1;
    if (thrower == PolygonsInFront) polygons->throwAtDraw = 2;
    const size_t own = s.model->OwnGroups().size();
    const lumo::TriangleListVector lists = {s.modelList, secondList,
                                            DepthLayerScene::Polygon(polygons, -20.0f, 20.0f, 14.0f)};
    if (thrower == Nothing) {
      s.Draw(lists, 2, nullptr, L"Depth", effect);
    } else {
      EXPECT_THROW(s.Draw(lists, 2, nullptr, L"Depth", effect), std::runtime_error);
    }
    // The model renders once whichever draw fails, so its render happens before the polygon draws.
    ASSERT_EQ(s.model->renders, 1);
    EXPECT_EQ(s.model->groupsSeen, own + second->OwnGroups().size()) << "merged for the render";
    EXPECT_EQ(s.model->childEntriesSeen, (std::vector<std::shared_ptr<lumo::ClipPlane>>{brought}))
        << "appended, the opposing pair taken out";
    lumo::TriangleListCallerData idBytes{};
    // The ID's bytes are copied into the start of the caller data and the rest stays zero.
    std::memcpy(idBytes.data(), &id, sizeof id);
    EXPECT_EQ(s.model->callerDataSeen, idBytes) << "the depth layer's ID while the model renders";

    // Groups, child entries and caller data are expected back as they were before the draw,
    // whether it threw or not.
    EXPECT_EQ(s.model->OwnGroups().size(), own);
    EXPECT_EQ(s.modelList->ChildEntries(), (std::vector<std::shared_ptr<lumo::ClipPlane>>{kept}));
    EXPECT_EQ(secondList->ChildEntries().size(), 2u);
    EXPECT_EQ(s.modelList->CallerData(), before);
    // Drains GL errors left by an interrupted draw so they do not carry into the next iteration.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
}

}  // namespace
