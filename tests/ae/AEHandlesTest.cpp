// The AEGP handles of a call: one pointer per object within a call, keys of
// time-bound handles, text outlines by road, the live-handle check, and the
// path suite over text-outline contours.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/TextOutlines.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "engine/manager/PluginManager.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;
using Vertex = kavo::lumo::TextBoxOutlineVertex;

// Renders nothing and never claims the render thread; the tests need only that some render manager
// is set.
class HandlesTestRenderManager : public project::AbstractRenderManager {
 public:
  bool IsRenderThread() const override { return false; }
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool, const float*,
                            bool) override {}
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>&, int,
                                     const std::shared_ptr<zytl::gl::ZyTexture>&, int, const zytl::ZyID&, bool,
                                     const float*, bool) override {}
};

// Two glyphs: the first with two contours, the second with one; times noted.
struct HandlesTestOutlines {
  // The layer and composition times of each call, in call order.
  std::vector<std::pair<int, int>> times;
  // The last text data asked for, compared by address only.
  kavo::lumo::LumoTextData* textData = nullptr;
  ae::TextOutlineContours operator()(kavo::lumo::LumoTextData& data, const project::Matrix4&,
                                     const std::shared_ptr<project::TextBox>&, int layerTime, int compositionTime) {
    times.emplace_back(layerTime, compositionTime);
    textData = &data;
    // Three contours in all, of 2, 1 and 3 vertices, whose first x values are 1, 5 and 7.
    return {{{Vertex{1, 2, 1, 2, 1, 2}, Vertex{3, 4, 3, 4, 3, 4}}, {Vertex{5, 6, 5, 6, 5, 6}}},
            {{Vertex{7, 8, 7, 8, 7, 8}, Vertex{9, 10, 9, 10, 9, 10}, Vertex{11, 12, 11, 12, 11, 12}}}};
  }
};

// A manager with no plug-ins, and a project with a 64 x 32 picture layer carrying one mask and a
// text layer from frame 10. Both layers sit in a 640 x 360 composition at 25 fps of 250 frames.
class AEHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = ae::PluginManager::Create(nullptr, L"/nonexistent", L"", L"Host", 2000, &callbacks_, 0,
                                         ae::PluginManager::LogNothing, false, false, nullptr);
    manager_->WaitOnPluginLoad();
    project_ = std::make_shared<project::Project>(L"Handles");
    image_ = project::ImageAsset::Create(L"Picture", 64, 32, L"");
    project_->Assets().Add(image_);
    composition_ =
        project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(640, 360, 25.0, 250));
    project_->Assets().Add(composition_);
    layer_ = project::AssetLayer::Create(L"Picture", image_, 0, 250);
    composition_->AddLayer(layer_);
    mask_ = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
    layer_->AddMask(mask_);
    text_ = project::TextLayer::Create(L"Title", 10, 250, nullptr);
    composition_->AddLayer(text_);
    // Text data the outlines are asked of: its address only is compared.
    textData_ = std::shared_ptr<kavo::lumo::LumoTextData>(project_, reinterpret_cast<kavo::lumo::LumoTextData*>(
                                                                        project_.get()));
    manager_->SetLumoTextData(textData_);
    // std::ref makes the source call this fixture's outlines_, so the tests can read what it
    // recorded.
    ae::SetTextOutlinesSourceForTesting(std::ref(outlines_));
  }
  // Cleared so that no later test calls into this destroyed fixture.
  void TearDown() override { ae::SetTextOutlinesSourceForTesting(nullptr); }

  // Each PFProg is one call with its own handle manager, and its handles end with it.
  std::unique_ptr<ae::PFProg> Call() {
    return std::make_unique<ae::PFProg>(PF_Cmd_COMPLETELY_GENERAL, manager_.get(), nullptr, nullptr);
  }

  project::SimpleCallbacks callbacks_;
  std::shared_ptr<ae::PluginManager> manager_;
  std::shared_ptr<project::Project> project_;
  std::shared_ptr<project::ImageAsset> image_;
  std::shared_ptr<project::CompositionAsset> composition_;
  std::shared_ptr<project::AbstractLayer> layer_;
  std::shared_ptr<project::Mask> mask_;
  std::shared_ptr<project::TextLayer> text_;
  std::shared_ptr<kavo::lumo::LumoTextData> textData_;
  HandlesTestOutlines outlines_;
  // The manager holds it weakly.
  std::shared_ptr<HandlesTestRenderManager> renderManager_ = std::make_shared<HandlesTestRenderManager>();
};

