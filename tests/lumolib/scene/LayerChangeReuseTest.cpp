// Scene builds reuse the lists of layers that did not change since the last
// build, refreshing only their masks or effects; layers that changed
// otherwise are built anew. No GL: the renderer has no GL members.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/geometry/PrimitiveTree.h"
#include "modules/lumo/lumolib/geometry/PrimitiveTreeNode2D.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/LayerChangeState.h"
#include "modules/lumo/lumolib/materials/LayerMaterialCache.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/RendererSettings.h"
#include "modules/lumo/lumolib/scene/SceneBuilder.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/materials/MaterialFixtures.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

// Each call makes a new path and mask, so masks added one after another are separate elements with
// their own IDs. The three points (-8,-8), (8,-8) and (0,8) form one triangle.
std::shared_ptr<project::Mask> ReuseMask() {
  auto path = std::make_shared<project::MotionPath>();
  for (const auto& p : {project::Point2D{-8, -8}, project::Point2D{8, -8}, project::Point2D{0, 8}})
    path->AddPoint(std::make_shared<project::PathPoint>(p));
  return std::make_shared<project::Mask>(path);
}

// Two solids (a over b) and a grade layer on top, each with a mask and an
// effect, built once with the changes then cleared, as the application
// clears them after a frame.
struct ReuseFixture {
  // The builder owns the project, and Get() hands it to the scene builder. FrameDone clears the
  // change marks on it.
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> main = builder.Composition(L"Main", 320, 180, 25.0, 250);
  std::shared_ptr<lumo::Renderer> renderer = kavo::lumo::CreateLumoRenderer();
  std::shared_ptr<project::GradeLayer> grade;
  std::shared_ptr<project::AssetLayer> a, b;
  std::shared_ptr<project::SolidAsset> aColour;
  std::shared_ptr<lumo::PrimitiveTree> tree;
  // Build resets this before every pass, so after a pass it holds the number of order numbers
  // handed out.
  lumo::DrawOrderCounter counter = 0;
  // Passed by reference into every pass and kept across passes, together with particleCapacity
  // below.
  lumo::ParticleOrderBuffer particles;
  uint32_t particleCapacity = 0;

  // Layers are added grade first, then a, then b. The builds visit them in reverse, so b gets
  // order number 0, a gets 1 and grade gets 2. Only grade and a get masks and an effect; b stays
  // bare as the control layer.
  ReuseFixture() {
    grade = builder.Add(main, project::GradeLayer::Create(L"grade", 0, 250, 64, 64));
    aColour = builder.Solid(L"a", 64, 32, project::KavoColor(1, 0, 0, 1));
    a = Drawable(project::AssetLayer::Create(L"a", aColour, 0, 250));
    b = Drawable(project::AssetLayer::Create(L"b", builder.Solid(L"b", 64, 32, project::KavoColor(0, 1, 0, 1)), 0, 250));
    // Both layers are viewed as AbstractLayer so the same mask and effect calls serve the grade
    // layer and the asset layer.
    for (const std::shared_ptr<project::AbstractLayer>& layer : {std::shared_ptr<project::AbstractLayer>(grade),
                                                                std::shared_ptr<project::AbstractLayer>(a)}) {
      layer->AddMask(ReuseMask());
      layer->AddMask(ReuseMask());
      // One effect per layer, so index 0 is the only effect index the tests touch.
      layer->AddEffect(pendrel::test::MakeEffect(std::make_shared<pendrel::test::GrowthPlugin>()));
    }
  }
  // The material property set is created before the layer joins Main. The tests later set values
  // such as opacity on it, and Drawable also adds layer c for the composition-change case.
  std::shared_ptr<project::AssetLayer> Drawable(std::shared_ptr<project::AssetLayer> layer) {
    project::CreateLayerMaterialProperties(*layer->Properties());
    return builder.Add(main, layer);
  }
  // A pass into a new tree, as a new composition material makes.
  std::vector<std::shared_ptr<lumo::TriangleList>> Build() {
    // Each pass gets an empty tree, so any shared list in the result must come from the renderer's
    // caches, not from the tree.
    tree = std::make_shared<lumo::PrimitiveTree>();
    // Resetting the counter restarts order numbers at 0 for every pass. After three lists the test
    // expects 3.
    counter = 0;
    // Frame 5 with prefix "0" and an identity parent matrix. Compute in a later test also uses
    // frame 5.
    lumo::SceneBuilder::BuildComposition(main, builder.Get(), 5, lumo::LayerMatrix(), {}, L"0", renderer.get(),
                                         nullptr, true, false, counter, particles, particleCapacity, tree, {});
    std::vector<std::shared_ptr<lumo::TriangleList>> out;
    // Null nodes and 3D nodes are skipped. The remaining 2D nodes append their lists in tree
    // order, which the tests take as visiting order.
    for (const auto& node : tree->Nodes())
      if (node && !node->Is3D()) static_cast<const lumo::PrimitiveTreeNode2D&>(*node).AppendTo(out);
    return out;
  }
  // Stands for the end of a frame. Only changes made after this call count for the next build.
  void FrameDone() { builder.Get()->ClearPixelDataChanges(); }
  std::vector<lumo::LayerChangeState> Changes() const {
    // The cache's list depends on the settings passed in, so it is read with the renderer's
    // current settings.
    return renderer->GetCanvasCache()->GetLayerMaterialCache()->ChangeList(renderer->Settings());
  }
};

