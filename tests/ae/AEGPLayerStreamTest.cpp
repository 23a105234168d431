// The Layer and Stream suites through the probe plug-in: it walks the
// composition of its own layer and reads, writes and edits layers and
// streams as the test asks (text requests in a generic call), logging what
// the host answered. Edits the suites hand on are checked in the
// application's log and in the project.
#include <Imath/ImathMatrix.h>
#include <Imath/ImathVec.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "ae/host/AEGPSuites.h"
#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/SuiteFillers.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/layers/PointLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/plugins/EditLink.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;
using Point3D = project::Point3D;

// The probe (or its camera-tracker copy) on the fixture's first layer, with
// requests run in one generic call.
class AEGPProbeRun {
 public:
  // `rate` is the frame rate the fixture's composition is built with.
  explicit AEGPProbeRun(const char* plugin = "ae_aegp_probe", double rate = 30.0)
      : f(plugin, rate, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG") {}

  // Clears the probe's log, runs the ';'-separated requests in one generic call at time 0 (scale
  // 30720) and returns every line the probe logged.
  std::vector<std::string> Run(const std::string& requests) {
    f.ClearLog();
    const A_Time time{0, 30720};
    f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, const_cast<char*>(requests.c_str()));
    return f.Log();
  }
  // Returns the single line, or "lines: N" when the count differs, so a wrong count fails the
  // comparison instead of indexing past the end.
  std::string RunOne(const std::string& request) {
    const std::vector<std::string> log = Run(request);
    return log.size() == 1 ? log[0] : "lines: " + std::to_string(log.size());
  }
  template <class L>
  std::shared_ptr<L> Add(std::shared_ptr<L> layer) {
    f.Composition()->AddLayer(layer);
    return layer;
  }
  // Until the first call, the instance has no link attached, and the tests use that state as "not
  // linked".
  void Link(bool active) {
    link.SetActive(active);
    f.Instance().SetEditLink(&link);
  }
  // The application's log without its load notice.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls = f.Callbacks().Calls();
    calls.erase(std::remove(calls.begin(), calls.end(), "PluginsLoaded()"), calls.end());
    return calls;
  }

  // Declared before link; Link() attaches the link to this fixture's instance.
  pendrel::test::AERenderFixture f;
  project::EditLink link{true};
};

std::string AEGPLayerIdText(const std::shared_ptr<project::AbstractLayer>& layer) { return layer->ID().ToString(); }

// --- layers ---

struct AEGPInPointCase {
  double rate;
  uint32_t scale;
  int ticks;
};

TEST(AEGPLayerSuite, InPointsAndDurationsAreInTheCompositionsTicks) {
  for (const AEGPInPointCase& c : {AEGPInPointCase{30.0, 30720, 1024}, AEGPInPointCase{29.97, 23976, 800},
                                   AEGPInPointCase{25.0, 25600, 1024}, AEGPInPointCase{60.0, 30720, 512}}) {
    SCOPED_TRACE(c.rate);
    AEGPProbeRun run("ae_aegp_probe", c.rate);
    auto layer = run.Add(project::PointLayer::Create(L"Null"));
    layer->SetFrames(30, 60);
    // Milliseconds of frames, truncated, then ticks of the composition.
    const int64_t startMs = static_cast<int64_t>(30 * 1000 / c.rate);
    const int64_t endMs = static_cast<int64_t>(60 * 1000 / c.rate);
    const int64_t in = startMs * c.scale / 1000;
    const int64_t duration = (endMs - startMs) * c.scale / 1000;
    // "walk 0 1" lists the layers, and "times 2" asks layer 2 for its offset and for the layer
    // time of comp time 100 frames.
    const std::vector<std::string> log =
        run.Run("walk 0 1;times 2 " + std::to_string(100 * c.ticks) + " " + std::to_string(c.scale));
    ASSERT_EQ(log.size(), 6u);
    const std::string scale = std::to_string(c.scale);
    // The flags part of the line is cut off, so only the in point and the duration are compared.
    EXPECT_EQ(log[3].substr(0, log[3].find(" flags")),
              "layer 2 in=" + std::to_string(in) + "/" + scale + " dur=" + std::to_string(duration) + "/" + scale);
    // Layer time is comp time less the in point: at 30 fps, 102400 − 30720 = 71680.
    EXPECT_EQ(log[5], "times offset=" + std::to_string(in) + "/" + scale +
                          " layer=" + std::to_string(100 * c.ticks - in) + "/" + scale +
                          " comp=" + std::to_string(100 * c.ticks) + "/" + scale);
  }
  // The published examples: 1000 ms at 30 fps and at a drop-frame 29.97.
  EXPECT_EQ(ae::CompTimeBase::Of(30.0).FromMilliseconds(1000), 30720);
  EXPECT_EQ(ae::CompTimeBase::Of(29.97).FromMilliseconds(1000), 23976);
  EXPECT_EQ(ae::CompTimeBase::Of(29.97).scale, 23976u);
}