TEST_F(AEHandlesTest, OnePointerPerObjectWithinACallAndANewOneInTheNext) {
  auto first = Call();
  ae::AEHandleManager& handles = *first->handleManager;
  ae::LayerHandle* layer = handles.LayerHandleFor(project_, layer_);
  ASSERT_NE(layer, nullptr);
  // Asking again in the same call gives the same pointer.
  EXPECT_EQ(handles.LayerHandleFor(project_, layer_), layer);
  EXPECT_EQ(layer->Kind(), ae::kAEHandleLayer);
  EXPECT_EQ(layer->ObjectID(), layer_->ID());
  // The handle's owner is the call that made it.
  EXPECT_EQ(layer->owner, first.get());

  auto second = Call();
  ae::LayerHandle* next = second->handleManager->LayerHandleFor(project_, layer_);
  // Another call gives another pointer for the same layer, and the first stays live while its call
  // does.
  EXPECT_NE(next, layer);
  EXPECT_EQ(ae::AEHandle::Live(layer), layer);
  // The first call ends: its handle dangles and the check refuses it.
  first.reset();
  // Once its call ends, the same address is neither live nor of any kind.
  EXPECT_EQ(ae::AEHandle::Live(layer), nullptr);
  EXPECT_EQ(ae::AEHandle::KindOf(layer), ae::kAEHandleNone);
  EXPECT_EQ(ae::AEHandle::Live(next), next);
  EXPECT_EQ(ae::AEHandle::KindOf(nullptr), ae::kAEHandleNone);
  int notAHandle = 0;
  // An address that no call gave out is not live.
  EXPECT_EQ(ae::AEHandle::Live(&notAHandle), nullptr);

  // A layer deleted during the call: the pointer stays, the object is gone.
  auto gone = project::AssetLayer::Create(L"Gone", image_, 0, 10);
  ae::LayerHandle* goneHandle = second->handleManager->LayerHandleFor(project_, gone);
  gone.reset();
  EXPECT_EQ(ae::AEHandle::Live(goneHandle), goneHandle);
  // The handle does not keep the layer alive: its object id is null once the last reference is
  // gone.
  EXPECT_TRUE(goneHandle->ObjectID().IsNull());
}

TEST_F(AEHandlesTest, KindsAndObjectsOfEveryFactory) {
  auto call = Call();
  ae::AEHandleManager& handles = *call->handleManager;
  ae::MaskHandle* mask = handles.MaskHandleFor(project_, layer_, mask_);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Kind(), ae::kAEHandleMask);
  EXPECT_EQ(mask->ObjectID(), layer_->ID()) << "a mask stands for its layer";
  EXPECT_NE(static_cast<ae::AEHandle*>(mask), handles.LayerHandleFor(project_, layer_));

  // A composition asked for as an asset is its CompHandle, in both orders.
  ae::CompHandle* comp = handles.CompHandleFor(project_, composition_);
  ASSERT_NE(comp, nullptr);
  // Asked for as an asset, a composition gives the CompHandle already made. The second call asks
  // in the other order and also gets a single handle.
  EXPECT_EQ(handles.AssetHandleFor(project_, composition_), comp);
  EXPECT_EQ(comp->Kind(), ae::kAEHandleComp);
  auto other = Call();
  ae::AEHandle* asAsset = other->handleManager->AssetHandleFor(project_, composition_);
  ASSERT_NE(asAsset, nullptr);
  EXPECT_EQ(asAsset->Kind(), ae::kAEHandleComp);
  EXPECT_EQ(other->handleManager->CompHandleFor(project_, composition_), asAsset);

  ae::AEHandle* image = handles.AssetHandleFor(project_, image_);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Kind(), ae::kAEHandleAsset);
  EXPECT_EQ(image->ObjectID(), image_->ID());
  // A null layer gives no handle.
  EXPECT_EQ(handles.LayerHandleFor(project_, nullptr), nullptr);
}

