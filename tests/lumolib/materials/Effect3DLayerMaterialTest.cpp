// The effect layer's material: its sequence draw (batches by material and
// flush interval, one model draw through the first model material, layer
// pictures only when the material changes), the content render's early
// ways out with the motion-blur samples put back, the depth range, and the
// outline clip of a layer without 3D content.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <array>
#include <cmath>

#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/ClipWindow.h"
#include "modules/lumo/lumolib/renderer/Fog.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/Effect3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialBaseArguments.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/Unrolled3DModelParticleCompositor.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"
#include "siblings/project/layers/Effect3DLayer.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"
#include "tests/lumolib/support/GLState.h"

namespace {

using namespace pendrel::test::modelpass;

// A picture material that only counts the pictures asked of it.
class EffectSceneCountingMaterial : public pendrel::test::TestMaterial {
 public:
  EffectSceneCountingMaterial() : TestMaterial(lumo::MaterialKind_Image, kPassSide, kPassSide) {}
  // Every argument is ignored and the call only raises the count, so a test can set the number of
  // rendered pictures against the number of material changes in a sequence.
  int32_t RenderLayerTexture(const std::shared_ptr<lumo::Canvas>&, int32_t, const lumo::TriangleListVector&, int32_t,
                             int32_t, const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t, int32_t,
                             int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                             int32_t) override {
    ++pictures;
    return 0;
  }
  // Starts at zero for each material, so two materials in one sequence are counted apart.
  int pictures = 0;
};

// The pass's target: the surface, bound again when the state opens.
class EffectSceneDrawState : public lumo::ShadowDrawState {
 public:
  // The state keeps a reference, so the surface must outlive it; in these tests the rig's box owns
  // both.
  explicit EffectSceneDrawState(lumo::CanvasSurface& surface) : ShadowDrawState(nullptr), surface_(surface) {}
  // A second End while already closed returns early, so ends counts only real open-to-closed
  // changes and not every call.
  void End(lumo::Renderer&) override {
    if (!open_) return;
    open_ = false;
    ++ends;
  }
  int begins = 0;
  int ends = 0;

 protected:
  // Binding here sends drawing after a reopen back to the pass target, after a picture render may
  // have bound something else.
  void OnBegin(lumo::Renderer&) override {
    ++begins;
    surface_.Bind();
  }

 private:
  lumo::CanvasSurface& surface_;
};

// Records the calls; each flat batch is measured by the primitives drawn
// from its SetTextureUniforms to the next one (or to Finish).
class EffectSceneRecordingCompositor : public lumo::Unrolled3DModelParticleCompositor {
 public:
  // Needs a current GL context, since the query object is generated at once.
  explicit EffectSceneRecordingCompositor(std::shared_ptr<lumo::ShadowDrawState> state = nullptr)
      : Unrolled3DModelParticleCompositor(std::move(state)) {
    glGenQueries(1, &query_);
  }
  // Finish ends a query that is still running and records its batch before the query object is
  // deleted.
  ~EffectSceneRecordingCompositor() override {
    Finish();
    glDeleteQueries(1, &query_);
  }
  // The count goes into the recorded text, so a test compares it exactly, for example
  // "BeginModelParticles 3".
  void BeginModelParticles(lumo::Renderer&, const std::shared_ptr<lumo::Camera>&, int32_t count) override {
    calls.push_back("BeginModelParticles " + std::to_string(count));
  }
  void EndParticles(lumo::Renderer&) override { calls.push_back("EndParticles"); }
  void BeginParticles(lumo::Renderer&, const std::shared_ptr<lumo::Camera>&) override {
    calls.push_back("BeginParticles");
  }
  // The list and the number of render groups its model material shows at draw time are recorded
  // before the optional throw, so a test can still inspect them after a failed draw.
  void DrawModelParticles(lumo::Renderer&, const std::shared_ptr<lumo::TriangleList>& list) override {
    calls.push_back("DrawModelParticles");
    drawnModelList = list;
    // For a material that is not a Model3DLayerMaterial the cast gives null and groupsSeen is set
    // to 0.
    auto* model = dynamic_cast<lumo::Model3DLayerMaterial*>(list->Material().get());
    groupsSeen = model ? model->RenderGroups().size() : 0;
    if (throwOnModels) throw std::runtime_error("model draw failed");
  }
  // Each call starts a new flat batch. The batch before it is closed and measured first, so three
  // calls followed by one Finish give three entries in batchPrimitives.
  void SetTextureUniforms(const float*, const float*) override {
    Finish();
    glBeginQuery(GL_PRIMITIVES_GENERATED, query_);
    running_ = true;
  }
  // Does nothing when no query is running. Calling it twice, or on a pass that never started a
  // flat batch, adds no entry. GL_QUERY_RESULT waits until the count is ready.
  void Finish() {
    if (!running_) return;
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query_, GL_QUERY_RESULT, &primitives);
    batchPrimitives.push_back(primitives);
    running_ = false;
  }