// Linear search by layer ID. When no list matches, it returns a reference to a static empty
// pointer, so callers can test the result without a dangling reference.
const std::shared_ptr<lumo::TriangleList>& ListOf(const std::vector<std::shared_ptr<lumo::TriangleList>>& lists,
                                                  const project::AbstractLayer& layer) {
  for (const auto& list : lists)
    if (list->LayerID() == layer.ID()) return list;
  static const std::shared_ptr<lumo::TriangleList> none;
  return none;
}

// Unchanged: the very lists and materials go into the new tree, numbered
// in visiting order (last layer first); nothing is registered as changed.
TEST(LayerChangeReuse, UnchangedCompositionMakesNoNewListOrMaterial) {
  ReuseFixture f;
  const auto first = f.Build();
  // One list per layer: a, b and grade.
  ASSERT_EQ(first.size(), 3u);
  // Without clearing the marks left by setting up the fixture, the second build would see changes
  // and would not reuse the lists.
  f.FrameDone();
  const auto second = f.Build();
  ASSERT_EQ(second.size(), 3u);
  for (size_t i = 0; i < first.size(); ++i) {
    // Pointer equality: the second pass holds the very same list objects, not copies.
    EXPECT_EQ(second[i], first[i]) << i;
    EXPECT_EQ(second[i]->Material(), first[i]->Material()) << i;
  }
  EXPECT_EQ(ListOf(second, *f.b)->Geometry().OrderNumber(), 0);
  EXPECT_EQ(ListOf(second, *f.a)->Geometry().OrderNumber(), 1);
  EXPECT_EQ(ListOf(second, *f.grade)->Geometry().OrderNumber(), 2);
  // Three lists got one number each, although none was built anew.
  EXPECT_EQ(f.counter, 3);
  // A reused unchanged layer leaves no entry in the change list.
  EXPECT_TRUE(f.Changes().empty());
}