TEST_F(AEHandlesTest, TimeBoundHandlesKeyOnMillisecondsInTheirOwnSpace) {
  manager_->SetRenderManager(renderManager_);
  auto call = Call();
  ae::AEHandleManager& handles = *call->handleManager;
  // Two times share a handle only when value * 1000 / scale gives the same whole millisecond. 1/2
  // and 500/1000 are both 500 ms, and 999/1000000 and 0/25 are both 0 ms, while 500 and 501 ms, or
  // -1 and 1 ms, differ.
  struct Case {
    A_Time a, b;
    bool same;
  } cases[] = {
      {{500, 1000}, {501, 1000}, false},
      {{1, 2}, {500, 1000}, true},
      {{-1, 1000}, {-1, 1000}, true},
      {{999, 1000000}, {0, 25}, true},  // both truncate to 0 ms
      {{-1, 1000}, {1, 1000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a.value) + "/" + std::to_string(c.a.scale));
    // Text outlines and mask outlines follow the same keys.
    ae::TextOutlinesHandle* a = handles.TextOutlinesHandleFor(project_, text_, c.a);
    ae::TextOutlinesHandle* b = handles.TextOutlinesHandleFor(project_, text_, c.b);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a == b, c.same);
    ae::MaskOutlineHandle* ma = handles.MaskOutlineHandleFor(project_, layer_, mask_, c.a);
    ae::MaskOutlineHandle* mb = handles.MaskOutlineHandleFor(project_, layer_, mask_, c.b);
    ASSERT_NE(ma, nullptr);
    EXPECT_EQ(ma == mb, c.same);
    EXPECT_EQ(ma->Kind(), ae::kAEHandleMaskOutline);
    // A mask outline's object is its layer.
    EXPECT_EQ(ma->ObjectID(), layer_->ID());
  }
  // At -1 ms a time-bound handle is not the object handle of its layer or mask.
  ae::AEHandle* outlinesAtMinusOne = handles.TextOutlinesHandleFor(project_, text_, A_Time{-1, 1000});
  EXPECT_EQ(outlinesAtMinusOne->Kind(), ae::kAEHandleTextOutlines);
  EXPECT_EQ(handles.LayerHandleFor(project_, text_)->Kind(), ae::kAEHandleLayer);
  EXPECT_EQ(handles.MaskHandleFor(project_, layer_, mask_)->Kind(), ae::kAEHandleMask);
  // A scale of 0 gives no handle rather than a division by zero.
  const size_t before = handles.Count();
  EXPECT_EQ(handles.TextOutlinesHandleFor(project_, text_, A_Time{5, 0}), nullptr);
  EXPECT_EQ(handles.MaskOutlineHandleFor(project_, layer_, mask_, A_Time{5, 0}), nullptr);
  // Refused times leave the handle count unchanged.
  EXPECT_EQ(handles.Count(), before);
  // Outlines are built once per key: at 500 ms (twice asked), 501, -1, 0, 1.
  EXPECT_EQ(outlines_.times.size(), 5u);
}