TEST(AEGPLayerSuite, OffsetAndDurationAreFramesHandedToTheApplication) {
  AEGPProbeRun run;
  auto layer = run.Add(project::PointLayer::Create(L"Null"));
  // Frames 10 to 19, a length of 9.
  layer->SetFrames(10, 19);
  // Not linked: nothing changes, and the plug-in is not told.
  EXPECT_EQ(run.Run("offset 2 2048 30720;duration 2 3072 30720"),
            (std::vector<std::string>{"offset err=0", "duration err=0"}));
  EXPECT_TRUE(run.Calls().empty());
  EXPECT_EQ(layer->StartFrame(), 10);

  run.Link(true);
  EXPECT_EQ(run.Run("offset 2 2048 30720"), std::vector<std::string>{"offset err=0"});
  // The start moves to frame 2 and the end moves with it, keeping the length of 9: 2 + 9 = 11.
  EXPECT_EQ(layer->StartFrame(), 2);
  EXPECT_EQ(layer->EndFrame(), 11);
  // The in point is ignored; 3 frames end at the start frame + 2.
  EXPECT_EQ(run.Run("duration 2 3072 30720"), std::vector<std::string>{"duration err=0"});
  EXPECT_EQ(layer->EndFrame(), 4);
  // Each linked edit reaches the application as its own call, in the order made.
  EXPECT_EQ(run.Calls(), (std::vector<std::string>{"SetLayerStartFrame(" + AEGPLayerIdText(layer) + ", 2)",
                                                   "SetLayerEndFrame(" + AEGPLayerIdText(layer) + ", 11)",
                                                   "SetLayerEndFrame(" + AEGPLayerIdText(layer) + ", 4)"}));
}

TEST(AEGPLayerSuite, LayerIDsArePositionsAndOutOfRangeAnswers3) {
  AEGPProbeRun run;
  run.Add(project::PointLayer::Create(L"Second"));
  run.Add(project::PointLayer::Create(L"Third"));
  // IDs are 1-based positions: with three layers, IDs 0 and 4 answer 3 with a null layer and id
  // -1. Index is 0-based, so index 2 gives ID 3 and index 3 is already out of range.
  EXPECT_EQ(run.Run("fromid 3;fromid 0;fromid 4;index 2;index 3;index -1"),
            (std::vector<std::string>{"fromid 3 err=0 null=0 same=1 id=3", "fromid 0 err=3 null=1 same=0 id=-1",
                                      "fromid 4 err=3 null=1 same=0 id=-1", "index 2 err=0 id=3", "index 3 err=3 id=-1",
                                      "index -1 err=3 id=-1"}));
}

// One walked layer: flags, object type, 3D and 2D answers and parent ID.
struct AEGPWalkedLayer {
  // Defaults lie outside what the probe reports, so a field the parse did not fill shows in a
  // failure.
  unsigned flags = 0;
  int type = 99, is3D = -1, is2D = -1, video = -1, parent = -1;
};

// Keeps only lines that fill all seven fields of the walk's layer format. In point and duration
// are skipped with %*, and a later line for the same id replaces an earlier one.
std::map<int, AEGPWalkedLayer> ParseAEGPWalk(const std::vector<std::string>& log) {
  std::map<int, AEGPWalkedLayer> layers;
  for (const std::string& line : log) {
    int id = 0;
    AEGPWalkedLayer w;
    if (std::sscanf(line.c_str(), "layer %d in=%*d/%*u dur=%*d/%*u flags=0x%x type=%d 3d=%d 2d=%d video=%d parent=%d",
                    &id, &w.flags, &w.type, &w.is3D, &w.is2D, &w.video, &w.parent) == 7)
      layers[id] = w;
  }
  return layers;
}

TEST(AEGPLayerSuite, ObjectTypesAndFlagsFollowTheLayerKinds) {
  AEGPProbeRun run;
  run.Add(project::CameraLayer::Create(L"Camera", 0, 250));
  run.Add(project::LightLayer::Create(L"Light", 0, 250));
  auto grade = run.Add(project::GradeLayer::Create(L"Grade", 0, 250, 100, 50));
  grade->Set3D(true);
  grade->SetMotionBlurEnabled(true);
  grade->AddEffect(std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                             nullptr, nullptr, grade->ID(), run.f.Composition()->ID(),
                                                             nullptr));
  auto point = run.Add(project::PointLayer::Create(L"Null"));
  auto text = run.Add(project::TextLayer::Create(L"Title", 0, 250, nullptr));
  text->SetParentLayer(point->ID());
  point->SetVisible(false);
  // Layer 1 is the fixture's own layer, then camera 2, light 3, grade 4, null 5 and text 6.
  const std::map<int, AEGPWalkedLayer> w = ParseAEGPWalk(run.Run("walk 0 30720"));
  ASSERT_EQ(w.size(), 6u);
  struct AEGPExpectedFlags {
    int id, type;
    unsigned set, clear;
    int is3D, parent;
  };
  // Flag bits as the probe prints them in flags=0x...; each case names bits that must be set and
  // bits that must be clear.
  constexpr unsigned kEffects = 0x4, kBlur = 0x8, kAdjust = 0x200, k3D = 0x800, kNull = 0x10000;
  // Cameras and lights are always 3D.
  for (const AEGPExpectedFlags& e :
       {AEGPExpectedFlags{2, 2, k3D, kAdjust | kNull, 1, 0}, AEGPExpectedFlags{3, 1, k3D, kAdjust | kNull, 1, 0},
        AEGPExpectedFlags{4, 0, kEffects | kBlur | kAdjust | k3D, kNull, 1, 0},
        AEGPExpectedFlags{5, -1, kNull, kAdjust | kEffects, 0, 0}, AEGPExpectedFlags{6, 3, 0, kNull | kAdjust, 0, 5}}) {
    SCOPED_TRACE(e.id);
    const AEGPWalkedLayer& l = w.at(e.id);
    EXPECT_EQ(l.type, e.type);
    EXPECT_EQ(l.flags & e.set, e.set);
    EXPECT_EQ(l.flags & e.clear, 0u);
    EXPECT_EQ(l.is3D, e.is3D);
    EXPECT_EQ(l.is2D, 1 - e.is3D);
    EXPECT_EQ(l.parent, e.parent);
  }
  // Video is off for the hidden null and on for the grade layer.
  EXPECT_EQ(w.at(5).video, 0);
  EXPECT_EQ(w.at(4).video, 1);
}