// What each change of layer `a` does to its list in the next build.
TEST(LayerChangeReuse, EachChangeRefreshesOnlyItsPart) {
  enum class Change { MaskProperty, MaskAdded, EffectProperty, LayerProperty, AssetColour, CompositionLayers, SceneOption1 };
  // kept means the same list object comes back. masks and effects are the part flags expected in
  // the change entry. firstMask and firstEffect are the index of the first changed element, or -1
  // for none.
  struct Case {
    const char* what;
    Change change;
    bool kept;
    bool masks, effects;
    int32_t firstMask, firstEffect;
  } cases[] = {
      {"second mask's opacity", Change::MaskProperty, true, true, false, 1, -1},
      {"a mask added", Change::MaskAdded, true, true, false, -1, -1},
      {"effect parameter", Change::EffectProperty, true, false, true, -1, 0},
      {"layer opacity", Change::LayerProperty, false, false, false, -1, -1},
      {"solid recoloured", Change::AssetColour, false, false, false, -1, -1},
      {"layer added to the composition", Change::CompositionLayers, false, false, false, -1, -1},
      {"scene option 1", Change::SceneOption1, false, false, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new fixture per case, so each case sees only its own change on top of a clean first build.
    ReuseFixture f;
    const auto first = f.Build();
    const auto before = ListOf(first, *f.a);
    ASSERT_TRUE(before);
    // A copy of the mask container, compared after the rebuild to see whether the masks were
    // refreshed.
    const auto masksBefore = before->Material()->Masks();
    f.FrameDone();
    switch (c.change) {
      case Change::MaskProperty: f.a->Masks()[1]->Properties()->SetStaticValue("opacity", 50.0f); break;
      case Change::MaskAdded: f.a->AddMask(ReuseMask()); break;
      // The effect has no "amount" parameter at first, so it is created before its value is
      // changed to 2.
      case Change::EffectProperty: f.a->Effects()[0]->Properties()->CreateProperty("amount", 1.0f); 
        f.a->Effects()[0]->Properties()->SetStaticValue("amount", 2.0f); break;
      case Change::LayerProperty: f.a->Properties()->SetStaticValue("opacity", 50.0f); break;
      case Change::AssetColour: f.aColour->SetColor(project::KavoColor(0, 0, 1, 1)); break;
      // Layer c shares a's solid asset, so the change is to the composition's layers and not to
      // a's content.
      case Change::CompositionLayers: f.Drawable(project::AssetLayer::Create(L"c", f.aColour, 0, 250)); break;
      case Change::SceneOption1: f.renderer->Settings().sceneOption = 1; break;
    }
    const auto second = f.Build();
    const auto after = ListOf(second, *f.a);
    ASSERT_TRUE(after);
    EXPECT_EQ(after == before, c.kept);
    // The other solid is kept unless everything is rebuilt.
    const bool all = c.change == Change::CompositionLayers || c.change == Change::SceneOption1;
    EXPECT_EQ(ListOf(second, *f.b) == ListOf(first, *f.b), !all);
    // Change entries are checked only for kept lists. A rebuilt layer has nothing refreshed to
    // report.
    if (!c.kept) continue;
    // A refreshed mask set gives the material a different mask container. For an effect change it
    // stays the same.
    EXPECT_EQ(after->Material()->Masks() != masksBefore, c.masks);
    const auto changes = f.Changes();
    ASSERT_EQ(changes.size(), 1u);
    // The entry holds a weak reference to the layer, so it is locked before being compared.
    EXPECT_EQ(changes[0].layer.lock(), f.a);
    EXPECT_EQ(changes[0].masksChanged, c.masks);
    EXPECT_EQ(changes[0].effectsChanged, c.effects);
    EXPECT_EQ(changes[0].firstChangedMask, c.firstMask);
    EXPECT_EQ(changes[0].firstChangedEffect, c.firstEffect);
    // New primitive IDs in visiting order.
    for (size_t i = 0; i < second.size(); ++i) EXPECT_EQ(second[i]->Geometry().OrderNumber(), static_cast<int32_t>(i));
  }
}

// The change table of the layer kinds, read without a scene.
TEST(LayerChangeReuse, ComputeReadsEachKindsChangeTypes) {
  ReuseFixture f;
  // The fixture is never built here. Compute reads the change marks straight from the layers, so
  // only the setup marks need clearing.
  f.FrameDone();
  const lumo::RendererSettings& settings = f.renderer->Settings();
  auto compute = [&](const std::shared_ptr<project::AbstractLayer>& layer) {
    return lumo::LayerChangeState::Compute(layer, f.main.get(), 5, settings);
  };
  auto unchanged = compute(f.grade);
  // A grade layer with no changes sets none of the four flags.
  EXPECT_FALSE(unchanged.rebuild || unchanged.masksChanged || unchanged.effectsChanged || unchanged.contentChanged);
  // Opacity of mask 0 flags the masks from index 0 and does not ask for a rebuild.
  f.grade->Masks()[0]->Properties()->SetStaticValue("opacity", 10.0f);
  auto masked = compute(f.grade);
  EXPECT_TRUE(masked.masksChanged);
  EXPECT_EQ(masked.firstChangedMask, 0);
  EXPECT_FALSE(masked.rebuild);
  // The grade layer's own opacity is a layer property, and that forces a rebuild.
  f.grade->Properties()->SetStaticValue("opacity", 10.0f);
  EXPECT_TRUE(compute(f.grade).rebuild);
  // Recolouring a's solid changes the content of a only, and content changes force a rebuild.
  f.aColour->SetColor(project::KavoColor(0, 0, 0, 1));
  auto content = compute(f.a);
  EXPECT_TRUE(content.contentChanged);
  EXPECT_TRUE(content.rebuild);

  // Text: always rebuilt while it receives ambient occlusion.
  auto text = project::TextLayer::Create(L"t", 0, 250, nullptr);
  project::CreateLayerMaterialProperties(*text->Properties());
  f.builder.Add(f.main, text);
  f.FrameDone();
  // With ambient occlusion off, a text layer that was just added and then cleared needs no
  // rebuild.
  EXPECT_FALSE(compute(text).rebuild);
  text->Properties()->SetStaticValue("receiveAmbientOcclusion", true);
  f.FrameDone();
  EXPECT_TRUE(compute(text).rebuild);
  // Switched back off so the camera checks below start from the plain case. The FrameDone that
  // follows clears this change.
  text->Properties()->SetStaticValue("receiveAmbientOcclusion", false);

  // A flat text layer follows a flagged active camera only with a parent.
  auto camera = project::CameraLayer::Create(L"camera", 0, 250);
  camera->SetCameraFlag(true);
  f.builder.Add(f.main, camera);
  f.FrameDone();
  // An active flagged camera alone does not rebuild an unparented flat text layer.
  EXPECT_FALSE(compute(text).rebuild);
  // Parenting to b, whose ID is taken here, is what links the text layer to the camera.
  text->SetParentLayer(f.b->ID());
  f.FrameDone();
  EXPECT_TRUE(compute(text).rebuild);
  camera->SetCameraFlag(false);
  // No FrameDone here: switching the camera flag off alone ends the rebuild, even though the
  // parent stays set.
  EXPECT_FALSE(compute(text).rebuild);
}

// Changed elements that left the list are not found.
TEST(LayerChangeReuse, FirstChangedIndexIgnoresElementsNoLongerListed) {
  project::MaskListObserver masks;
  std::vector<std::shared_ptr<project::Mask>> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(ReuseMask());
    masks.Add(made.back());
  }
  // Additions to the observer are cleared, so none of the three masks counts as changed.
  masks.ClearChanges();
  EXPECT_EQ(lumo::FirstChangedIndex(masks), -1);
  const auto gone = ReuseMask();
  // The ID of a mask that was never added is recorded. With no listed element matching it, the
  // result stays -1.
  masks.RecordChange(gone->ID());
  EXPECT_EQ(lumo::FirstChangedIndex(masks), -1);
  // Mask 2 changes before mask 1. The result is the lowest listed index, 1, not the first change
  // recorded, and setting a property reports itself to the observer.
  made[2]->Properties()->SetStaticValue("opacity", 20.0f);
  made[1]->Properties()->SetStaticValue("opacity", 20.0f);
  EXPECT_EQ(lumo::FirstChangedIndex(masks), 1);
}

