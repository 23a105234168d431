/*
 * Checks how a material walks its effect chain to size the picture each effect gives back. Each
 * growing effect adds its margins to the running size and leaves one record; the last record
 * places the material's quad around its offset. The fixture shares one renderer and one recording
 * GrowthPlugin per test, and each case sets the plugin's growth and reads back its calls. Cases
 * cover disabled, non-2D, expired and stop-listed effects, clamping of extreme growth, SetEffects
 * building the quad at the constructed size, weak holding of effects, and the base class's default
 * answers.
 */
#include <climits>
#include <memory>
#include <stdexcept>
#include <vector>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/testing/MatrixBehaviorPlugin.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

using kavo::lumo::lib::MaterialEffectList;
using kavo::lumo::lib::MaterialKind;
using kavo::lumo::lib::Matrix4;
using kavo::lumo::lib::PostFilteredDimension;
using kavo::lumo::lib::QuadCornerList;
using pendrel::test::GrowthPlugin;
using pendrel::test::MakeEffect;
using pendrel::test::TestMaterial;
using Point = zytl::matl::ZyPoint<3, float>;

// Corners in strip order, top-left, top-right, bottom-left, bottom-right, all at z 0; QuadCorners
// is compared against this order.
QuadCornerList Rectangle(float x, float y, float w, float h) {
  return {Point(x, y, 0), Point(x + w, y, 0), Point(x, y + h, 0), Point(x + w, y + h, 0)};
}

// Not the identity, so that each growth call can be checked for the matrix it was handed.
Matrix4 LayerMatrix() {
  Matrix4 m;
  m.Translate(3.0f, -7.0f, 2.0f);
  m.Scale(2.0f, 0.5f, 1.0f);
  return m;
}

class AbstractMaterialTest : public ::testing::Test {
 protected:
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = kavo::lumo::CreateLumoRenderer();
  std::shared_ptr<GrowthPlugin> grow_ = std::make_shared<GrowthPlugin>();
};

// What stands at one place of an effect chain.
enum class Step { Grows, Disabled, NotTwoD, Expired, Stopped };

struct ChainCase {
  const char* name;
  int32_t kind;
  std::vector<Step> chain;
  std::vector<PostFilteredDimension> records;
  QuadCornerList corners;
};