TEST(AEGPLayerSuite, NamesAreCutAt31Bytes) {
  AEGPProbeRun run;
  run.Add(project::PointLayer::Create(L"A name of forty bytes, longer than 31!!"));
  const std::string first31 = "A name of forty bytes, longer t";
  // Both the layer name and the source name come back as the first 31 bytes, with len=31.
  EXPECT_EQ(run.RunOne("name 2"), "name 2 err=0 len=31 name=" + first31 + " source=" + first31);
}

struct AEGPFlagCase {
  // The request is "setflag layer flag value" with the flag in hex (800 is the 3D bit above), the
  // edit-link state, the expected answer, and whether one application call is expected.
  const char* request;
  bool linked;
  const char* answer;
  bool logged;
};

TEST(AEGPLayerSuite, SettingFlagsAnswersByFlagAndLink) {
  // Setting 0x800 works only when linked and is then sent to the application. Clearing 0x1 answers
  // 0 either way but is sent only when linked. Setting 0x2000 or 0x40 answers 13, while clearing
  // 0x2000 answers 0 and sends nothing.
  for (const AEGPFlagCase& c : {AEGPFlagCase{"setflag 2 2000 0", true, "setflag err=0", false},
                                AEGPFlagCase{"setflag 2 2000 1", true, "setflag err=13", false},
                                AEGPFlagCase{"setflag 2 800 1", false, "setflag err=13", false},
                                AEGPFlagCase{"setflag 2 800 1", true, "setflag err=0", true},
                                AEGPFlagCase{"setflag 2 1 0", false, "setflag err=0", false},
                                AEGPFlagCase{"setflag 2 1 0", true, "setflag err=0", true},
                                AEGPFlagCase{"setflag 2 40 1", true, "setflag err=13", false}}) {
    SCOPED_TRACE(c.request + std::string(c.linked ? " linked" : ""));
    AEGPProbeRun run;
    auto layer = run.Add(project::PointLayer::Create(L"Null"));
    if (c.linked) run.Link(true);
    EXPECT_EQ(run.RunOne(c.request), c.answer);
    // Calls() is empty unless the case expects exactly one call.
    EXPECT_EQ(run.Calls().size(), c.logged ? 1u : 0u);
    const std::string request = c.request;
    if (request == "setflag 2 800 1" && c.linked) {
      EXPECT_EQ(run.Calls()[0], "SetLayer3D(" + AEGPLayerIdText(layer) + ", 1)");
      EXPECT_TRUE(layer->Is3D());
    }
    // Unlinked, visibility changes on the layer itself.
    if (request == "setflag 2 1 0") {
      EXPECT_FALSE(layer->IsVisible());
    }
  }
}

TEST(AEGPLayerSuite, ParentsReorderRenameAndDeleteGoThroughTheApplication) {
  AEGPProbeRun run;
  auto a = run.Add(project::PointLayer::Create(L"A"));
  auto b = run.Add(project::PointLayer::Create(L"B"));
  auto c = run.Add(project::PointLayer::Create(L"C"));
  // Unlinked: parenting is not served, a name changes directly.
  EXPECT_EQ(run.Run("parent 3 2;rename 2 Direct"), (std::vector<std::string>{"parent err=13", "rename err=0"}));
  // Layer 2 is A, since the fixture's own layer is ID 1.
  EXPECT_EQ(a->Name(), L"Direct");
  run.Link(true);
  // B under A, C under B; then A under C would close a loop, A under itself too.
  EXPECT_EQ(run.Run("parent 3 2;parent 4 3;parent 2 4;parent 2 2;parent 4 0"),
            (std::vector<std::string>{"parent err=0", "parent err=0", "parent err=3", "parent err=3", "parent err=0"}));
  EXPECT_EQ(b->ParentLayerID(), a->ID());
  EXPECT_FALSE(a->HasParentLayer());
  EXPECT_FALSE(c->HasParentLayer());
  // After the move, B is the fourth layer.
  EXPECT_EQ(run.Run("rename 3 Renamed;reorder 4 0;delete 4"),
            (std::vector<std::string>{"rename err=0", "reorder err=0", "delete err=0"}));
  EXPECT_EQ(b->Name(), L"Renamed");
  const auto layers = run.f.Composition()->Layers();
  ASSERT_EQ(layers.size(), 3u);
  // Before the move the order was fixture, A, B, C. C moved to the front and B (then ID 4) was
  // deleted, leaving C, the fixture's layer and A.
  EXPECT_EQ(layers[0], c);
  EXPECT_EQ(run.Calls(),
            (std::vector<std::string>{
                "SetLayerParent(" + AEGPLayerIdText(b) + ", " + AEGPLayerIdText(a) + ")",
                "SetLayerParent(" + AEGPLayerIdText(c) + ", " + AEGPLayerIdText(b) + ")",
                "SetLayerParent(" + AEGPLayerIdText(c) + ", null)", "RenameLayer(" + AEGPLayerIdText(b) + ", Renamed)",
                "MoveLayerToIndex(" + AEGPLayerIdText(c) + ", 0)", "DeleteLayer(" + AEGPLayerIdText(b) + ")"}));
  // A place outside the list: the application refuses, the plug-in hears 1.
  EXPECT_EQ(run.RunOne("reorder 1 7"), "reorder err=1");
}

// --- layer-to-world ---

std::vector<double> ParseAEGPXform(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word >> word >> word;
  std::vector<double> values;
  for (double v; in >> v;) values.push_back(v);
  return values;
}