// The path suite works on the outline handles themselves: each contour's handle, cast to a path
// pointer, answers its segment count, whether it is open, and its vertices.
TEST_F(AEHandlesTest, TextOutlinesByRoadAndThroughThePathSuite) {
  // Outside a render without the application's render manager: none.
  {
    auto call = Call();
    // Asked for before any render manager is set, the handle exists but is empty, and the source
    // is never called.
    ae::TextOutlinesHandle* outlines = call->handleManager->TextOutlinesHandleFor(project_, text_, A_Time{20, 100});
    ASSERT_NE(outlines, nullptr);
    EXPECT_TRUE(outlines->outlines.empty());
    EXPECT_TRUE(outlines_.times.empty());
  }
  // With one: the manager's text data, at 200 ms of the layer starting at
  // frame 10 of a 25 fps composition (400 ms).
  manager_->SetRenderManager(renderManager_);
  auto call = Call();
  ae::TextOutlinesHandle* outlines = call->handleManager->TextOutlinesHandleFor(project_, text_, A_Time{20, 100});
  ASSERT_NE(outlines, nullptr);
  ASSERT_EQ(outlines_.times.size(), 1u);
  // 20/100 is 200 ms of layer time; the composition time adds the layer's start.
  EXPECT_EQ(outlines_.times[0], std::make_pair(200, 200 + text_->StartTime(project_->Assets())));
  EXPECT_EQ(outlines_.textData, textData_.get());
  ASSERT_EQ(outlines->outlines.size(), 3u) << "one path per contour, glyph by glyph";
  const size_t expectedSizes[] = {2, 1, 3};
  const float expectedFirstX[] = {1, 5, 7};
  for (size_t i = 0; i < 3; ++i) {
    ae::PathOutlineHandle* path = outlines->outlines[i].get();
    EXPECT_EQ(path->Kind(), ae::kAEHandlePathOutline);
    EXPECT_EQ(path->ObjectID(), text_->ID());
    // The path suite takes the handle's AEHandle address as its path pointer.
    auto* pointer = reinterpret_cast<PF_PathOutlinePtr>(static_cast<ae::AEHandle*>(path));
    A_long segments = -1;
    EXPECT_EQ(ae::PF_PathNumSegments(nullptr, pointer, &segments), PF_Err_NONE);
    EXPECT_EQ(segments, static_cast<A_long>(expectedSizes[i]));
    PF_Boolean open = 1;
    EXPECT_EQ(ae::PF_PathIsOpen(nullptr, pointer, &open), PF_Err_NONE);
    // Each contour is a closed path.
    EXPECT_EQ(open, 0);
    PF_PathVertex vertex{};
    ASSERT_EQ(ae::PF_PathVertexInfo(nullptr, pointer, 0, &vertex), PF_Err_NONE);
    // In the frame of the text layer's own picture.
    EXPECT_EQ(vertex.x, ae::PathFrameSize(*text_, project_.get()).width / 2.0 + expectedFirstX[i]);
    // An index equal to the segment count is one past the last vertex.
    EXPECT_EQ(ae::PF_PathVertexInfo(nullptr, pointer, static_cast<A_long>(expectedSizes[i]), &vertex),
              PF_Err_BAD_CALLBACK_PARAM);
  }
  // Other handles are no paths.
  auto* notAPath = reinterpret_cast<PF_PathOutlinePtr>(
      static_cast<ae::AEHandle*>(call->handleManager->LayerHandleFor(project_, text_)));
  A_long segments = -1;
  // A layer handle is not a path and gives invalid index.
  EXPECT_EQ(ae::PF_PathNumSegments(nullptr, notAPath, &segments), PF_Err_INVALID_INDEX);
  // A path of an ended call is refused.
  auto* kept = reinterpret_cast<PF_PathOutlinePtr>(static_cast<ae::AEHandle*>(outlines->outlines[0].get()));
  call.reset();
  EXPECT_EQ(ae::PF_PathNumSegments(nullptr, kept, &segments), PF_Err_INVALID_INDEX);
  // Refusing the path of an ended call also sets the count to 0.
  EXPECT_EQ(segments, 0);
}

TEST_F(AEHandlesTest, TwoThreadsOfOneCallGetTheSameHandles) {
  auto call = Call();
  ae::AEHandleManager& handles = *call->handleManager;
  std::atomic<ae::AEHandle*> seen[2] = {{nullptr}, {nullptr}};
  std::atomic<bool> stable{true};
  auto work = [&](int slot) {
    for (int i = 0; i < 200; ++i) {
      ae::AEHandle* h = handles.LayerHandleFor(project_, layer_);
      ae::AEHandle* expected = nullptr;
      // Each thread keeps the first handle it saw, and any later different one marks the run
      // unstable.
      if (!seen[slot].compare_exchange_strong(expected, h) && expected != h) stable = false;
      if (ae::AEHandle::Live(h) != h) stable = false;
      // Both threads ask the same 200 keys, 0 to 199 ms.
      handles.MaskOutlineHandleFor(project_, layer_, mask_, A_Time{i, 1000});
    }
  };
  std::thread other(work, 1);
  // The main thread works slot 0 while the other thread works slot 1 at the same time.
  work(0);
  other.join();
  EXPECT_TRUE(stable);
  EXPECT_EQ(seen[0].load(), seen[1].load());
  // 1 layer handle plus 200 mask outline handles: the two threads shared each key rather than each
  // making its own.
  EXPECT_EQ(handles.Count(), 201u);
}