TEST(LayerChangeReuse, CompositionNeedsRebuildTable) {
  ReuseFixture f;
  f.FrameDone();
  struct Case {
    int32_t sceneOption;
    bool cacheOption;
    int change;  // 0 none, 1 a layer, 2 type 1
    bool rebuild;
  } cases[] = {{0, false, 0, false}, {1, false, 0, true}, {0, true, 0, true}, {0, false, 1, true}, {0, false, 2, true}};
  for (const Case& c : cases) {
    // Packs the case into one traced number, so sceneOption 1 shows as 100 and change 2 as 2.
    SCOPED_TRACE(c.sceneOption * 100 + c.cacheOption * 10 + c.change);
    // Clears the marks left by the previous case. b stays hidden once hidden, but its change no
    // longer counts.
    f.FrameDone();
    // Fresh default settings each time, so only the two options in the case differ.
    lumo::RendererSettings settings;
    settings.sceneOption = c.sceneOption;
    settings.cacheOption = c.cacheOption;
    if (c.change == 1) f.b->SetVisible(false);
    // Marks Main itself with change type 1, with no layer touched.
    if (c.change == 2) f.main->MarkPixelDataChanged(1);
    EXPECT_EQ(lumo::CompositionNeedsRebuild(*f.main, settings), c.rebuild);
  }
}

}  // namespace