// A layer's own transformation for points as row vectors: anchor, scale,
// the rotations Z, Y, X (applied to the point in that order), position.
Imath::M44d AEGPRowTransform(const Imath::V3d& position, const Imath::V3d& degrees, const Imath::V3d& scale,
                             const Imath::V3d& anchor) {
  Imath::M44d m;
  // With row vectors a point is multiplied on the left, so each m *= X adds X as the next step:
  // the anchor offset comes first and the position last.
  m.setTranslation(-anchor);
  Imath::M44d s;
  s.setScale(scale);
  m *= s;
  for (int axis : {2, 1, 0}) {
    Imath::M44d r;
    Imath::V3d along(0, 0, 0);
    along[axis] = 1;
    // setAxisAngle takes radians.
    r.setAxisAngle(along, degrees[axis] * M_PI / 180.0);
    m *= r;
  }
  Imath::M44d t;
  t.setTranslation(position);
  m *= t;
  return m;
}

// Writes static values without keys for the six transform properties that AEGPRowTransform takes.
void PlaceAEGPLayer(project::AbstractLayer& layer, const Imath::V3d& position, const Imath::V3d& degrees,
                    const Imath::V3d& scale, const Imath::V3d& anchor) {
  project::PropertyManager& p = *layer.Properties();
  auto f = [](double v) { return static_cast<float>(v); };
  p.SetStaticValue("position", Point3D(f(position.x), f(position.y), f(position.z)));
  p.SetStaticValue("anchorPoint", Point3D(f(anchor.x), f(anchor.y), f(anchor.z)));
  p.SetStaticValue("scale", project::Scale3D(scale.x, scale.y, scale.z));
  p.SetStaticValue("rotationX", f(degrees.x));
  p.SetStaticValue("rotationY", f(degrees.y));
  p.SetStaticValue("rotationZ", f(degrees.z));
}

TEST(AEGPLayerSuite, LayerToWorldMatchesAnIndependentComputation) {
  AEGPProbeRun run;
  auto moved = run.Add(project::PointLayer::Create(L"Moved"));
  PlaceAEGPLayer(*moved, {12, -7, 30}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0});
  auto parent = run.Add(project::PointLayer::Create(L"Parent"));
  auto child = run.Add(project::PointLayer::Create(L"Child"));
  child->SetParentLayer(parent->ID());
  const Imath::V3d pPos(10, 20, 30), pRot(0, 0, 30), pScale(2, 2, 2), none(0, 0, 0);
  const Imath::V3d cPos(5, -7, 3), cRot(20, -15, 40), cScale(1.5, 0.5, 1), cAnchor(1, 2, 3);
  PlaceAEGPLayer(*parent, pPos, pRot, pScale, none);
  PlaceAEGPLayer(*child, cPos, cRot, cScale, cAnchor);
  // log[4] holds the moved layer's matrix and log[8] the child's.
  const std::vector<std::string> log = run.Run("walk 0 30720");
  ASSERT_EQ(log.size(), 9u);

  // A pure translation: identity upper part, (x + W/2, H/2 - y, -z, 1) below.
  const std::vector<double> m = ParseAEGPXform(log[4]);
  // Worked numbers for the 100 × 50 composition: x 12 + 50 = 62, y 25 − (−7) = 32, z −30.
  const std::vector<double> expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 12 + 50, 25 + 7, -30, 1};
  ASSERT_EQ(m.size(), 16u);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(m[k], expected[k], 1e-3) << k;

  // The project's space has y down and z away from the viewer: the After
  // Effects matrix is the world matrix seen through that flip, moved by
  // half the composition.
  const Imath::M44d world = AEGPRowTransform(cPos, cRot, cScale, cAnchor) * AEGPRowTransform(pPos, pRot, pScale, none);
  Imath::M44d flip;
  flip.setScale(Imath::V3d(1, -1, -1));
  // Multiplying by the flip on both sides mirrors y and z in and out; the translation row then
  // moves by half of 100 × 50.
  Imath::M44d oracle = flip * world * flip;
  oracle[3][0] += 50;
  oracle[3][1] += 25;
  const std::vector<double> got = ParseAEGPXform(log[8]);
  ASSERT_EQ(got.size(), 16u);
  // oracle[k / 4][k % 4] walks the matrix row by row, matching the parsed order.
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(got[k], oracle[k / 4][k % 4], 2e-3) << k;
}

TEST(AEGPLayerSuite, AddingALayerHandsItToTheApplication) {
  AEGPProbeRun run;
  auto image = project::ImageAsset::Create(L"Still", 10, 10, L"");
  run.f.TheProject()->Assets().Add(image);
  // A call of the test's own on the fixture's manager, file and instance, for making item and
  // composition handles.
  ae::PFProg prog(PF_Cmd_COMPLETELY_GENERAL, &run.f.Manager(), &run.f.File(), &run.f.Instance());
  auto* item = reinterpret_cast<AEGP_ItemH>(prog.handleManager->AssetHandleFor(run.f.TheProject(), image));
  auto* comp = reinterpret_cast<AEGP_CompH>(
      static_cast<ae::AEHandle*>(prog.handleManager->CompHandleFor(run.f.TheProject(), run.f.Composition())));
  AEGP_LayerH added = nullptr;
  EXPECT_EQ(ae::AEGP_AddLayer(item, comp, &added), A_Err_NONE);
  ASSERT_NE(added, nullptr);
  const auto layers = run.f.Composition()->Layers();
  ASSERT_EQ(layers.size(), 2u);
  // The new layer follows the fixture's layer and is handed to the application once; its ID is its
  // position, 2.
  EXPECT_EQ(run.Calls(), std::vector<std::string>{"AddLayerToComposition(" + AEGPLayerIdText(layers[1]) + ")"});
  AEGP_LayerIDVal id = 0;
  EXPECT_EQ(ae::AEGP_GetLayerID(added, &id), A_Err_NONE);
  EXPECT_EQ(id, 2u);
  // A layer is no item to add; the gone composition of a handle answers 3.
  EXPECT_EQ(ae::AEGP_AddLayer(reinterpret_cast<AEGP_ItemH>(added), comp, &added), 13);
  // The output is set to null on refusal.
  EXPECT_EQ(added, nullptr);
  A_long count = -1;
  // An address that is no handle at all is refused with A_Err_PARAMETER.
  EXPECT_EQ(ae::AEGP_GetCompNumLayers(reinterpret_cast<AEGP_CompH>(&count), &count), A_Err_PARAMETER);
}

