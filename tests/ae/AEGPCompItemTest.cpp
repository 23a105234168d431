// The Comp and Item suites over a small project: compositions, items and
// the layers a plug-in makes, called through the served tables with handles
// of one plug-in call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPCompSuite.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/PFProg.h"
#include "ae/host/SuiteFillers.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/plugins/EditLink.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;
using CompItemSlot = void (*)();

// Acquires a served suite table by name and version, expecting acquisition to answer 0; the table
// comes back null when the suite or version is not served, and callers assert on that.
const void* CompItemTable(const char* suite, int32_t version) {
  const void* table = nullptr;
  EXPECT_EQ(ae::AcquireSuite(suite, version, &table), 0);
  return table;
}

// Reads one entry of a suite table as a function pointer of type F. Slots are 1-based, so slot n
// sits at byte offset (n - 1) * sizeof(pointer); slot 25 is the 25th pointer, 24 pointers in.
template <typename F>
F CompItemSlotAs(const void* table, int slot) {
  CompItemSlot f;
  // Copies the pointer bytes out of the table rather than casting the table to an array of
  // pointers.
  std::memcpy(&f, static_cast<const char*>(table) + (slot - 1) * sizeof f, sizeof f);
  return reinterpret_cast<F>(f);
}

// One plug-in call on the probe's instance: its handles, the composition
// (25 fps, 250 frames) and the application's log.
class CompItemCall {
 public:
  // Loads the probe plug-in at 25 fps with its own log variable, then links the instance so that
  // suite calls that change the project reach the application's callbacks.
  CompItemCall() : f("ae_aegp_probe", 25.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {
    f.Instance().SetEditLink(&link);
  }

  // The fixture's composition as the handle this call's handle manager hands out; asking twice
  // gives the same handle, which later tests compare against.
  AEGP_CompH Comp() { return Comp(f.Composition()); }
  AEGP_CompH Comp(const std::shared_ptr<project::CompositionAsset>& c) {
    // The manager's handle goes through AEHandle* first so the AEGP type is made from the base
    // handle pointer.
    return reinterpret_cast<AEGP_CompH>(static_cast<ae::AEHandle*>(prog.handleManager->CompHandleFor(project(), c)));
  }
  AEGP_LayerH Layer(const std::shared_ptr<project::AbstractLayer>& layer) {
    return reinterpret_cast<AEGP_LayerH>(
        static_cast<ae::AEHandle*>(prog.handleManager->LayerHandleFor(project(), layer)));
  }
  // Item handles are the same objects as composition, layer, effect and asset handles, so an item
  // is just the handle pointer retyped.
  AEGP_ItemH Item(const void* handle) { return static_cast<AEGP_ItemH>(const_cast<void*>(handle)); }
  std::weak_ptr<project::Project> project() { return f.TheProject(); }
  // The application's recorded calls with every "PluginsLoaded()" removed, so expectations list
  // only the calls the suite functions made.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = f.Callbacks().Calls();
    calls.erase(std::remove(calls.begin(), calls.end(), "PluginsLoaded()"), calls.end());
    return calls;
  }

  // Declared before prog, which takes the fixture's instance when it is built.
  pendrel::test::AERenderFixture f;
  // Active from the start; SetItemCurrentTime turns it off to show that an unlinked call reaches
  // nothing.
  project::EditLink link{true};
  ae::PFProg prog{PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, &f.Instance()};
};

// The layer behind a layer handle, or null when the handle is not live, is of another kind, or its
// layer has already been destroyed and the weak pointer no longer locks.
std::shared_ptr<project::AbstractLayer> CompItemLayerOf(AEGP_LayerH layer) {
  ae::AEHandle* h = ae::AEHandle::Live(layer);
  if (h == nullptr || h->Kind() != ae::kAEHandleLayer) return nullptr;
  return static_cast<ae::LayerHandle*>(h)->layer.lock();
}

// --- tables ---

struct CompItemFillerCase {
  const char* suite;
  int32_t version;
  int slot;
  // Position of the pointer the filler must null, counted from 1 as in the function's parameter
  // list.
  int outputArgument;  // 1-based
  A_Err answer;
};