  // Recorded call names in order. Flat batches are measured instead of named.
  std::vector<std::string> calls;
  // One primitive count per flat batch, in draw order.
  std::vector<GLuint> batchPrimitives;
  // The list passed to the most recent model draw; null if none happened.
  std::shared_ptr<lumo::TriangleList> drawnModelList;
  size_t groupsSeen = 0;
  // When set, the model draw throws after recording, so a test can check what is restored after a
  // failed draw.
  bool throwOnModels = false;

 private:
  // Generated in the constructor and deleted in the destructor. Only valid while the GL context
  // lives.
  GLuint query_ = 0;
  // True between SetTextureUniforms and the Finish that measures that batch.
  bool running_ = false;
};

// A list of `kind` showing `material`: a 64 x 64 quad in front of the
// box-on-slab camera, `z` along the view axis.
std::shared_ptr<lumo::TriangleList> EffectSceneList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                                    int32_t kind = 0, float z = 0.0f) {
  // Moving by half the 64-pixel side centres the quad on the view axis; z then sets only its
  // depth.
  lumo::Matrix4 placement;
  placement.Translate(-32.0f, -32.0f, z);
  return lumo::CreatePolygonTriangleList(
      nullptr, kind, 1, {0, 0}, {1, 1}, kPassSide, kPassSide, lumo::Matrix4(), placement, {placement}, 0.0f,
      lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, material, zytl::ZyID(), L"Effect", L"scene",
      lumo::MaterialProperties::Create(), lumo::TriangleListType_3D, lumo::TriangleListOptionBytes{}, zytl::ZyID(), 0,
      0, 0, 0, nullptr);
}

// The samples as (camera, time): SetSamples stores copies.
std::vector<std::pair<const lumo::Camera*, int>> EffectSceneSamples(const lumo::MotionBlurSampleList& samples) {
  // Each entry pairs the camera's raw pointer with the time, so an equal comparison checks that
  // the same camera objects come back, not merely equal values.
  std::vector<std::pair<const lumo::Camera*, int>> out;
  for (const auto& sample : samples) out.emplace_back(sample->camera.get(), sample->time);
  return out;
}

// A box-on-slab scene, an effect layer, and an effect material over the box's composition, with no
// clip window and no ids.
struct EffectSceneRig {
  BoxOnSlab box;
  std::shared_ptr<project::Effect3DLayer> layer = project::Effect3DLayer::Create(L"Effect", 0, 100);
  std::shared_ptr<lumo::Effect3DLayerMaterial> effect;

  // Binding the surface at the end makes it the target of every draw a test makes before it binds
  // anything else.
  EffectSceneRig() {
    lumo::MaterialBaseArguments base;
    effect = std::make_shared<lumo::Effect3DLayerMaterial>(kPassSide, kPassSide, layer, box.scene.composition,
                                                           nullptr, std::vector<zytl::ZyID>{}, base, 0);
    box.Surface().Bind();
  }
  // Each call builds a separate material on the box's layer, so two calls give two materials whose
  // groups can be merged and then told apart.
  std::shared_ptr<lumo::Model3DLayerMaterial> ModelMaterial() {
    lumo::MaterialBaseArguments base;
    return std::make_shared<lumo::Model3DLayerMaterial>(box.scene.composition, box.scene.layer,
                                                        box.Prepare(box.scene.layer), nullptr, box.scene.project, base);
  }
  // Draws the sequence at scale 1 through the box camera, at the pass size, into whatever is
  // bound.
  void Draw(const lumo::TriangleListVector& lists, lumo::Unrolled3DModelParticleCompositor& pass) {
    lumo::DrawTriangleListSequence(lists, pass, nullptr, kPassSide, kPassSide, 1.0f, box.camera, *box.renderer);
  }
};