TEST(AEGPLayerSuite, EveryVersionsTableHoldsItsFunctionsAtTheirSlots) {
  // Suite version, 1-based slot and the function expected there; null means only that delete must
  // not be in that slot.
  struct AEGPSlot {
    int version, slot;
    const void* function;
  };
  const void* id = reinterpret_cast<const void*>(&ae::AEGP_GetLayerID);
  const void* flag = reinterpret_cast<const void*>(&ae::AEGP_SetLayerFlag);
  const void* narrow = reinterpret_cast<const void*>(&ae::AEGP_SetLayerNameNarrow);
  const void* deleteLayer = reinterpret_cast<const void*>(&ae::AEGP_DeleteLayer);
  const void* fromID = reinterpret_cast<const void*>(&ae::AEGP_GetLayerFromLayerID);
  // Slots holding this filler count as unserved in the cases below.
  const void* unserved = reinterpret_cast<const void*>(&ae::SuiteNotImplemented);
  for (const AEGPSlot& s :
       {AEGPSlot{14, 38, id}, AEGPSlot{12, 8, unserved}, AEGPSlot{11, 41, narrow}, AEGPSlot{11, 46, fromID},
        AEGPSlot{10, 45, unserved}, AEGPSlot{8, 37, id}, AEGPSlot{8, 43, deleteLayer}, AEGPSlot{7, 42, nullptr},
        AEGPSlot{7, 11, flag}, AEGPSlot{5, 36, id}, AEGPSlot{5, 39, narrow}, AEGPSlot{5, 35, unserved}}) {
    SCOPED_TRACE(std::to_string(s.version) + " slot " + std::to_string(s.slot));
    const void* table = nullptr;
    ASSERT_EQ(ae::AcquireSuite(kAEGPLayerSuite, s.version, &table), 0);
    const void* const* slots = static_cast<const void* const*>(table);
    if (s.function == nullptr) {
      EXPECT_NE(slots[s.slot - 1], deleteLayer);  // version 7 has no delete
    } else {
      // The cases count slots from 1, hence s.slot - 1.
      EXPECT_EQ(slots[s.slot - 1], s.function);
    }
  }
  const void* older = reinterpret_cast<const void*>(&ae::AEGP_GetNewStreamValueOld);
  const void* newer = reinterpret_cast<const void*>(&ae::AEGP_GetNewStreamValue);
  const void* name = reinterpret_cast<const void*>(&ae::AEGP_GetStreamName);
  for (const AEGPSlot& s :
       {AEGPSlot{4, 13, older}, AEGPSlot{7, 14, older}, AEGPSlot{8, 14, newer}, AEGPSlot{10, 14, newer},
        AEGPSlot{4, 8, name}, AEGPSlot{8, 9, name}, AEGPSlot{9, 9, unserved}}) {
    SCOPED_TRACE("stream " + std::to_string(s.version) + " slot " + std::to_string(s.slot));
    const void* table = nullptr;
    ASSERT_EQ(ae::AcquireSuite(kAEGPStreamSuite, s.version, &table), 0);
    EXPECT_EQ(static_cast<const void* const*>(table)[s.slot - 1], s.function);
  }
}

TEST(AEGPLayerSuite, GoneLayersAndCompositionsAnswer3) {
  AEGPProbeRun run;
  auto layer = run.Add(project::PointLayer::Create(L"Going"));
  ae::PFProg prog(PF_Cmd_COMPLETELY_GENERAL, &run.f.Manager(), &run.f.File(), &run.f.Instance());
  auto* handle = reinterpret_cast<AEGP_LayerH>(
      static_cast<ae::AEHandle*>(prog.handleManager->LayerHandleFor(run.f.TheProject(), layer)));
  AEGP_LayerFlags flags = 0;
  ASSERT_EQ(ae::AEGP_GetLayerFlags(handle, &flags), A_Err_NONE);
  // The layer leaves the composition and the test drops its last reference, so the handle now
  // names a gone layer.
  run.f.Composition()->RemoveLayer(layer->ID());
  layer.reset();
  A_Boolean b = 0;
  A_Time t{0, 1};
  A_long count = 0;
  AEGP_LayerIDVal id = 0;
  A_Matrix4 m;
  AEGP_LayerH out = nullptr;
  AEGP_CompH comp = nullptr;
  AEGP_ObjectType type = 0;
  char name[32] = "unchanged";
  // Every query and edit on the gone handle, including its use as a composition, answers
  // A_Err_PARAMETER.
  for (const A_Err err :
       {ae::AEGP_GetLayerFlags(handle, &flags), ae::AEGP_IsLayer3D(handle, &b), ae::AEGP_IsLayer2D(handle, &b),
        ae::AEGP_GetLayerObjectType(handle, &type), ae::AEGP_IsLayerVideoReallyOn(handle, &b),
        ae::AEGP_GetLayerInPoint(handle, 0, &t), ae::AEGP_GetLayerDuration(handle, 0, &t),
        ae::AEGP_GetLayerOffset(handle, &t), ae::AEGP_ConvertCompToLayerTime(handle, &t, &t),
        ae::AEGP_GetLayerID(handle, &id), ae::AEGP_GetLayerToWorldXform(handle, &t, &m),
        ae::AEGP_GetLayerParent(handle, &out), ae::AEGP_SetLayerFlag(handle, 0x1, 1),
        ae::AEGP_SetLayerParent(handle, nullptr), ae::AEGP_DeleteLayer(handle), ae::AEGP_ReorderLayer(handle, 0),
        ae::AEGP_GetCompNumLayers(reinterpret_cast<AEGP_CompH>(handle), &count)})
    EXPECT_EQ(err, A_Err_PARAMETER);
  // Asking for its composition answers A_Err_GENERIC instead.
  EXPECT_EQ(ae::AEGP_GetLayerParentComp(handle, &comp), A_Err_GENERIC);
  // The name is not written, and the plug-in is not told.
  EXPECT_EQ(ae::AEGP_GetLayerName(handle, name, nullptr), A_Err_NONE);
  EXPECT_STREQ(name, "unchanged");
}