// Each case calls one slot with every argument zero except its output pointer, and expects the
// slot to write null there and answer the listed code.
TEST(AEGPCompSuite, FillersNullTheirOutputAndAnswerTheirCode) {
  const std::vector<CompItemFillerCase> cases = {
      {kAEGPCompSuite, 25, 25, 4, 13}, {kAEGPCompSuite, 25, 26, 8, 13}, {kAEGPCompSuite, 25, 27, 3, 0},
      {kAEGPCompSuite, 25, 34, 3, 13}, {kAEGPCompSuite, 25, 35, 4, 13}, {kAEGPCompSuite, 25, 40, 2, 13},
      {kAEGPCompSuite, 25, 41, 3, 13}, {kAEGPCompSuite, 18, 28, 2, 13}, {kAEGPCompSuite, 18, 29, 3, 13},
      {kAEGPCompSuite, 14, 26, 4, 13}, {kAEGPCompSuite, 7, 18, 3, 13},  {kAEGPCompSuite, 9, 18, 3, 0},
      {kAEGPCompSuite, 6, 21, 4, 13},  {kAEGPCompSuite, 4, 12, 6, 13},  {kAEGPCompSuite, 4, 13, 8, 13},
      {kAEGPItemSuite, 11, 20, 3, 0},  {kAEGPItemSuite, 5, 20, 3, 0},   {kAEGPItemSuite, 3, 18, 3, 0}};
  for (const CompItemFillerCase& c : cases) {
    SCOPED_TRACE(std::string(c.suite) + " " + std::to_string(c.version) + " slot " + std::to_string(c.slot));
    const void* table = CompItemTable(c.suite, c.version);
    ASSERT_NE(table, nullptr);
    // A non-null sentinel, so the null check proves the filler wrote to it.
    void* out = reinterpret_cast<void*>(0x1234);
    void* a[8] = {};
    // Only the output argument gets a pointer; the other seven stay null.
    a[c.outputArgument - 1] = &out;
    using Eight = A_Err (*)(void*, void*, void*, void*, void*, void*, void*, void*);
    // The fillers read only the argument they null; the rest are zeros.
    EXPECT_EQ(CompItemSlotAs<Eight>(table, c.slot)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), c.answer);
    // Holds whether the answer is 0 or 13.
    EXPECT_EQ(out, nullptr);
  }
}

// --- compositions ---

TEST(AEGPCompSuite, TimesAreFramesInTheCompositionsTicks) {
  // Times are read through version 25 by slot number; each output starts at a sentinel so a
  // missing write would show.
  CompItemCall call;
  const void* v25 = CompItemTable(kAEGPCompSuite, 25);
  A_Time start{-1, 0}, duration{-1, 0}, display{-1, 0};
  A_FpLong rate = 0;
  A_Boolean drop = 9;
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, A_Time*)>(v25, 20)(call.Comp(), &start), 0);
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, A_Time*)>(v25, 21)(call.Comp(), &duration), 0);
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, A_Time*)>(v25, 29)(call.Comp(), &display), 0);
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, A_FpLong*)>(v25, 12)(call.Comp(), &rate), 0);
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, A_Boolean*)>(v25, 42)(call.Comp(), &drop), 0);
  EXPECT_EQ(start.value, 0);
  // The scale is 25 fps × 1024 ticks per frame = 25600, so one frame is 1024 ticks.
  EXPECT_EQ(start.scale, 25600u);
  // 250 frames × 1024 ticks = 256000.
  EXPECT_EQ(duration.value, 256000);
  EXPECT_EQ(duration.scale, 25600u);
  EXPECT_EQ(display.scale, 25600u);
  EXPECT_EQ(rate, 25.0);
  // The drop-frame flag starts at 9, so reading 0 proves it was written.
  EXPECT_EQ(drop, 0);
  // A composition handle is its item handle, and back.
  AEGP_ItemH item = nullptr;
  AEGP_CompH back = nullptr;
  EXPECT_EQ(CompItemSlotAs<A_Err (*)(AEGP_CompH, AEGP_ItemH*)>(v25, 2)(call.Comp(), &item), 0);
  // Compared as void* because the composition and item handle types differ.
  EXPECT_EQ(static_cast<void*>(item), static_cast<void*>(call.Comp()));
  EXPECT_EQ(ae::AEGP_GetCompFromItem(item, &back), 0);
  EXPECT_EQ(back, call.Comp());
}