// Five lists share one material, so the flush interval alone splits them. A batch holds at most
// interval plus one lists: with 2, the five lists form batches of 3 and 2; with 4 or 10 they fit
// in one batch of 5; with 0 or -1 every list is its own batch.
TEST(Effect3DLayerMaterial, ListsOfOneMaterialAreDrawnInBatchesOfAtMostTheFlushIntervalPlusOne) {
  struct Case {
    int64_t interval;
    std::vector<GLuint> listsPerBatch;
  };
  const Case cases[] = {
      {2, {3, 2}}, {0, {1, 1, 1, 1, 1}}, {-1, {1, 1, 1, 1, 1}}, {4, {5}}, {10, {5}},
  };
  EffectSceneRig rig;
  auto material = std::make_shared<EffectSceneCountingMaterial>();
  // With a kept canvas in place, the material is never asked for a picture. The pictures count
  // must stay 0 in every case.
  material->SetKeptCanvas(std::make_shared<lumo::Canvas>(rig.box.renderer->GetResourcePool()->GetTexture(
      kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr)));
  material->KeptCanvas()->SetSize(kPassSide, kPassSide, 2);
  lumo::TriangleListVector lists;
  for (int i = 0; i < 5; ++i) lists.push_back(EffectSceneList(material));

  // The primitives of one list, measured on its own.
  EffectSceneRecordingCompositor single;
  // One list alone makes one batch. Its primitive count is the unit, and each case's expected
  // batch sizes are multiples of it.
  rig.Draw({lists[0]}, single);
  single.Finish();
  ASSERT_EQ(single.batchPrimitives.size(), 1u);
  const GLuint perList = single.batchPrimitives[0];
  ASSERT_GT(perList, 0u);

  for (const Case& c : cases) {
    // The interval is read from the renderer's settings when the sequence draws. A fresh
    // compositor per case starts with an empty batch list.
    rig.box.renderer->Settings().flushInterval = c.interval;
    EffectSceneRecordingCompositor pass;
    rig.Draw(lists, pass);
    // The last batch has no following SetTextureUniforms to close it, so it is measured here.
    pass.Finish();
    std::vector<GLuint> expected;
    for (GLuint n : c.listsPerBatch) expected.push_back(n * perList);
    EXPECT_EQ(pass.batchPrimitives, expected) << "flush interval " << c.interval;
    EXPECT_EQ(material->pictures, 0) << "a kept picture is used as it is";
    EXPECT_FALSE(rig.box.Surface().OverrideCanvas()) << "the override canvas is dropped at the end";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The material runs a, a, b, b, a make three changes counting the first. a is rendered for its
// first and its last run, b once, so the counts are 2 and 1.
TEST(Effect3DLayerMaterial, ALayerPictureIsRenderedOnlyWhenTheMaterialChanges) {
  EffectSceneRig rig;
  auto a = std::make_shared<EffectSceneCountingMaterial>();
  auto b = std::make_shared<EffectSceneCountingMaterial>();
  const lumo::TriangleListVector lists = {EffectSceneList(a), EffectSceneList(a), EffectSceneList(b),
                                          EffectSceneList(b), EffectSceneList(a)};
  // Built over the rig's surface, so each reopen rebinds the pass target and its begins and ends
  // can be counted.
  auto state = std::make_shared<EffectSceneDrawState>(rig.box.Surface());
  EffectSceneRecordingCompositor pass(state);
  rig.Draw(lists, pass);
  pass.Finish();
  EXPECT_EQ(a->pictures, 2);
  EXPECT_EQ(b->pictures, 1);
  // The state is reopened after each picture (it was never open before the
  // first).
  EXPECT_EQ(state->begins, 3);
  // Two, not three: End on the never-opened state before the first picture returns early and is
  // not counted.
  EXPECT_EQ(state->ends, 2);
  // One BeginParticles per rendered picture; three runs, three batches.
  EXPECT_EQ(pass.calls, (std::vector<std::string>{"BeginParticles", "BeginParticles", "BeginParticles"}));
  EXPECT_EQ(pass.batchPrimitives.size(), 3u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Run once normally and once with the model draw throwing. In both runs the first material's own
// groups must match their earlier value afterwards.
TEST(Effect3DLayerMaterial, ModelListsOfKindOneShareOneDrawAndTheFirstMaterialKeepsItsOwnGroups) {
  for (const bool throwing : {false, true}) {
    EffectSceneRig rig;
    auto first = rig.ModelMaterial();
    auto second = rig.ModelMaterial();
    // A copy taken before the draw, so the comparisons below see any change the draw leaves
    // behind.
    const auto ownBefore = first->OwnGroups();
    ASSERT_FALSE(ownBefore.empty());
    const auto firstList = EffectSceneList(first, 1);
    const lumo::TriangleListVector lists = {firstList, EffectSceneList(second, 1),
                                            EffectSceneList(second, 0) /* not of kind 1: not merged */};
    EffectSceneRecordingCompositor pass;
    pass.throwOnModels = throwing;
    if (throwing) {
      EXPECT_THROW(rig.Draw(lists, pass), std::runtime_error);
    } else {
      // The two kind-1 lists go through one model draw framed by BeginModelParticles and
      // EndParticles. The kind-0 list after them only opens particles.
      rig.Draw(lists, pass);
      EXPECT_EQ(pass.calls, (std::vector<std::string>{"BeginModelParticles 3", "DrawModelParticles", "EndParticles",
                                                      "BeginParticles"}));
    }
    // The merged draw goes through the first list's own object, not a new list.
    EXPECT_EQ(pass.drawnModelList, firstList);
    // At draw time the first material carries its own groups plus the second's, so one draw covers
    // both models.
    EXPECT_EQ(pass.groupsSeen, ownBefore.size() + second->OwnGroups().size()) << "both models in the one draw";
    EXPECT_EQ(first->OwnGroups(), ownBefore) << (throwing ? "after a failed draw" : "after the draw");
    pass.Finish();
    // Even the trailing kind-0 list opened particles without starting a flat batch, so nothing was
    // measured.
    EXPECT_TRUE(pass.batchPrimitives.empty()) << "model lists are never drawn flat";
  }
}

TEST(Effect3DLayerMaterial, DepthRangeSpansTheListsAndAnEmptySceneKeepsTheLimits) {
  EffectSceneRig rig;
  lumo::Point3 nearest;
  lumo::Point3 farthest;
  // With no own lists, the outputs come back as the largest float for nearest and its negative for
  // farthest. This inverted range is replaced by any list's values once min and max are taken over
  // it.
  rig.effect->ViewDepthRange(*rig.box.camera, nearest, farthest);
  EXPECT_EQ(nearest.z, 3.4028235e38f);
  EXPECT_EQ(farthest.z, -3.4028235e38f);

  // The camera sits at z = 60 looking down -z: view z is world z - 60.
  auto material = std::make_shared<EffectSceneCountingMaterial>();
  // Worked example: world z -10 and 5 minus 60 give view z -70 and -55, the nearest and farthest
  // expected below.
  rig.effect->OwnTriangleLists() = {EffectSceneList(material, 0, -10.0f), EffectSceneList(material, 0, 5.0f)};
  rig.effect->ViewDepthRange(*rig.box.camera, nearest, farthest);
  EXPECT_NEAR(nearest.z, -70.0f, 1e-3f);
  EXPECT_NEAR(farthest.z, -55.0f, 1e-3f);
  // The list that stands for the layer asks the material.
  auto layerList = EffectSceneList(rig.effect, 0, 1000.0f);
  // Starting at the float extremes leaves only what DepthRange puts in, so the result matches the
  // material's range exactly.
  lumo::Point3 lo{0, 0, 3.4028235e38f};
  lumo::Point3 hi{0, 0, -3.4028235e38f};
  layerList->DepthRange(*rig.box.camera, lo, hi);
  EXPECT_NEAR(lo.z, -70.0f, 1e-3f);
  EXPECT_NEAR(hi.z, -55.0f, 1e-3f);
}

TEST(Effect3DLayerMaterial, ContentOfNoListsIsZeroAndAnAbortAtEachCheckGivesTwoWithTheSamplesBack) {
  EffectSceneRig rig;
  lumo::Renderer& renderer = *rig.box.renderer;
  auto& surface = rig.box.Surface();
  lumo::LightDataMap lights;
  // Empty tables with null members are enough here; the renders below are checked only for their
  // results.
  lumo::RenderLookupTables lookup{{}, nullptr, nullptr, nullptr};
  auto destination = std::make_shared<lumo::Canvas>(renderer.GetResourcePool()->GetTexture(
      kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
  destination->SetSize(kPassSide, kPassSide, 2);
  // One sample at time 40. The snapshot taken next is compared after every render to prove the
  // samples are put back.
  renderer.MotionBlur()->SetSamples({lumo::MotionBlurCameraSample::Create(rig.box.camera, 40)});
  const auto samples = EffectSceneSamples(renderer.MotionBlur()->samples);

  const auto back = surface.BackCanvas()->Texture();
  const auto current = surface.CurrentCanvas()->Texture();
  // calls counts the renderer's abort checks, so zero after the call shows the empty case returned
  // before reaching any.
  rig.box.renderer->calls = 0;
  // With no own lists the render returns 0 at once, and the back and current canvases keep their
  // textures.
  EXPECT_EQ(rig.effect->RenderContent(destination, nullptr, nullptr, renderer, 2, 1.0f, lights, lookup), 0);
  EXPECT_EQ(rig.box.renderer->calls, 0) << "no abort check, nothing touched";
  EXPECT_EQ(surface.BackCanvas()->Texture(), back);
  EXPECT_EQ(surface.CurrentCanvas()->Texture(), current);

  auto material = std::make_shared<EffectSceneCountingMaterial>();
  rig.effect->OwnTriangleLists() = {EffectSceneList(material), EffectSceneList(material)};
  // The checks of a whole render, counted; an abort at each of them.
  rig.box.renderer->calls = 0;
  // A full render of two lists counts the checks. Each index below that count is then used as the
  // place to abort.
  ASSERT_EQ(rig.effect->RenderContent(destination, nullptr, nullptr, renderer, 2, 1.0f, lights, lookup), 0);
  const int checks = rig.box.renderer->calls;
  ASSERT_GE(checks, 4);
  // A render that completes also leaves the motion-blur samples as they were.
  EXPECT_EQ(EffectSceneSamples(renderer.MotionBlur()->samples), samples);
  // Each check index k is tried twice, once with a null camera and once with the box camera; every
  // try must return 2 and give the samples back.
  for (int k = 0; k < checks; ++k) {
    // Rebinding before each index makes every try start from the surface's framebuffer, whatever
    // the last aborted render left bound.
    surface.Bind();
    rig.box.renderer->calls = 0;
    rig.box.renderer->abortFrom = k;
    for (const auto& camera : {std::shared_ptr<lumo::Camera>(), rig.box.camera}) {
      rig.box.renderer->calls = 0;
      EXPECT_EQ(rig.effect->RenderContent(destination, nullptr, camera, renderer, 2, 1.0f, lights, lookup), 2)
          << "abort at check " << k;
      EXPECT_EQ(EffectSceneSamples(renderer.MotionBlur()->samples), samples) << "abort at check " << k;
    }
  }
  // Set back to -1 so nothing using this renderer afterwards is aborted.
  rig.box.renderer->abortFrom = -1;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Covers a layer marked without 3D content, and the same after the rig drops its layer pointer.
// Both must give the same swap and cleared override.
TEST(Effect3DLayerMaterial, ALayerWithoutThreeDContentOrGoneOnlyHasItsPictureSwappedIn) {
  for (const bool gone : {false, true}) {
    EffectSceneRig rig;
    auto& surface = rig.box.Surface();
    rig.layer->SetHas3DContent(false);
    // Only the rig's own reference is dropped; the material still holds whatever it was given.
    if (gone) rig.layer.reset();
    auto picture = std::make_shared<lumo::Canvas>(rig.box.renderer->GetResourcePool()->GetTexture(
        kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
    picture->SetSize(kPassSide, kPassSide, 2);
    const auto pictureTexture = picture->Texture();
    const auto backBefore = surface.BackCanvas()->Texture();
    // The picture is handed over as the override canvas, which the clip is expected to consume and
    // clear.
    surface.SetOverrideCanvas(picture);
    // An empty list and zero offsets at quality 2. With no 3D content, the picture is only swapped
    // in and nothing is clipped.
    rig.effect->ClipToLayerOutline(*rig.box.renderer, rig.box.camera, {}, 0, 0, 2);
    EXPECT_FALSE(surface.OverrideCanvas());
    // The picture went in as the current canvas, then the swap made it the
    // back canvas and the old back canvas current.
    EXPECT_EQ(surface.BackCanvas()->Texture(), pictureTexture) << (gone ? "gone" : "flat");
    EXPECT_EQ(surface.CurrentCanvas()->Texture(), backBefore) << (gone ? "gone" : "flat");
  }
}

// A picture material whose kept picture is one colour.
std::shared_ptr<pendrel::test::TestMaterial> EffectSceneSolid(pendrel::test::RGBA8 colour, int side) {
  // The material is side by side, while its kept picture is a 16 x 16 texture of the one colour.
  auto material = std::make_shared<pendrel::test::TestMaterial>(lumo::MaterialKind_Image, side, side);
  constexpr int kPicture = 16;
  std::vector<pendrel::test::RGBA8> pixels(kPicture * kPicture, colour);
  material->SetKeptCanvas(std::make_shared<lumo::Canvas>(pendrel::test::MakeTextureRGBA8(pixels, kPicture, kPicture)));
  material->KeptCanvas()->SetSize(kPicture, kPicture, 2);
  return material;
}

// The layer's own scene: a red quad far behind the box on its slab. Seen
// through the camera, the model hides the quad where it lies in front and
// the quad shows all around it.
TEST(Effect3DLayerMaterial, RenderContentShowsTheOwnSceneWithTheModelInFrontOfTheQuad) {
  // The box's model in front of a large red quad, both in the effect's own lists, rendered through
  // the box camera at quality 2.
  EffectSceneRig rig;
  lumo::Renderer& renderer = *rig.box.renderer;
  // A single sample at time 0, so the render draws one view at the camera's own position.
  renderer.MotionBlur()->SetSamples({lumo::MotionBlurCameraSample::Create(rig.box.camera, 0)});
  const pendrel::test::RGBA8 red{255, 0, 0, 255};
  auto quadMaterial = EffectSceneSolid(red, 200);
  lumo::Matrix4 behind;
  // The 200 x 200 quad is centred and sits at z -40, view depth 100 with the camera at 60. It
  // reaches past the view on every side, so every corner pixel should show it.
  behind.Translate(-100.0f, -100.0f, -40.0f);
  auto quad = lumo::CreatePolygonTriangleList(
      nullptr, 1, 1, {0, 0}, {1, 1}, 200, 200, lumo::Matrix4(), behind, {behind}, 0.0f, lumo::TextureEnvMode::Create(0),
      lumo::TriangleListCallerData{}, quadMaterial, zytl::ZyID(), L"Quad", L"quad", lumo::MaterialProperties::Create(),
      lumo::TriangleListType_3D, lumo::TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, 0, nullptr);
  auto model = rig.ModelMaterial();
  auto modelList = EffectSceneList(model, 1);
  // The quad comes first and the model second; the pixel checks rely on depth, not list order, to
  // put the model in front.
  rig.effect->OwnTriangleLists() = {quad, modelList};

  auto destination = std::make_shared<lumo::Canvas>(renderer.GetResourcePool()->GetTexture(
      kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
  destination->SetSize(kPassSide, kPassSide, 2);
  lumo::LightDataMap lights;
  lumo::RenderLookupTables lookup{{}, nullptr, nullptr, nullptr};
  // The render result is read from the surface's active canvas, not from destination.
  ASSERT_EQ(rig.effect->RenderContent(destination, nullptr, rig.box.camera, renderer, 2, 1.0f, lights, lookup), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto& texture = rig.box.Surface().ActiveCanvas()->Texture();
  const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);
  // Pixels are stored row by row, so (x, y) is at y times the width plus x.
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * texture->width + x)]; };
  // The slab covers about x, y 12..52; the corners show the quad.
  for (const auto& corner : {std::array<int, 2>{3, 3}, {60, 3}, {3, 60}, {60, 60}})
    EXPECT_EQ(at(corner[0], corner[1]), red) << corner[0] << ", " << corner[1];
  // Inside the slab, pixels must be opaque and not the quad's red: the model hides the quad there.
  for (const auto& inside : {std::array<int, 2>{32, 32}, {20, 32}, {44, 32}}) {
    const auto p = at(inside[0], inside[1]);
    EXPECT_EQ(p[3], 255) << inside[0] << ", " << inside[1];
    EXPECT_NE(p, red) << "the model in front at " << inside[0] << ", " << inside[1];
  }
  // Width follows the side the effect was constructed with in the rig.
  EXPECT_EQ(rig.effect->Width(), kPassSide);
}

// The picture covers the whole surface; cut to a 32 x 32 layer plane at the
// origin, only what lies inside the plane's projected outline stays.
TEST(Effect3DLayerMaterial, ContentReachingPastTheLayersPlaneIsCutAtItsEdges) {
  // The effect here has a 32 x 32 clip window built from a layer plane, so its clip has a real
  // outline to cut to.
  EffectSceneRig rig;
  lumo::Renderer& renderer = *rig.box.renderer;
  lumo::CanvasSurface& surface = rig.box.Surface();
  lumo::ShaderState& state = *renderer.ShaderStateRef();
  lumo::Matrix4 placement;
  // Moving by half of 32 centres the plane on the view axis at depth 0.
  placement.Translate(-16.0f, -16.0f, 0.0f);
  auto window = std::make_shared<lumo::ClipWindow>();
  // Fills the window's corners, which are projected further down to get the expected outline.
  lumo::MakeLayerPlaneGeometry(*window, 32, 32, placement);
  lumo::MaterialBaseArguments base;
  auto effect = std::make_shared<lumo::Effect3DLayerMaterial>(32, 32, rig.layer, rig.box.scene.composition, window,
                                                              std::vector<zytl::ZyID>{}, base, 0);
  auto plane = lumo::CreatePolygonTriangleList(
      nullptr, 1, 1, {0, 0}, {1, 1}, 32, 32, lumo::Matrix4(), placement, {placement}, 0.0f,
      lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, effect, zytl::ZyID(), L"Plane", L"plane",
      lumo::MaterialProperties::Create(), lumo::TriangleListType_3D, lumo::TriangleListOptionBytes{}, zytl::ZyID(), 0,
      0, 0, 0, nullptr);

  // An opaque white picture as the current canvas.
  surface.SwapCanvases();
  surface.Bind();
  // Full-size opaque white, so any pixel that is not transparent after the clip shows what was
  // kept.
  lumo::DrawQuadWithProgram(0.0f, 0.0f, kPassSide, kPassSide, state, 1.0f, 1.0f, 1.0f, 1.0f);
  surface.SwapCanvases();
  surface.Bind();
  // The plane list carries the effect as its material, and the clip cuts the white picture to the
  // plane's outline.
  effect->ClipToLayerOutline(renderer, rig.box.camera, {plane}, 0, 0, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The clipped picture is read from the back canvas, where the closing swap leaves it, as in the
  // flat-layer test.
  const auto& texture = surface.BackCanvas()->Texture();
  const auto pixels = pendrel::test::ReadTextureRGBA8(texture->name, texture->width, texture->height);

  // The plane's corners through the camera, in pixels: inside by more than
  // a pixel keeps the picture, outside by more than a pixel is empty.
  const lumo::Matrix4 clip = rig.box.camera->Frustum()->ClipMatrix();
  std::vector<std::array<float, 2>> outline;
  // The order 0, 1, 3, 2 makes consecutive points neighbours, so the edges run round the quad and
  // not across a diagonal.
  for (const size_t k : {0u, 1u, 3u, 2u}) {
    const lumo::Point3 p = clip.TransformPoint(window->corners[k]);
    outline.push_back({(p.x * 0.5f + 0.5f) * kPassSide, (p.y * 0.5f + 0.5f) * kPassSide});
  }
  // Each edge's cross product divided by its length gives a signed distance in pixels. The
  // smallest over the four edges is positive only when the point lies on the inner side of every
  // edge.
  const auto inside = [&](float x, float y) {
    float d = 1e30f;
    for (size_t i = 0; i < outline.size(); ++i) {
      const auto& a = outline[i];
      const auto& b = outline[(i + 1) % outline.size()];
      const float ex = b[0] - a[0], ey = b[1] - a[1];
      d = std::min(d, (ex * (y - a[1]) - ey * (x - a[0])) / std::sqrt(ex * ex + ey * ey));
    }
    return d;
  };
  int kept = 0, cut = 0;
  for (int y = 0; y < kPassSide; ++y) {
    for (int x = 0; x < kPassSide; ++x) {
      // Tested at the pixel centre, hence the added half pixel.
      const float d = inside(x + 0.5f, y + 0.5f);
      const auto& p = pixels[static_cast<size_t>(y * texture->width + x)];
      // Pixels within one pixel of an edge match neither branch and go unchecked, since their
      // coverage may fall either way.
      if (d > 1.0f) {
        ++kept;
        ASSERT_EQ(p[3], 255) << "inside at " << x << ", " << y;
      } else if (d < -1.0f) {
        ++cut;
        ASSERT_EQ(p[3], 0) << "outside at " << x << ", " << y;
      }
    }
  }
  // The thresholds prove both regions were actually sampled, so the loop did not pass simply by
  // checking nothing.
  EXPECT_GT(kept, 300);
  EXPECT_GT(cut, 1500);
}

// A model material that records the quality its content render is asked at.
class EffectSceneQualityModel : public pendrel::test::TestMaterial {
 public:
  EffectSceneQualityModel() : TestMaterial(lumo::MaterialKind_Model3D, kPassSide, kPassSide) {}
  // Only records the quality it is called with and reports success, so a test sees what the effect
  // passed down.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>&, const std::shared_ptr<lumo::TriangleList>&,
                        const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t quality, float,
                        const lumo::LightDataMap&, lumo::RenderLookupTables&) override {
    qualities.push_back(quality);
    return 0;
  }
  std::vector<int32_t> qualities;
};

// Each row sets the surface bits and the two multisample support flags. Where that combination
// rules out multisampling, an asked quality of 3 arrives as 2; an asked 2 always stays 2.
TEST(Effect3DLayerMaterial, QualityThreeFallsBackToTwoWhereTheSurfaceFormatCannotBeMultisampled) {
  const struct {
    int32_t bits;
    bool halfFloatMultisample;
    bool floatMultisample;
    int32_t asked;
    int32_t drawn;
  } cases[] = {
      {1000, false, false, 3, 3}, {1001, false, true, 3, 2}, {1001, true, false, 3, 3},
      {1002, true, false, 3, 2},  {1002, false, true, 3, 3}, {1001, false, false, 2, 2},
  };
  for (const auto& c : cases) {
    EffectSceneRig rig;
    lumo::Renderer& renderer = *rig.box.renderer;
    // Set before the surface is bound again, so the new format and flags apply to this render.
    renderer.Surface()->SetBitsPerChannel(c.bits);
    renderer.SetSupportsHalfFloatMultisample(c.halfFloatMultisample);
    renderer.SetSupportsFloatMultisample(c.floatMultisample);
    rig.box.Surface().Bind();
    auto model = std::make_shared<EffectSceneQualityModel>();
    rig.effect->OwnTriangleLists() = {EffectSceneList(model, 1)};
    auto destination = std::make_shared<lumo::Canvas>(renderer.GetResourcePool()->GetTexture(
        kPassSide, kPassSide, GL_RGBA, lumo::SizeMode_Exact, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr));
    // The destination's quality matches what is asked, so any fallback comes from the surface and
    // support flags alone.
    destination->SetSize(kPassSide, kPassSide, c.asked);
    lumo::LightDataMap lights;
    lumo::RenderLookupTables lookup{{}, nullptr, nullptr, nullptr};
    EXPECT_EQ(rig.effect->RenderContent(destination, nullptr, rig.box.camera, renderer, c.asked, 1.0f, lights, lookup),
              0);
    // Exactly one content render, at the expected quality.
    EXPECT_EQ(model->qualities, std::vector<int32_t>{c.drawn}) << "bits " << c.bits << " asked " << c.asked;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "bits " << c.bits;
  }
}

// The depth of a red quad at z = -40 (view depth 100) covering the middle
// of the view: handed out as a depth texture at quality 2 and as a
// multisample depth buffer at quality 3, the other output left empty.
TEST(Effect3DLayerMaterial, RenderDepthHandsOutTheTargetOfEachOutputKind) {
  // A fresh rig per quality keeps one run's depth targets out of the next.
  for (const int32_t quality : {2, 3}) {
    EffectSceneRig rig;
    lumo::Renderer& renderer = *rig.box.renderer;
    // Without a depth pass on the renderer the test would have nothing to check.
    ASSERT_TRUE(renderer.DepthPass());
    lumo::Matrix4 placement;
    // The quad's view depth is 100, the value used in the expected window depth below.
    placement.Translate(-20.0f, -20.0f, -40.0f);
    auto quad = lumo::CreatePolygonTriangleList(
        nullptr, 1, 1, {0, 0}, {1, 1}, 40, 40, lumo::Matrix4(), placement, {placement}, 0.0f,
        lumo::TextureEnvMode::Create(0), lumo::TriangleListCallerData{}, EffectSceneSolid({255, 0, 0, 255}, 40),
        zytl::ZyID(), L"Quad", L"quad", lumo::MaterialProperties::Create(), lumo::TriangleListType_3D,
        lumo::TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, 0, nullptr);
    rig.effect->OwnTriangleLists() = {quad};
    // Both outputs start empty; the asserts show exactly one of them is filled per quality.
    std::shared_ptr<zytl::gl::ZyTexture> depthTexture;
    lumo::AbstractMaterial::RenderBufferPtr depthBuffer;
    ASSERT_EQ(rig.effect->RenderDepth(nullptr, nullptr, nullptr, rig.box.camera, renderer, quality, 1.0f,
                                      depthTexture, depthBuffer),
              0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "quality " << quality;
    // After the depth render the surface framebuffer must be bound again, so later drawing goes
    // back to it.
    EXPECT_EQ(pendrel::test::FramebufferBinding(), rig.box.Surface().FrameBuffer()->Name())
        << "the surface is bound again";
    // A multisample buffer cannot be read back here, so only which output was set is checked.
    if (quality == 3) {
      EXPECT_TRUE(depthBuffer);
      EXPECT_FALSE(depthTexture);
      continue;
    }
    ASSERT_TRUE(depthTexture);
    EXPECT_FALSE(depthBuffer);
    // Filled with -1 so an entry the read leaves untouched stands out.
    std::vector<float> depth(static_cast<size_t>(depthTexture->width * depthTexture->height), -1.0f);
    glBindTexture(GL_TEXTURE_2D, depthTexture->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto at = [&](int x, int y) { return depth[static_cast<size_t>(y * depthTexture->width + x)]; };
    // Near 1, far 200: window depth of view distance d is (1/1 - 1/d) / (1/1 - 1/200).
    const float expected = (1.0f - 1.0f / 100.0f) / (1.0f - 1.0f / 200.0f);
    EXPECT_NEAR(at(32, 32), expected, 1e-3f);
    // The quad covers pixels 12..52, so (2, 2) keeps the cleared depth of 1.
    EXPECT_EQ(at(2, 2), 1.0f) << "nothing beside the quad";
  }
}

// A nested render that changes what a nested composition changes (motion
// blur, fog, model display, and in a planar reflection the pass kind), and
// may fail.
class EffectSceneNestedComposition : public pendrel::test::TestMaterial {
 public:
  EffectSceneNestedComposition() : TestMaterial(lumo::MaterialKind_Composition, kPassSide, kPassSide) {}
  int32_t RenderLayerTexture(const std::shared_ptr<lumo::Canvas>&, int32_t, const lumo::TriangleListVector&, int32_t,
                             int32_t, const std::shared_ptr<lumo::Camera>&, lumo::Renderer& renderer, int32_t,
                             int32_t, int32_t, float, const lumo::LayerGroupRecords&, lumo::RenderLookupTables&,
                             int32_t) override {
    // The pass kind at call time, so a test can see which pass the nested render ran under.
    passSeen = renderer.Settings().RenderPass();
    // Each change is made on a copy and set back on the renderer, the way a nested composition
    // would replace these settings.
    lumo::MotionBlurRenderer blur = *renderer.MotionBlur();
    blur.shutterAngle = 180;
    renderer.SetMotionBlurRenderer(blur);
    lumo::Fog fog = *renderer.FogRef();
    fog.density = 0.5f;
    renderer.SetFog(fog);
    lumo::Model3DDisplayRecord display = renderer.Model3DDisplay();
    display.n = 9;
    renderer.SetModel3DDisplay(display);
    // The throw comes after every change, so a failing run must still restore all of them.
    if (throwing) throw std::runtime_error("nested render failed");
    return 0;
  }
  bool throwing = false;
  int32_t passSeen = -1;
};

TEST(Effect3DLayerMaterial, WhatANestedRenderChangesIsPutBackAlsoWhenItFails) {
  for (const bool throwing : {false, true}) {
    EffectSceneRig rig;
    lumo::Renderer& renderer = *rig.box.renderer;
    auto nested = std::make_shared<EffectSceneNestedComposition>();
    nested->throwing = throwing;
    const lumo::TriangleListVector lists = {EffectSceneList(nested)};

    // The sequence draw: motion blur, fog and display record come back.
    EffectSceneRecordingCompositor pass(std::make_shared<EffectSceneDrawState>(rig.box.Surface()));
    if (throwing)
      EXPECT_THROW(rig.Draw(lists, pass), std::runtime_error);
    else
      rig.Draw(lists, pass);
    // These are the values before the nested render, which set them to 180, 0.5 and 9.
    EXPECT_EQ(renderer.MotionBlur()->shutterAngle, 0) << (throwing ? "failed" : "done");
    EXPECT_EQ(renderer.FogRef()->density, 0.0f) << (throwing ? "failed" : "done");
    EXPECT_EQ(renderer.Model3DDisplay().n, 0) << (throwing ? "failed" : "done");
    // Holds for the throwing run too, so the state is reopened even when the picture render fails.
    EXPECT_TRUE(pass.DrawState()->IsOpen()) << "the draw state is open again";

    // The preparation in a planar reflection: a nested composition that
    // casts reflections renders as a normal draw; the pass kind comes back.
    auto list = EffectSceneList(nested);
    // Marks the list as casting reflections; the nested render must then run as a normal pass.
    list->ExtraData()->castReflections = true;
    rig.effect->OwnTriangleLists() = {list};
    // The pass kind is changed only for this preparation and checked below for being put back.
    renderer.Settings().SetRenderPass(lumo::RenderPass_PlanarReflection);
    rig.box.Surface().Bind();
    if (throwing)
      EXPECT_THROW(rig.effect->PrepareListContents(rig.box.camera, renderer), std::runtime_error);
    else
      rig.effect->PrepareListContents(rig.box.camera, renderer);
    // During the nested render the pass kind was normal, though the render began in a planar
    // reflection.
    EXPECT_EQ(nested->passSeen, lumo::RenderPass_Normal);
    // Afterwards the planar reflection pass is back, including after the throw.
    EXPECT_EQ(renderer.Settings().RenderPass(), lumo::RenderPass_PlanarReflection);
    // Leaves the renderer on the normal pass once the checks are done.
    renderer.Settings().SetRenderPass(lumo::RenderPass_Normal);
  }
}

}  // namespace