TEST(AEGPLayerSuite, AModelAssetBecomesAModelLayerOfTheCompositionsSize) {
  AEGPProbeRun run;
  project::testing::ProjectBuilder builder;
  auto cube = builder.Cube(L"Cube");
  run.f.TheProject()->Assets().Add(cube);
  ae::PFProg prog(PF_Cmd_COMPLETELY_GENERAL, &run.f.Manager(), &run.f.File(), &run.f.Instance());
  auto* item = reinterpret_cast<AEGP_ItemH>(prog.handleManager->AssetHandleFor(run.f.TheProject(), cube));
  auto* comp = reinterpret_cast<AEGP_CompH>(
      static_cast<ae::AEHandle*>(prog.handleManager->CompHandleFor(run.f.TheProject(), run.f.Composition())));
  AEGP_LayerH added = nullptr;
  // The model asset becomes a Model3DLayer spanning the whole composition, 100 wide like it,
  // holding one instance of the asset; it reports as an AV layer and as 3D.
  ASSERT_EQ(ae::AEGP_AddLayer(item, comp, &added), A_Err_NONE);
  const auto model = std::dynamic_pointer_cast<project::Model3DLayer>(run.f.Composition()->Layers().back());
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->Name(), L"Cube");
  EXPECT_EQ(model->EndFrame(), run.f.Composition()->Settings().FrameCount());
  EXPECT_EQ(model->Width(run.f.TheProject()->Assets()), 100);
  ASSERT_EQ(model->Model3DAssetInstances().size(), 1u);
  // Seeded with values unlike the expected ones, so that the writes show.
  AEGP_ObjectType type = -5;
  A_Boolean is3D = 0;
  EXPECT_EQ(ae::AEGP_GetLayerObjectType(added, &type), A_Err_NONE);
  EXPECT_EQ(type, AEGP_ObjectType_AV);
  EXPECT_EQ(ae::AEGP_IsLayer3D(added, &is3D), A_Err_NONE);
  EXPECT_EQ(is3D, 1);
}

// --- streams ---

Point3D AEGPPositionOf(const project::AbstractLayer& layer) {
  // Position at time 0, read as a typed point.
  return project::ValueAtTimeAs<Point3D>(*layer.Properties(), "position", 0);
}

struct AEGPPositionCase {
  // Plug-in, expected position read, the write request and the project position it should store.
  const char* plugin;
  const char* read;
  const char* set;
  Point3D stored;
};

TEST(AEGPStreamSuite, PositionsRoundTripInBothConventions) {
  // A parentless layer at project (0, 0, 0) of the 100 x 50 composition sits
  // at (50, 25, 0); the tracker's convention mirrors x.
  for (const AEGPPositionCase& c :
       {AEGPPositionCase{"ae_aegp_probe", "lget err=0 50.0000 25.0000 -0.0000 0.0000 read=0 type=2", "lset 2 1 60 30 5",
                         Point3D(10, -5, -5)},
        AEGPPositionCase{"ae_aegp_tracker", "lget err=0 50.0000 25.0000 -0.0000 0.0000 read=0 type=2",
                         "lset 2 1 60 30 5", Point3D(-10, -5, -5)}}) {
    SCOPED_TRACE(c.plugin);
    AEGPProbeRun run(c.plugin);
    auto layer = run.Add(project::PointLayer::Create(L"Null"));
    run.Link(true);
    // Layer 2, stream 1 (position), at time 0 in scale 30720.
    EXPECT_EQ(run.RunOne("lget 2 1 0 30720"), c.read);
    EXPECT_EQ(run.RunOne(c.set), "lset err=0");
    const Point3D p = AEGPPositionOf(*layer);
    EXPECT_NEAR(p.x, c.stored.x, 1e-4);
    EXPECT_NEAR(p.y, c.stored.y, 1e-4);
    EXPECT_NEAR(p.z, c.stored.z, 1e-4);
    // Writing inverts reading.
    EXPECT_EQ(run.RunOne("lget 2 1 0 30720"), "lget err=0 60.0000 30.0000 5.0000 0.0000 read=0 type=2");
    // The linked write is a single unkeyed SetPropertyValue at 0 ms.
    EXPECT_EQ(run.Calls(),
              std::vector<std::string>{"SetPropertyValue(" + AEGPLayerIdText(layer) + ", position, 0, nokey, 1)"});
  }
}