TEST(AEGPCompSuite, DownsampleFactorIsTheInverseOfTheScaleAndNeverZero) {
  // The factor is the inverse of the scale (0.5 gives 2, 1/3 gives 3); scales of 1 and above, zero
  // and negatives give 1, and a tiny scale (1e-9) gives 32767.
  const std::vector<std::pair<double, int>> cases = {{1.0, 1}, {0.5, 2},   {0.25, 4}, {1.0 / 3.0, 3},
                                                     {2.0, 1}, {0.0, 1},   {-1.0, 1}, {1e-9, 32767}};
  for (const auto& [scale, factor] : cases) EXPECT_EQ(ae::AEGPDownsampleFactorFor(scale), factor) << scale;
  // Outside a render the factor is 1.
  ae::AEGPDownsampleFactor f{0, 0};
  EXPECT_EQ(ae::AEGP_GetCompDownsampleFactor(nullptr, &f), 0);
  EXPECT_EQ(f.xS, 1);
  EXPECT_EQ(f.yS, 1);
}

TEST(AEGPCompSuite, CompFromItemFollowsLayersAndEffects) {
  CompItemCall call;
  // A non-null sentinel, so each failing lookup below can be seen to null it.
  AEGP_CompH comp = reinterpret_cast<AEGP_CompH>(0x1);
  EXPECT_EQ(ae::AEGP_GetCompFromItem(call.Item(call.Layer(call.f.Layer())), &comp), 0);
  EXPECT_EQ(comp, call.Comp());
  // The instance's timeline is the composition; then an image asset.
  std::shared_ptr<project::EffectInstance> effect(&call.f.Instance(), [](project::EffectInstance*) {});
  const auto effectHandle = call.Item(call.prog.handleManager->EffectInstanceHandleFor(call.project(), effect));
  EXPECT_EQ(ae::AEGP_GetCompFromItem(effectHandle, &comp), 0);
  EXPECT_EQ(comp, call.Comp());
  const zytl::ZyID timeline = call.f.Instance().ParentTimelineID();
  // The first project asset is the image, not a composition, so the effect's timeline is no longer
  // a composition and the lookup answers 1 with a null composition.
  call.f.Instance().SetParentTimelineID(call.f.TheProject()->Assets().Assets().front()->ID());
  EXPECT_EQ(ae::AEGP_GetCompFromItem(effectHandle, &comp), 1);
  EXPECT_EQ(comp, nullptr);
  // Restores the composition timeline so the instance is whole again for the fixture's teardown.
  call.f.Instance().SetParentTimelineID(timeline);
  comp = reinterpret_cast<AEGP_CompH>(0x1);
  EXPECT_EQ(ae::AEGP_GetCompFromItem(nullptr, &comp), 1);
  EXPECT_EQ(comp, nullptr);
}

// Every version's creation and reading functions check the handle: another
// kind answers 3, a gone composition 1.
TEST(AEGPCompSuite, WrongAndGoneCompositionsAreRefusedInEveryVersion) {
  CompItemCall call;
  // Made outside the project and released at once, so its handle outlives the object it names.
  auto gone = project::CompositionAsset::Create(L"Gone", project::AudioVideoSettings(10, 10, 25.0, 10));
  AEGP_CompH goneHandle = call.Comp(gone);
  gone.reset();
  // A live handle of another kind, used where a composition is expected.
  const AEGP_CompH layerHandle = reinterpret_cast<AEGP_CompH>(call.Layer(call.f.Layer()));
  const AEGP_ColorVal grey{1.0, 0.5, 0.5, 0.5};
  struct Creation {
    int32_t version;
    int solid;
    bool utf16;
  };
  // Version and solid-creation slot: versions 25 and 15 take UTF-16 names (slots 23 and 17),
  // versions 14, 7 and 6 take narrow names (slots 17, 14 and 13).
  for (const Creation& c : {Creation{25, 23, true}, Creation{15, 17, true}, Creation{14, 17, false},
                            Creation{7, 14, false}, Creation{6, 13, false}}) {
    SCOPED_TRACE(c.version);
    const void* table = CompItemTable(kAEGPCompSuite, c.version);
    // A null or layer handle answers 3, the gone composition 1, and every refusal nulls the layer
    // output.
    for (const auto& [comp, answer] : {std::pair<AEGP_CompH, A_Err>{nullptr, 3}, {layerHandle, 3}, {goneHandle, 1}}) {
      AEGP_LayerH out = reinterpret_cast<AEGP_LayerH>(0x1);
      A_Err err;
      if (c.utf16) {
        const A_UTF16Char name[] = {'S', 0};
        err = CompItemSlotAs<decltype(&ae::AEGP_CreateSolidInCompUTF16)>(table, c.solid)(name, 4, 4, &grey, comp,
                                                                                         nullptr, &out);
      } else {
        err = CompItemSlotAs<decltype(&ae::AEGP_CreateSolidInCompNarrow)>(table, c.solid)("S", 4, 4, &grey, comp,
                                                                                          nullptr, &out);
      }
      EXPECT_EQ(err, answer);
      EXPECT_EQ(out, nullptr);
    }
  }
  A_FpLong rate = -1;
  EXPECT_EQ(ae::AEGP_GetCompFramerate(goneHandle, &rate), 1);
  EXPECT_EQ(ae::AEGP_GetCompFramerate(layerHandle, &rate), 3);
  A_Time t{};
  EXPECT_EQ(ae::AEGP_GetCompWorkAreaDuration(goneHandle, &t), 1);
  // The framerate calls refused both handles without writing, so the rate is still its sentinel.
  EXPECT_EQ(rate, -1);
  // No refused call may reach the application.
  EXPECT_TRUE(call.Calls().empty());
}