// The probe plug-in asks the PF Interface suite for handles in each call:
// its own layer is served; the effect handle is not yet, and gives none. A path it
// keeps from an earlier call is read while that call lives, refused after.
TEST(AEHandlesProbe, TheEffectLayerIsOneHandleAndAKeptPathIsRefusedOnceItsCallEnds) {
  pendrel::test::AERenderFixture f("ae_aegp_probe", 25.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG");
  auto text = project::TextLayer::Create(L"Title", 0, 250, nullptr);
  f.Composition()->AddLayer(text);
  auto renderManager = std::make_shared<HandlesTestRenderManager>();
  f.Manager().SetRenderManager(renderManager);
  const std::shared_ptr<project::Project>& owner = f.TheProject();
  f.Manager().SetLumoTextData(
      std::shared_ptr<kavo::lumo::LumoTextData>(owner, reinterpret_cast<kavo::lumo::LumoTextData*>(owner.get())));
  HandlesTestOutlines outlines;
  ae::SetTextOutlinesSourceForTesting(std::ref(outlines));
  // A call made outside the plug-in, whose text outline handle the plug-in then keeps.
  auto earlier = std::make_unique<ae::PFProg>(PF_Cmd_COMPLETELY_GENERAL, &f.Manager(), nullptr, nullptr);
  ae::TextOutlinesHandle* handle = earlier->handleManager->TextOutlinesHandleFor(owner, text, A_Time{0, 1000});
  // The source is cleared once the outlines are built, so nothing later reaches the local
  // outlines.
  ae::SetTextOutlinesSourceForTesting(nullptr);
  ASSERT_NE(handle, nullptr);
  ASSERT_EQ(handle->outlines.size(), 3u);
  auto keep = reinterpret_cast<void (*)(void*)>(f.PluginSymbol("AEGPProbeKeepPath"));
  ASSERT_NE(keep, nullptr);
  // Hands the plug-in the first contour's path, the one with 2 segments.
  keep(static_cast<ae::AEHandle*>(handle->outlines[0].get()));

  // Time 0 at a scale of 25600.
  const A_Time time{0, 25600};
  f.ClearLog();
  f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, nullptr);
  const std::vector<std::string> first = f.Log();
  // Three log lines: the effect layer, the new effect handle and the kept path.
  ASSERT_EQ(first.size(), 3u);
  // The effect's own layer: one handle, asked twice.
  unsigned long one = 0, two = 0;
  // The two handles are read as hex addresses, which must be equal and non-null.
  ASSERT_EQ(std::sscanf(first[0].c_str(), "generic effect-layer err=0 first=%lx second=%lx", &one, &two), 2);
  EXPECT_NE(one, 0ul);
  EXPECT_EQ(one, two);
  // The effect reference serves as its own effect handle.
  unsigned long effect = 0, effectAgain = 0;
  ASSERT_EQ(std::sscanf(first[1].c_str(), "generic new-effect err=0 first=%lx second=%lx", &effect, &effectAgain), 2);
  EXPECT_NE(effect, 0ul);
  EXPECT_EQ(effect, effectAgain);
  EXPECT_EQ(first[2], "generic kept-path err=0 segments=2");
  // Ending the earlier call frees the kept path's handle.
  earlier.reset();
  f.ClearLog();
  f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, nullptr);
  const std::vector<std::string> log = f.Log();
  ASSERT_EQ(log.size(), 3u);
  // The same request now gives invalid index and 0 segments.
  EXPECT_EQ(log[2], "generic kept-path err=" + std::to_string(PF_Err_INVALID_INDEX) + " segments=0");
  // Passes null in place of the kept path.
  keep(nullptr);
}

}  // namespace