TEST(AEGPStreamSuite, RotationsFollowTheConventions) {
  for (const bool tracker : {false, true}) {
    SCOPED_TRACE(tracker);
    AEGPProbeRun run(tracker ? "ae_aegp_tracker" : "ae_aegp_probe");
    auto camera = run.Add(project::CameraLayer::Create(L"Camera", 0, 250));
    camera->Properties()->SetStaticValue("rotationZ", 30.0f);
    camera->Properties()->SetStaticValue("rotationX", 10.0f);
    run.Link(true);
    // Stream 3 reads rotationZ: 30 as stored for the probe and 180 − 30 = 150 for the tracker.
    EXPECT_EQ(run.RunOne("lget 2 3 0 30720"), tracker ? "lget err=0 150.0000 0.0000 0.0000 0.0000 read=0 type=5"
                                                      : "lget err=0 30.0000 0.0000 0.0000 0.0000 read=0 type=5");
    // Stream 8 reads rotationX negated in both conventions: a stored 10 reads as −10.
    EXPECT_EQ(run.RunOne("lget 2 8 0 30720"), "lget err=0 -10.0000 0.0000 0.0000 0.0000 read=0 type=5");
    // 170 through the tracker and 10 through the probe both store 10 (180 − 170 = 10), and −20 on
    // stream 8 stores 20.
    EXPECT_EQ(run.Run(std::string(tracker ? "lset 2 3 170 0 0" : "lset 2 3 10 0 0") + ";lset 2 8 -20 0 0"),
              (std::vector<std::string>{"lset err=0", "lset err=0"}));
    EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(*camera->Properties(), "rotationZ", 0), 10.0f);
    EXPECT_FLOAT_EQ(project::ValueAtTimeAs<float>(*camera->Properties(), "rotationX", 0), 20.0f);
  }
}

TEST(AEGPStreamSuite, CameraFocalLengthDepthOfFieldAndLightOnlyStreams) {
  AEGPProbeRun run;
  auto camera = run.Add(project::CameraLayer::Create(L"Camera", 0, 250));
  auto light = run.Add(project::LightLayer::Create(L"Light", 0, 250));
  light->Properties()->SetStaticValue("color", project::KavoColor(1.0f, 0.5f, 0.25f, 1.0f));
  run.Link(true);
  char focal[64];
  // The expected value is the camera's own focal length at time 0 for width 100, printed the way
  // the probe prints it.
  std::snprintf(focal, sizeof focal, "%.4f", camera->CalculateFocalLength(0, 100));
  // The light's colour comes back alpha first: alpha 1, red 1, green 0.5, blue 0.25. Stream 12 on
  // the light and stream 17 on the camera answer 3 with type -9, and layer 0 reads 1000.
  EXPECT_EQ(run.Run("lget 2 12 0 30720;lget 0 12 0 30720;lget 3 12 0 30720;lget 2 17 0 30720;lget 3 17 0 30720"),
            (std::vector<std::string>{"lget err=0 " + std::string(focal) + " 0.0000 0.0000 0.0000 read=0 type=5",
                                      "lget err=0 1000.0000 0.0000 0.0000 0.0000 read=0 type=5",
                                      "lget err=3 0.0000 0.0000 0.0000 0.0000 read=3 type=-9",
                                      "lget err=3 0.0000 0.0000 0.0000 0.0000 read=3 type=-9",
                                      "lget err=0 1.0000 1.0000 0.5000 0.2500 read=0 type=6"}));
  // Depth of field: its present state changes nothing; the other has no
  // property to go to. Colour has no conversion: refused, nothing sent.
  const int dof = camera->HasDepthOfField() ? 1 : 0;
  EXPECT_EQ(run.Run("lset 2 12 " + std::to_string(dof) + " 0 0;lset 2 12 " + std::to_string(1 - dof) +
                    " 0 0;lset 3 17 1 1 1"),
            (std::vector<std::string>{"lset err=0", "lset err=1", "lset err=1"}));
  EXPECT_TRUE(run.Calls().empty());
}

TEST(AEGPStreamSuite, EffectStreamsReadAndWriteTheInstancesParameters) {
  AEGPProbeRun run;
  // The probe instance's parameters 1–4 read as 0, 45, (1, 1) and 2.5.
  EXPECT_EQ(run.Run("eget 1;eget 2;eget 3;eget 4"),
            (std::vector<std::string>{"eget err=0 0.0000 0.0000 0.0000 0.0000 read=0 type=0",
                                      "eget err=0 45.0000 0.0000 0.0000 0.0000 read=0 type=0",
                                      "eget err=0 1.0000 1.0000 0.0000 0.0000 read=0 type=0",
                                      "eget err=0 2.5000 0.0000 0.0000 0.0000 read=0 type=0"}));
  // Not linked: straight into the instance's properties.
  EXPECT_EQ(run.Run("eset 1 1;eget 1"),
            (std::vector<std::string>{"eset err=0", "eget err=0 1.0000 0.0000 0.0000 0.0000 read=0 type=0"}));
  // The instance's property names are the parameter indexes as text.
  EXPECT_TRUE(project::ValueAtTimeAs<bool>(*run.f.Instance().Properties(), "1", 0));
  EXPECT_TRUE(run.Calls().empty());
  // Linked: through the application.
  run.Link(true);
  EXPECT_EQ(run.Run("eset 2 90;eget 2"),
            (std::vector<std::string>{"eset err=0", "eget err=0 90.0000 0.0000 0.0000 0.0000 read=0 type=0"}));
  // The linked write is one unkeyed SetPropertyValue naming the effect instance, not a layer.
  EXPECT_EQ(run.Calls(),
            std::vector<std::string>{"SetPropertyValue(" + run.f.Instance().ID().ToString() + ", 2, 0, nokey, 1)"});
}