TEST(AEGPCompSuite, SolidEndsAtItsDurationInAnyScale) {
  struct SolidCase {
    const char* what;
    bool hasDuration;
    A_Time duration;
    A_Err answer;
    int endFrame;
  };
  // {2048, 25600} is 2048 / 1024 = 2 frames; {80, 1000} is 80 ms at 40 ms per frame = 2 frames;
  // with no duration the solid spans the composition's 250 frames; a zero scale answers 3.
  for (const SolidCase& c : {SolidCase{"two frames", true, {2048, 25600}, 0, 2},
                             SolidCase{"two frames in ms", true, {80, 1000}, 0, 2},
                             SolidCase{"no duration", false, {}, 0, 250},
                             SolidCase{"scale 0", true, {2048, 0}, 3, -1}}) {
    SCOPED_TRACE(c.what);
    // A fresh call for each case, so the asset count and the application's log start from the
    // fixture's own state.
    CompItemCall call;
    const size_t assets = call.f.TheProject()->Assets().Assets().size();
    const AEGP_ColorVal colour{1.0, 0.25, 0.5, 0.75};
    const A_UTF16Char name[] = {'S', 'o', 'l', 'i', 'd', 0};
    AEGP_LayerH out = nullptr;
    EXPECT_EQ(ae::AEGP_CreateSolidInCompUTF16(name, 64, 32, &colour, call.Comp(),
                                              c.hasDuration ? &c.duration : nullptr, &out),
              c.answer);
    // A refused creation nulls its output and tells the application nothing.
    if (c.answer != 0) {
      EXPECT_EQ(out, nullptr);
      EXPECT_TRUE(call.Calls().empty());
      continue;
    }
    const auto layer = CompItemLayerOf(out);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->EndFrame(), c.endFrame);
    EXPECT_EQ(layer->Name(), L"Solid");
    // The asset first, then the layer that shows it.
    const auto all = call.f.TheProject()->Assets().Assets();
    ASSERT_EQ(all.size(), assets + 1);
    const auto solid = std::dynamic_pointer_cast<project::SolidAsset>(all.back());
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->Width(), 64);
    // The colour is {alpha, red, green, blue}, so red reads 0.25.
    EXPECT_EQ(solid->Color().R(), 0.25f);
    EXPECT_EQ(call.Calls(), (std::vector<std::string>{"AddAssetToProject(" + solid->ID().ToString() + ")",
                                                      "AddLayerToComposition(" + layer->ID().ToString() + ")"}));
    A_long w = -1, h = -1;
    // The solid layer answers with the pixel size it was made with, 64 × 32.
    EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(out), &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
  }
}