// A 100 x 50 picture at offset (4, 6); each growing effect adds
// (left 10, right 10, top 5, bottom 5).
TEST_F(AbstractMaterialTest, EffectChainGivesOneRecordPerEffectAndTheQuadOfTheLast) {
  // Traced for "two growing": 100 + 10 + 10 = 120 by 50 + 5 + 5 = 60, then 140 by 70 with margins
  // 20, 20, 10, 10, so the quad starts at (4 - 20, 6 - 10). Disabled, expired and non-2D places
  // repeat the previous record; a stop ends the records; Grade keeps the records but places the
  // quad at the picture size.
  const ChainCase cases[] = {
      {"no effects", MaterialKind::MaterialKind_Solid, {}, {{100, 50, 0, 0, 0, 0}}, Rectangle(4, 6, 100, 50)},
      {"two growing",
       MaterialKind::MaterialKind_Solid,
       {Step::Grows, Step::Grows},
       {{120, 60, 10, 10, 5, 5}, {140, 70, 20, 20, 10, 10}},
       Rectangle(4 - 20, 6 - 10, 140, 70)},
      {"disabled repeats",
       MaterialKind::MaterialKind_Image,
       {Step::Grows, Step::Disabled, Step::Grows},
       {{120, 60, 10, 10, 5, 5}, {120, 60, 10, 10, 5, 5}, {140, 70, 20, 20, 10, 10}},
       Rectangle(-16, -4, 140, 70)},
      {"not 2D repeats",
       MaterialKind::MaterialKind_Video,
       {Step::NotTwoD, Step::Grows},
       {{100, 50, 0, 0, 0, 0}, {120, 60, 10, 10, 5, 5}},
       Rectangle(-6, 1, 120, 60)},
      {"expired counts as disabled",
       MaterialKind::MaterialKind_Solid,
       {Step::Grows, Step::Expired, Step::Grows},
       {{120, 60, 10, 10, 5, 5}, {120, 60, 10, 10, 5, 5}, {140, 70, 20, 20, 10, 10}},
       Rectangle(-16, -4, 140, 70)},
      {"stop list ends the records",
       MaterialKind::MaterialKind_Solid,
       {Step::Grows, Step::Stopped, Step::Grows},
       {{120, 60, 10, 10, 5, 5}},
       Rectangle(-6, 1, 120, 60)},
      {"stop list at the first effect", MaterialKind::MaterialKind_Solid, {Step::Stopped, Step::Grows}, {},
       Rectangle(4, 6, 100, 50)},
      {"grade ignores growth",
       MaterialKind::MaterialKind_Grade,
       {Step::Grows, Step::Grows},
       {{120, 60, 10, 10, 5, 5}, {140, 70, 20, 20, 10, 10}},
       Rectangle(4, 6, 100, 50)},
  };
  // One plugin backs every growing effect, so every Grows place adds the same margins.
  grow_->SetGrowth(10, 10, 5, 5);
  // A plugin of another type; in the chain it repeats the previous record instead of growing.
  auto other = std::make_shared<kavo::project::testing::MatrixBehaviorPlugin>(Matrix4());
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The stop list lives on the renderer and outlasts each case, so it is emptied before the
    // chain is built.
    renderer_->EffectStopList().clear();
    MaterialEffectList effects;
    for (Step step : c.chain) {
      switch (step) {
        case Step::Grows:
          effects.push_back(MakeEffect(grow_));
          break;
        case Step::Disabled:
          effects.push_back(MakeEffect(grow_, false));
          break;
        case Step::NotTwoD:
          effects.push_back(MakeEffect(other));
          break;
        case Step::Expired:
          effects.push_back(MakeEffect(grow_));  // dropped after construction below
          break;
        case Step::Stopped:
          effects.push_back(MakeEffect(grow_));
          // The stop list holds effect IDs, so the effect just added is the one that ends the
          // chain.
          renderer_->EffectStopList().push_back(effects.back()->ID());
          break;
      }
    }
    TestMaterial material(c.kind, 100, 50, 1.0f, 4.0f, 6.0f, effects);
    // Released only after construction, so the material is left holding an expired reference to
    // this effect.
    for (size_t i = 0; i < c.chain.size(); ++i)
      if (c.chain[i] == Step::Expired) effects[i].reset();

    grow_->calls.clear();
    material.UpdateEffectChainSizes(*renderer_, LayerMatrix());
    std::vector<PostFilteredDimension> records;
    for (const auto& r : material.PostFilterSizes()) records.push_back(*r);
    EXPECT_EQ(records, c.records);
    EXPECT_EQ(material.QuadCorners(), c.corners);
    // Each growing effect before the stop is asked once, at the running size.
    size_t asked = 0;
    for (size_t i = 0; i < c.chain.size() && c.chain[i] != Step::Stopped; ++i)
      if (c.chain[i] == Step::Grows) ++asked;
    ASSERT_EQ(grow_->calls.size(), asked);
    for (size_t k = 0; k < grow_->calls.size(); ++k) {
      // Call k sees the size after k growing effects, each adding 20 to the width and 10 to the
      // height; disabled and expired places add nothing, so they shift nothing.
      EXPECT_EQ(grow_->calls[k].width, 100 + 20 * static_cast<int>(k));
      EXPECT_EQ(grow_->calls[k].height, 50 + 10 * static_cast<int>(k));
      EXPECT_EQ(grow_->calls[k].source.allocatedWidth, grow_->calls[k].width);
      EXPECT_EQ(grow_->calls[k].source.contentHeight, grow_->calls[k].height);
    }
  }
}