TEST(AEGPStreamSuite, LayerStreamsAreNotSetWhileTheApplicationDoesNotTakeEdits) {
  AEGPProbeRun run;
  auto layer = run.Add(project::PointLayer::Create(L"Null"));
  // Unlike an effect stream, an unlinked layer stream write answers 0 yet leaves the position at
  // the origin and calls nothing.
  EXPECT_EQ(run.RunOne("lset 2 1 60 30 5"), "lset err=0");
  EXPECT_EQ(AEGPPositionOf(*layer), Point3D(0, 0, 0));
  EXPECT_TRUE(run.Calls().empty());
}

TEST(AEGPStreamSuite, ArbitraryDataIsCopiedInAndEachValueGivesBackItsOwnRecord) {
  AEGPProbeRun run;
  // A probe export returning a count of live values.
  auto live = reinterpret_cast<int (*)()>(run.f.PluginSymbol("AEGPProbeLiveValues"));
  ASSERT_NE(live, nullptr);
  // aset 2.25 changes what the next read sees.
  EXPECT_EQ(run.Run("aget;aset 2.25;aget"),
            (std::vector<std::string>{"aget err=0 amount=0.500", "aset err=0", "aget err=0 amount=2.250"}));
  // Taken before the dispose run, which must leave the count unchanged.
  const int before = live();
  // The first read goes back first: the second read's copy stays usable.
  EXPECT_EQ(run.Run("adispose"),
            (std::vector<std::string>{"adispose first=0 second-still=2.250", "adispose second=0"}));
  EXPECT_EQ(live(), before);
}

TEST(AEGPStreamSuite, OlderFormsReadSomeTypesAndSetLayersByPosition) {
  AEGPProbeRun run;
  auto second = run.Add(project::PointLayer::Create(L"Second"));
  // The older read: the handle always, a value for float sliders and layers only.
  EXPECT_EQ(run.Run("oget 4;oget 2"),
            (std::vector<std::string>{"oget err=0 same=1 one=2.5000 layer=0", "oget err=0 same=1 one=0.0000 layer=0"}));
  // "oset 6 2" points layer parameter 6 at the layer with ID 2; ID 9 is no layer and answers 3,
  // and the newer set on a layer parameter answers 1.
  EXPECT_EQ(run.Run("oset 6 2;oset 6 9;eset 6 1"),
            (std::vector<std::string>{"oset err=0", "oset err=3", "eset err=1"}));
  EXPECT_EQ(project::ValueAtTimeAs<zytl::ZyID>(*run.f.Instance().Properties(), "6", 0), second->ID());
  // ID 0 clears the parameter to a null ID.
  EXPECT_EQ(run.RunOne("oset 6 0"), "oset err=0");
  EXPECT_TRUE(project::ValueAtTimeAs<zytl::ZyID>(*run.f.Instance().Properties(), "6", 0).IsNull());
}

TEST(AEGPStreamSuite, MaskStreamsGiveTheOutlineAndAGoneMaskAnswers3) {
  AEGPProbeRun run;
  auto layer = run.Add(project::PointLayer::Create(L"Masked"));
  auto mask = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
  layer->AddMask(mask);
  // The handles belong to a call of the test's that outlives the probe's.
  ae::PFProg prog(PF_Cmd_COMPLETELY_GENERAL, &run.f.Manager(), &run.f.File(), &run.f.Instance());
  ae::MaskHandle* handle = prog.handleManager->MaskHandleFor(run.f.TheProject(), layer, mask);
  // A probe export that takes the mask handle its "mask" request works on.
  auto keep = reinterpret_cast<void (*)(void*)>(run.f.PluginSymbol("AEGPProbeKeepMask"));
  ASSERT_NE(keep, nullptr);
  keep(static_cast<ae::AEHandle*>(handle));
  // For a live mask, the new and old stream calls both succeed and each yields an outline.
  EXPECT_EQ(run.RunOne("mask"), "mask made=0 new=0 outline=1 old=0 outline=1 same=1");
  // A mask the project let go of has no outline.
  auto gone = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>());
  keep(static_cast<ae::AEHandle*>(prog.handleManager->MaskHandleFor(run.f.TheProject(), layer, gone)));
  // The test held the mask's only reference, so the handle now names a gone mask and both calls
  // answer 3.
  gone.reset();
  EXPECT_EQ(run.RunOne("mask"), "mask made=0 new=3 outline=0 old=3 outline=0 same=1");
  // Cleared while prog, which made the handles, is still alive.
  keep(nullptr);
}

TEST(AEGPStreamSuite, ValuesGoBackInAnyOrderAndStreamsOutliveTheirCall) {
  AEGPProbeRun run;
  // Two reads, two disposes; a third finds its list empty.
  EXPECT_EQ(run.RunOne("edispose 2"), "edispose 0 0 0 0 3 name=StreamName");
  // Streams alive across calls, counted before one is kept.
  const size_t before = ae::LiveStreamCount();
  EXPECT_EQ(run.RunOne("keep 2"), "keep done");
  // The kept stream outlives the call that made it.
  EXPECT_EQ(ae::LiveStreamCount(), before + 1);
  // A later call reads through its own call, not the one that made the stream.
  EXPECT_EQ(run.RunOne("kept"), "kept err=0 45.0000 0.0000 0.0000 0.0000 read=0 type=0");
  // After the "kept" request the count is back to where it started.
  EXPECT_EQ(ae::LiveStreamCount(), before);
  // An address that is not a stream is refused.
  EXPECT_EQ(ae::AEGP_DisposeStream(reinterpret_cast<AEGP_StreamRefH>(&run)), A_Err_PARAMETER);
}

}  // namespace