TEST(AEGPCompSuite, CameraAndNullLayers) {
  CompItemCall call;
  AEGP_LayerH camera = nullptr, null = nullptr;
  const A_UTF16Char name[] = {'N', 0};
  // One frame: 1024 ticks at 25600 per second.
  const A_Time oneFrame{1024, 25600};
  EXPECT_EQ(ae::AEGP_CreateCameraInCompNarrow("Camera", ae::AEGPFloatPoint{1, 2}, call.Comp(), &camera), 0);
  EXPECT_EQ(ae::AEGP_CreateNullInComp(name, call.Comp(), &oneFrame, &null), 0);
  const auto cameraLayer = std::dynamic_pointer_cast<project::CameraLayer>(CompItemLayerOf(camera));
  ASSERT_NE(cameraLayer, nullptr);
  // No duration is given for a camera, so it spans the composition's 250 frames.
  EXPECT_EQ(cameraLayer->EndFrame(), 250);
  // A 50 mm lens over the composition's width.
  const float zoom = project::CameraLayer::CalculateLensZoom(project::CameraLayer::HorizontalFieldOfView(2), 100, 1.0);
  // The camera's zoom property and its focus distance both equal the lens zoom computed here for
  // the 100-pixel width.
  EXPECT_FLOAT_EQ(boost::get<float>(cameraLayer->Properties()->ValueAtTime("zoom", false, 0)), zoom);
  EXPECT_FLOAT_EQ(boost::get<float>(cameraLayer->Properties()->ValueAtTime("aperture", false, 0)), 17.72f);
  EXPECT_FLOAT_EQ(cameraLayer->FocusDistance(0), zoom);
  A_long w = -1, h = -1;
  EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(camera), &w, &h), 0);
  // A camera has no pixel size and answers 0 × 0.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  const auto nullLayer = CompItemLayerOf(null);
  ASSERT_NE(nullLayer, nullptr);
  // A null layer is made as a point layer.
  EXPECT_EQ(nullLayer->Kind(), project::LayerKindPoint);
  // The one-frame duration ends the null layer at frame 1.
  EXPECT_EQ(nullLayer->EndFrame(), 1);
  // Neither layer adds an asset, so the application sees only the two layer additions, in creation
  // order.
  EXPECT_EQ(call.Calls(), (std::vector<std::string>{"AddLayerToComposition(" + cameraLayer->ID().ToString() + ")",
                                                    "AddLayerToComposition(" + nullLayer->ID().ToString() + ")"}));
  // The fixture's own layer plus the camera and the null.
  EXPECT_EQ(call.f.Composition()->LayerCount(), 3u);
}

// --- items ---

TEST(AEGPItemSuite, ItemsWalkTheProjectsAssets) {
  CompItemCall call;
  // The project holds the image, then the composition.
  const auto assets = call.f.TheProject()->Assets().Assets();
  ASSERT_EQ(assets.size(), 2u);
  // Walking starts from the image's asset handle; the item after it is the composition's handle,
  // and after that comes null.
  const auto first = call.Item(call.prog.handleManager->AssetHandleFor(call.project(), assets[0]));
  AEGP_ItemH next = nullptr, last = reinterpret_cast<AEGP_ItemH>(0x1);
  EXPECT_EQ(ae::AEGP_GetNextProjItem(nullptr, first, &next), 0);
  EXPECT_EQ(static_cast<void*>(next), static_cast<void*>(call.Comp()));
  EXPECT_EQ(ae::AEGP_GetNextProjItem(nullptr, next, &last), 0);
  EXPECT_EQ(last, nullptr);
  last = reinterpret_cast<AEGP_ItemH>(0x1);
  // Without a current item the walk answers 3 and still nulls the output.
  EXPECT_EQ(ae::AEGP_GetNextProjItem(nullptr, nullptr, &last), 3);
  EXPECT_EQ(last, nullptr);
  // Outside a plug-in call there is no project to walk.
  AEGP_ItemH none = reinterpret_cast<AEGP_ItemH>(0x1);
  EXPECT_EQ(ae::AEGP_GetFirstProjItem(nullptr, &none), 0);
  EXPECT_EQ(none, nullptr);

  A_long type = -1;
  EXPECT_EQ(ae::AEGP_GetItemType(first, &type), 0);
  // The image and the composition answer different item types, 4 and 2.
  EXPECT_EQ(type, 4);
  EXPECT_EQ(ae::AEGP_GetItemType(next, &type), 0);
  EXPECT_EQ(type, 2);
  // A null item answers 1 and sets the type to 0.
  EXPECT_EQ(ae::AEGP_GetItemType(nullptr, &type), 1);
  EXPECT_EQ(type, 0);
}