TEST_F(AbstractMaterialTest, EffectsAreAskedWithTheMaterialsFrameAndTheLayerMatrix) {
  kavo::project::AbstractPlugin2D::LayerChain nesting(2);
  // Among these kinds, call.generated is expected to be true only for 0, 5, 9 and 12.
  const int32_t kinds[] = {0, 1, 5, 6, 9, 12};
  for (int32_t kind : kinds) {
    SCOPED_TRACE(kind);
    auto effect = MakeEffect(grow_);
    TestMaterial material(kind, 64, 32, 1.5f, 0.0f, 0.0f, {effect}, nullptr, nesting);
    grow_->calls.clear();
    const Matrix4 m = LayerMatrix();
    material.UpdateEffectChainSizes(*renderer_, m);
    ASSERT_EQ(grow_->calls.size(), 1u);
    const pendrel::test::GrowthCall& call = grow_->calls[0];
    EXPECT_EQ(call.instance, effect.get());
    EXPECT_EQ(call.renderer, renderer_.get());
    EXPECT_EQ(call.nestingSize, 2u);
    // The render scale passed is 1, while the material's pixel aspect of 1.5 passes through
    // unchanged.
    EXPECT_EQ(call.renderScale, 1.0f);
    EXPECT_EQ(call.pixelAspect, 1.5f);
    EXPECT_EQ(call.generated, kind == 0 || kind == 5 || kind == 9 || kind == 12);
    for (int k = 0; k < 16; ++k) EXPECT_EQ(call.transform[k], m[k]);
    // The same times TestMaterial reports through its accessors in the construction test below.
    EXPECT_EQ(std::vector<int>(call.times, call.times + 5), (std::vector<int>{1000, 400, 25, 10, 50}));
    EXPECT_EQ(call.source.name, 0u);
    EXPECT_EQ(call.source.target, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
    EXPECT_EQ(call.source.internalFormat, static_cast<int32_t>(GL_RGBA));
    EXPECT_EQ(call.source.contentWidth, 64);
    EXPECT_EQ(call.source.allocatedHeight, 32);
    EXPECT_EQ(call.source.extentU, 1.0f);
    EXPECT_EQ(call.source.extentV, 1.0f);
    EXPECT_EQ(call.source.renderScaleX, 1.0f);
  }
}

// A plug-in's growth is used as given, but never makes the picture empty,
// negative or wrapped.
TEST_F(AbstractMaterialTest, GrowthNeverSizesThePictureBelowOnePixelOrPastTheIntRange) {
  // Width and height are clamped to at least 1 and saturate at INT_MAX, while the growth margins
  // stay as given. Traced: -5 and -5 give 100 - 10 = 90, and -2 and -3 give 45; 100 + INT_MIN
  // gives 1; 100 + INT_MAX + INT_MAX saturates to INT_MAX. The record stores bottom before top, so
  // growth (-5, -5, -2, -3) reads back as -5, -5, -3, -2.
  struct Case {
    int left, right, top, bottom;
    PostFilteredDimension record;
  } cases[] = {
      {-5, -5, -2, -3, {90, 45, -5, -5, -3, -2}},                  // a crop within the picture
      {-100, -100, -50, -50, {1, 1, -100, -100, -50, -50}},        // more than the picture
      {INT_MAX, INT_MAX, INT_MAX, 0, {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 0, INT_MAX}},
      {INT_MIN, 0, 0, INT_MIN, {1, 1, INT_MIN, 0, INT_MIN, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    grow_->SetGrowth(c.left, c.right, c.top, c.bottom);
    auto effect = MakeEffect(grow_);
    TestMaterial material(MaterialKind::MaterialKind_Solid, 100, 50, 1.0f, 0, 0, {effect});
    material.UpdateEffectChainSizes(*renderer_, Matrix4());
    ASSERT_EQ(material.PostFilterSizes().size(), 1u);
    EXPECT_EQ(*material.PostFilterSizes()[0], c.record);
  }
  // A second effect starts from the clamped size, and its sums saturate.
  grow_->SetGrowth(INT_MAX, 0, 0, 0);
  const MaterialEffectList effects = {MakeEffect(grow_), MakeEffect(grow_)};
  TestMaterial material(MaterialKind::MaterialKind_Solid, 100, 50, 1.0f, 0, 0, effects);
  grow_->calls.clear();
  material.UpdateEffectChainSizes(*renderer_, Matrix4());
  ASSERT_EQ(grow_->calls.size(), 2u);
  EXPECT_EQ(grow_->calls[1].width, INT_MAX);
  EXPECT_EQ(material.PostFilterSizes()[1]->GrowLeft, INT_MAX);
}

// The layer's PrimitiveGeometry as SetEffects sees it.
struct FakeGeometry {
  // Not the identity, so that handing it on is seen.
  static Matrix4 PlacedLayerMatrix() {
    Matrix4 m;
    m.Translate(7.0f, -4.0f, 2.0f);
    return m;
  }
  // SetEffects hands this matrix to the effects when it builds the quad; the test checks the first
  // growth call against it.
  Matrix4 matrix = PlacedLayerMatrix();
  std::vector<QuadCornerList> corners;
  const Matrix4& LayerMatrix() const { return matrix; }
  // Records the four corners SetEffects places, then writes a z back into the caller's points, so
  // any later use of those points by the material would see 99.
  void SetCorners(Point* points) {
    corners.push_back({points[0], points[1], points[2], points[3]});
    for (int k = 0; k < 4; ++k) points[k].z = 99.0f;  // a geometry writes its placed corners back
  }
};

// The quad is sized at the constructed 100 x 50 with aspect 1, giving (2 - 10, 3 - 5) and 120 x
// 60. The records are sized again at the current 300 x 200 with aspect 2, giving 320 x 210 from
// the one enabled effect.
TEST_F(AbstractMaterialTest, SetEffectsBuildsTheQuadAtTheConstructedSizeAndKeepsTheCurrentOne) {
  grow_->SetGrowth(10, 10, 5, 5);
  TestMaterial material(MaterialKind::MaterialKind_Solid, 100, 50, 1.0f, 2.0f, 3.0f);
  // Changes only the current size; OriginalWidth and OriginalHeight keep the constructed 100 x 50.
  material.SetSize(300, 200);
  material.SetPixelAspect(2.0);
  FakeGeometry geometry;
  grow_->calls.clear();
  material.SetEffects(*renderer_, {MakeEffect(grow_), MakeEffect(grow_, false)}, geometry);

  ASSERT_EQ(geometry.corners.size(), 1u);
  EXPECT_EQ(geometry.corners[0], Rectangle(2 - 10, 3 - 5, 120, 60));
  EXPECT_EQ(material.Width(), 300);
  EXPECT_EQ(material.Height(), 200);
  EXPECT_EQ(material.PixelAspect(), 2.0);
  EXPECT_EQ(material.Effects().size(), 2u);
  // Records and quad follow the current size again.
  ASSERT_EQ(material.PostFilterSizes().size(), 2u);
  EXPECT_EQ(*material.PostFilterSizes()[1], (PostFilteredDimension{320, 210, 10, 10, 5, 5}));
  // The quad was asked at the constructed aspect, the records again at the current one.
  ASSERT_EQ(grow_->calls.size(), 2u);
  EXPECT_EQ(grow_->calls[0].pixelAspect, 1.0f);
  EXPECT_EQ(grow_->calls[0].width, 100);
  EXPECT_EQ(grow_->calls[1].pixelAspect, 2.0f);
  EXPECT_EQ(grow_->calls[1].width, 300);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(grow_->calls[0].transform[k], geometry.matrix[k]);

  // A failing effect leaves the current size as it was.
  grow_->throwOnCall = true;
  EXPECT_THROW(material.SetEffects(*renderer_, {MakeEffect(grow_)}, geometry), std::runtime_error);
  EXPECT_EQ(material.Width(), 300);
  EXPECT_EQ(material.Height(), 200);
  EXPECT_EQ(material.PixelAspect(), 2.0);
}

TEST_F(AbstractMaterialTest, ConstructionKeepsTheLayerValuesAndTheEffectsWeakly) {
  auto effect = MakeEffect(grow_);
  TestMaterial material(MaterialKind::MaterialKind_Image, 640, 360, 0.9f, -1.5f, 2.5f, {effect});
  EXPECT_EQ(material.Kind(), MaterialKind::MaterialKind_Image);
  EXPECT_EQ(material.OriginalWidth(), 640);
  EXPECT_EQ(material.OriginalHeight(), 360);
  EXPECT_EQ(material.OffsetX(), -1.5f);
  EXPECT_EQ(material.OffsetY(), 2.5f);
  EXPECT_EQ(material.CompositionTime(), 1000);
  EXPECT_EQ(material.LayerTime(), 400);
  EXPECT_EQ(material.CompositionFrame(), 25);
  EXPECT_EQ(material.LayerFrame(), 10);
  EXPECT_EQ(material.LayerFrameCount(), 50);
  EXPECT_EQ(material.BlendMode(), 3);
  EXPECT_EQ(material.PixelAspect(), static_cast<double>(0.9f));
  EXPECT_EQ(material.OriginalPixelAspect(), static_cast<double>(0.9f));
  EXPECT_TRUE(material.PostFilterSizes().empty());
  EXPECT_FALSE(material.KeptCanvas());
  ASSERT_EQ(material.Effects().size(), 1u);
  EXPECT_EQ(material.Effects()[0].lock(), effect);
  // A count of 1 means only this test's pointer owned the effect, so the material's copy is weak.
  const long uses = effect.use_count();
  effect.reset();
  EXPECT_EQ(uses, 1) << "the material holds its effects weakly";
  EXPECT_TRUE(material.Effects()[0].expired());
}

// The base class's default bodies: GetSize reports the settings' maximum size, and the static
// GetMediaSize reports the settings' working size. RenderLayerTexture returns 1 when there is no
// list at the first index and 2 once the renderer is aborted, and ApplyMasks returns 0 without a
// mask list.
TEST_F(AbstractMaterialTest, BaseBodiesAnswerUntilTheirPassesAreIn) {
  kavo::lumo::lib::RendererSettings settings;
  settings.maxWidth = 8000;
  settings.maxHeight = 6000;
  settings.sizeWidth = 1280;
  settings.sizeHeight = 720;
  TestMaterial material(MaterialKind::MaterialKind_Solid, 10, 10);
  int32_t w = 0, h = 0;
  material.GetSize(settings, w, h);
  EXPECT_EQ(w, 8000);
  EXPECT_EQ(h, 6000);
  TestMaterial::GetMediaSize(settings, w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);

  // No list at the first index: no picture (never "done").
  kavo::lumo::lib::TriangleListVector lists;
  // The group records and lookup tables come with later passes; the stubs never read them.
  alignas(std::vector<int>) unsigned char unread[sizeof(std::vector<int>)] = {};
  const auto& groups = *reinterpret_cast<const kavo::lumo::lib::LayerGroupRecords*>(unread);
  auto& lookup = *reinterpret_cast<kavo::lumo::lib::RenderLookupTables*>(unread);
  EXPECT_EQ(material.RenderLayerTexture(nullptr, 0, lists, 0, 0, nullptr, *renderer_, 2, 100, 100, 1.0f, groups,
                                        lookup, 15),
            1);
  // The aborted flag is renderer state, so it is cleared again after the check.
  renderer_->SetRenderAborted(true);
  EXPECT_EQ(material.RenderLayerTexture(nullptr, 0, lists, 0, 0, nullptr, *renderer_, 2, 100, 100, 1.0f, groups,
                                        lookup, 15),
            2);
  renderer_->SetRenderAborted(false);

  // Without a mask list the mask pass has nothing to do (the pass itself:
  // LayerMaskPassTest).
  EXPECT_EQ(material.ApplyMasks(nullptr, *renderer_, 2), 0);
}

}  // namespace