TEST(AEGPItemSuite, ItemIDsAreStableAcrossCallsAndDistinct) {
  CompItemCall call;
  // A second call with its own handle manager, so its handle to the same layer is a different
  // object.
  ae::PFProg other{PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, &call.f.Instance()};
  const auto again = call.Item(other.handleManager->LayerHandleFor(call.project(), call.f.Layer()));
  A_long a = 0, b = 1, c = 2;
  EXPECT_EQ(ae::AEGP_GetItemID(call.Item(call.Layer(call.f.Layer())), &a), 0);
  EXPECT_EQ(ae::AEGP_GetItemID(again, &b), 0);
  EXPECT_EQ(ae::AEGP_GetItemID(call.Item(call.Comp()), &c), 0);
  // The ID depends on the object, not on the handle: both handles to the layer answer the same
  // number, equal to the hash of the layer's ZyID.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a, static_cast<A_long>(ae::AEGPItemIDHash(call.f.Layer()->ID())));
  A_long untouched = 77;
  // A null item answers 13 and leaves the output as it was.
  EXPECT_EQ(ae::AEGP_GetItemID(nullptr, &untouched), 13);
  EXPECT_EQ(untouched, 77);
  // The null identifier hashes to a fixed number; a change in any byte
  // changes the number.
  EXPECT_EQ(ae::AEGPItemIDHash(zytl::ZyID()), ae::AEGPItemIDHash(zytl::ZyID()));
  std::set<uint32_t> seen;
  // Eight identifiers, each with a single byte of the last part set to 1; with the null identifier
  // that gives nine, and all nine must hash differently.
  for (int byte = 0; byte < 8; ++byte) {
    uint8_t d4[8] = {};
    d4[byte] = 1;
    seen.insert(ae::AEGPItemIDHash(zytl::ZyID(0, 0, 0, d4)));
  }
  seen.insert(ae::AEGPItemIDHash(zytl::ZyID()));
  EXPECT_EQ(seen.size(), 9u);
}

TEST(AEGPItemSuite, DurationsAndDimensionsPerKind) {
  CompItemCall call;
  // A grade layer 320 × 240 and a point layer from frame 5 to 30 join the composition next to the
  // fixture's 100-wide layer.
  auto grade = project::GradeLayer::Create(L"Grade", 0, 10, 320, 240);
  call.f.Composition()->AddLayer(grade);
  auto point = project::PointLayer::Create(L"Null");
  point->SetFrames(5, 30);
  call.f.Composition()->AddLayer(point);
  A_Time t{};
  EXPECT_EQ(ae::AEGP_GetItemDuration(call.Item(call.Comp()), &t), 0);
  EXPECT_EQ(t.value, 256000);
  EXPECT_EQ(ae::AEGP_GetItemDuration(call.Item(call.Layer(point)), &t), 0);
  // Frames 5 to 30 are 25 frames, 25 × 1024 ticks.
  EXPECT_EQ(t.value, 25 * 1024);
  EXPECT_EQ(t.scale, 25600u);
  // A sentinel, so the refused call can be seen not to write.
  A_Time untouched{7, 7};
  EXPECT_EQ(ae::AEGP_GetItemDuration(nullptr, &untouched), 1);
  EXPECT_EQ(untouched.value, 7);
  A_long w = -1, h = -1;
  EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(call.Comp()), &w, &h), 0);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(call.Layer(call.f.Layer())), &w, &h), 0);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(call.Layer(point)), &w, &h), 0);
  // A point layer has no pixel size.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(ae::AEGP_GetItemDimensions(call.Item(call.Layer(grade)), &w, &h), 0);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
}

TEST(AEGPItemSuite, SetItemCurrentTimeMovesTheApplicationsTime) {
  CompItemCall call;
  auto point = project::PointLayer::Create(L"Null");
  // The point layer starts at frame 10, so layer times are offset by 10.
  point->SetFrames(10, 30);
  call.f.Composition()->AddLayer(point);
  // 3072 / 1024 = 3 frames; 120 ms at 40 ms per frame = 3 frames; a zero scale cannot be
  // converted.
  const A_Time threeFrames{3072, 25600}, inMs{120, 1000}, zeroScale{5, 0};
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(call.Item(call.Comp()), &threeFrames), 0);
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(call.Item(call.Comp()), &inMs), 0);
  // Three frames into a layer that starts at frame 10 moves the application to frame 13.
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(call.Item(call.Layer(point)), &threeFrames), 0);
  // A zero scale answers 3 and a null item 1; neither reaches the application.
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(call.Item(call.Comp()), &zeroScale), 3);
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(nullptr, &threeFrames), 1);
  // Not linked: the plug-in's time changes nothing.
  call.link.SetActive(false);
  EXPECT_EQ(ae::AEGP_SetItemCurrentTime(call.Item(call.Comp()), &threeFrames), 0);
  // One SetCTI for each accepted call made while linked, in call order.
  EXPECT_EQ(call.Calls(), (std::vector<std::string>{"SetCTI(3)", "SetCTI(3)", "SetCTI(13)"}));
}

}  // namespace
