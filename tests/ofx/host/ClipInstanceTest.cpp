// Instance clips refreshed before an action, read through the property and
// image effect suites as a plug-in reads them: frame ranges, connection,
// pixel aspect ratio, regions and offsets from the layer, sequence clip or
// project size that feeds each clip.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/xml/PropertyKey.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"
#include "tests/ofx/support/ClipWorld.h"

namespace OFX = kavo::pendrel::OFX;
namespace project = kavo::project;
using kavo::pendrel::ofxtest::ClipWorld;

namespace {

// One reading of a clip as a plug-in sees it. Every field starts at -1, a value no case of the
// table expects, so a getter that writes nothing shows up as a mismatch next to its failed status.
struct ClipReading {
  int connected = -1;
  double range[2] = {-1, -1};
  double unmapped[2] = {-1, -1};
  double aspect = -1;
  OfxRectD suiteRegion{-1, -1, -1, -1};
};

// Reads the connection, both frame ranges and the pixel aspect ratio through the property suite on
// the clip's property-set handle, and the region through clipGetRegionOfDefinition on its clip
// handle. Each status is checked with EXPECT rather than ASSERT, so one failing call still lets
// the remaining values be read and compared.
ClipReading ReadClip(ClipWorld& w, OFX::ClipInstance& clip) {
  ClipReading r;
  const OfxPropertySetHandle h = ClipWorld::Handle(clip);
  EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxImageClipPropConnected, 0, &r.connected), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetDoubleN(h, kOfxImageEffectPropFrameRange, 2, r.range), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetDoubleN(h, kOfxImageEffectPropUnmappedFrameRange, 2, r.unmapped), kOfxStatOK);
  EXPECT_EQ(w.propertySuite.propGetDouble(h, kOfxImagePropPixelAspectRatio, 0, &r.aspect), kOfxStatOK);
  // The time is 5.0 for every case; the answer is compared against the stored region moved by the
  // case's suiteShift.
  EXPECT_EQ(w.imageEffectSuite.clipGetRegionOfDefinition(ClipWorld::ClipHandle(clip), 5.0, &r.suiteRegion),
            kOfxStatOK);
  return r;
}

// Compares corner by corner with EXPECT_DOUBLE_EQ, which allows a few units in the last place.
// Each failure is tagged with what, so the stored region and the suite's answer can be told apart
// in the output.
void ExpectClipRect(const OfxRectD& actual, const OfxRectD& expected, const std::string& what) {
  EXPECT_DOUBLE_EQ(actual.x1, expected.x1) << what;
  EXPECT_DOUBLE_EQ(actual.y1, expected.y1) << what;
  EXPECT_DOUBLE_EQ(actual.x2, expected.x2) << what;
  EXPECT_DOUBLE_EQ(actual.y2, expected.y2) << what;
}

struct UpdateCase {
  const char* name;
  std::function<OFX::ClipInstance&(ClipWorld&)> setup;  // answers the clip to refresh
  int width, height;
  double aspect;
  OfxRectD outputRegion;
  int connected;
  double range[2];
  double unmapped[2];
  double clipAspect;
  OfxRectD region;  // stored, offset included
  OfxPointD offset;
  OfxPointD suiteShift;  // what clipGetRegionOfDefinition adds for a picked layer
};

// The layer 10 frames in and 50 long reads a range of {10, 59} against an unmapped {10, 60}, while
// the unconnected rows read {0, 1000} for both.
TEST(ClipInstance, UpdateForActionTable) {
  // none serves both as the "no placement" output region passed to Update and as the empty region
  // expected of unconnected clips.
  const OfxRectD none{0, 0, 0, 0};
  const OfxRectD hd{0, 0, 1920, 1080};
  const UpdateCase cases[] = {
      {"picked layer 10 frames later, 50 long", [](ClipWorld& w) -> OFX::ClipInstance& {
         // The matte is fed by whatever layer the picker names; here the layer that starts later.
         w.Pick(w.later->ID());
         return *w.matte;
       },
       1920, 1080, 1.0, none, 1, {10, 59}, {10, 60}, 1.0, hd, {0, 0}, {0, 0}},
      {"picked layer moved by (100, 50)", [](ClipWorld& w) -> OFX::ClipInstance& {
         // Moving the picked layer leaves the stored region at the frame, hd. The move shows only
         // in what clipGetRegionOfDefinition answers, shifted by (100, 50).
         w.later->Properties()->SetStaticValue("position", project::Point3D(100, 50, 0));
         w.Pick(w.later->ID());
         return *w.matte;
       },
       1920, 1080, 1.0, none, 1, {10, 59}, {10, 60}, 1.0, hd, {0, 0}, {100, 50}},
      // An output placed beyond the layer moves the output alone: the inputs
      // keep the pictures' own regions, in the coordinates of every
      // position the plug-in reads.
      {"own layer beside a placed output", [](ClipWorld& w) -> OFX::ClipInstance& { return *w.source; },
       1920, 1080, 1.0, {-20, -10, 1940, 1090}, 1, {0, 99}, {0, 100}, 1.0, hd, {0, 0}, {0, 0}},
      {"picked layer beside a placed output", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.Pick(w.later->ID());
         return *w.matte;
       },
       1920, 1080, 1.0, {-20, -10, 1940, 1090}, 1, {10, 59}, {10, 60}, 1.0, hd, {0, 0}, {0, 0}},
      {"Output at its placed corner", [](ClipWorld& w) -> OFX::ClipInstance& { return *w.output; },
       960, 540, 2.0, {-20, -10, 1900, 530}, 1, {0, 99}, {0, 100}, 2.0, {-20, -10, 1900, 530}, {-20, -10}, {0, 0}},
      {"Output without a placement", [](ClipWorld& w) -> OFX::ClipInstance& { return *w.output; },
       960, 540, 2.0, none, 1, {0, 99}, {0, 100}, 2.0, {0, 0, 1920, 540}, {0, 0}, {0, 0}},
      // Unconnected: the offset still tells the picked origin (none) from
      // the effect's own; the region stays empty.
      {"null picker", [](ClipWorld& w) -> OFX::ClipInstance& { return *w.matte; },
       1920, 1080, 1.0, none, 0, {0, 1000}, {0, 1000}, 1.0, none, {960, 540}, {0, 0}},
      {"missing layer", [](ClipWorld& w) -> OFX::ClipInstance& {
         // A fresh ID that no layer carries: the picker points at nothing, so the matte reads
         // unconnected with an empty region, as with a null picker.
         w.Pick(project::NewObjectID());
         return *w.matte;
       },
       1920, 1080, 1.0, none, 0, {0, 1000}, {0, 1000}, 1.0, none, {960, 540}, {0, 0}},
      {"camera", [](ClipWorld& w) -> OFX::ClipInstance& {
         // A camera is no picture source: like the missing layer, it leaves the matte unconnected.
         w.Pick(w.camera->ID());
         return *w.matte;
       },
       1920, 1080, 1.0, none, 0, {0, 1000}, {0, 1000}, 1.0, none, {960, 540}, {0, 0}},
      {"grade: the composition's ratio", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.main->Settings().SetPixelAspectRatio(1.25);
         w.Pick(w.grade->ID());
         return *w.matte;
       },
       1920, 1080, 0.0, none, 1, {-20, 179}, {-20, 180}, 1.25, {0, 0, 2400, 1080}, {0, 0}, {0, 0}},
      {"the argument's ratio", [](ClipWorld& w) -> OFX::ClipInstance& { return *w.source; },
       1920, 1080, 2.0, none, 1, {0, 99}, {0, 100}, 2.0, {0, 0, 3840, 1080}, {0, 0}, {0, 0}},
      {"the asset's ratio", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.footage->SetPixelAspectRatio(1.5);
         return *w.source;
       },
       1920, 1080, 0.0, none, 1, {0, 99}, {0, 100}, 1.5, {0, 0, 2880, 1080}, {0, 0}, {0, 0}},
      {"sequence media clip", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.OnSequenceClip(w.videoClip);
         return *w.source;
       },
       1280, 720, 0.0, none, 1, {0, 99}, {0, 100}, 1.0, hd, {0, 0}, {0, 0}},
      {"sequence full-frame clip", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.videoClip->SetFullFrame(true);
         w.OnSequenceClip(w.videoClip);
         return *w.source;
       },
       1280, 720, 0.0, none, 1, {0, 99}, {0, 100}, 1.0, {0, 0, 1280, 720}, {0, 0}, {0, 0}},
      // Neither the frame size nor a source: empty, not the region of the
      // clip refreshed before.
      {"sequence clip without media", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.OnSequenceClip(w.videoClip);
         // The first Update against the media clip stores a full region. Switching to the text
         // clip must clear it rather than keep it, which the row's empty expected region checks.
         w.Update(*w.source, 1280, 720, 0.0);
         w.OnSequenceClip(w.textClip);
         return *w.source;
       },
       1280, 720, 0.0, none, 1, {0, 59}, {0, 60}, 1.0, none, {0, 0}, {0, 0}},
      {"picker on the sequence", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.OnSequenceClip(w.videoClip);
         w.Pick(w.videoClip->ID());
         return *w.matte;
       },
       1280, 720, 0.0, none, 0, {0, 1000}, {0, 1000}, 1.0, none, {0, 0}, {0, 0}},
      {"no composition: the project size", [](ClipWorld& w) -> OFX::ClipInstance& {
         // A parent timeline ID that no composition has: the region comes from the project size,
         // 3840×2160, not from the 1920×1080 passed to Update.
         w.effect->SetParentTimelineID(project::NewObjectID());
         return *w.source;
       },
       1920, 1080, 1.0, none, 1, {0, 1}, {0, 1}, 1.0, {0, 0, 3840, 2160}, {0, 0}, {0, 0}},
      {"transition: the sequence", [](ClipWorld& w) -> OFX::ClipInstance& {
         w.sequence->Settings().SetPixelAspectRatio(1.5);
         // The clip of a transition instance: its ratio comes from the sequence's settings (1.5)
         // and its region stays empty.
         return w.MakeTransition();
       },
       1280, 720, 0.0, none, 1, {0, 1000}, {0, 1000}, 1.5, none, {0, 0}, {0, 0}},
  };
  for (const UpdateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh world per row, so one row's picks and setting changes never reach the next.
    ClipWorld w;
    OFX::ClipInstance& clip = c.setup(w);
    // For the Output rows a placed region such as {-20, -10, 1900, 530} is 1920 wide (960 × 2.0)
    // and 540 tall, and the offset is its corner (-20, -10). Without a placement the same size
    // lands at the origin as {0, 0, 1920, 540}.
    w.Update(clip, c.width, c.height, c.aspect, c.outputRegion);
    const ClipReading r = ReadClip(w, clip);
    EXPECT_EQ(r.connected, c.connected);
    EXPECT_EQ(r.range[0], c.range[0]);
    EXPECT_EQ(r.range[1], c.range[1]);
    EXPECT_EQ(r.unmapped[0], c.unmapped[0]);
    EXPECT_EQ(r.unmapped[1], c.unmapped[1]);
    EXPECT_DOUBLE_EQ(r.aspect, c.clipAspect);
    ExpectClipRect(clip.RegionOfDefinition(), c.region, "stored region");
    EXPECT_DOUBLE_EQ(clip.Offset().x, c.offset.x);
    EXPECT_DOUBLE_EQ(clip.Offset().y, c.offset.y);
    // The suite's answer must be the stored region moved by suiteShift; only the moved layer's row
    // has a nonzero shift, (100, 50).
    ExpectClipRect(r.suiteRegion,
               {c.region.x1 + c.suiteShift.x, c.region.y1 + c.suiteShift.y, c.region.x2 + c.suiteShift.x,
                c.region.y2 + c.suiteShift.y},
               "clipGetRegionOfDefinition");
  }
}

// Each set call on the clip's properties is refused with kOfxStatErrBadHandle, and the following
// get still reads connected 1, so the refused set left the value as it was. A null region pointer
// and a null clip handle are refused the same way.
TEST(ClipInstance, APluginCannotWriteItsClipsAndBadCallsAreRefused) {
  ClipWorld w;
  w.Update(*w.source, 1920, 1080, 1.0);
  const OfxPropertySetHandle h = ClipWorld::Handle(*w.source);
  EXPECT_EQ(w.propertySuite.propSetInt(h, kOfxImageClipPropConnected, 0, 0), kOfxStatErrBadHandle);
  EXPECT_EQ(w.propertySuite.propSetDouble(h, kOfxImagePropPixelAspectRatio, 0, 3.0), kOfxStatErrBadHandle);
  EXPECT_EQ(w.propertySuite.propSetString(h, kOfxImageEffectPropPixelDepth, 0, kOfxBitDepthShort),
            kOfxStatErrBadHandle);
  int connected = 0;
  EXPECT_EQ(w.propertySuite.propGetInt(h, kOfxImageClipPropConnected, 0, &connected), kOfxStatOK);
  EXPECT_EQ(connected, 1);
  EXPECT_EQ(w.imageEffectSuite.clipGetRegionOfDefinition(ClipWorld::ClipHandle(*w.source), 0.0, nullptr),
            kOfxStatErrBadHandle);
  OfxRectD region{};
  EXPECT_EQ(w.imageEffectSuite.clipGetRegionOfDefinition(nullptr, 0.0, &region), kOfxStatErrBadHandle);
}

TEST(ClipInstance, AProjectSizeThatIsNoPointRaisesToTheCaller) {
  ClipWorld w;
  auto properties = std::make_shared<project::PropertyManager>();
  // The project size is stored as the int 12 rather than a point. Reading it as a point throws
  // boost::bad_get, and UpdateForAction lets that reach the caller.
  properties->CreateProperty(OFX::kProjectSizeKey, 12, project::PropertyManager::NotAnimatable);
  auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                          project::NewObjectID(), nullptr, &w.manager, w.own->ID(),
                                                          project::NewObjectID(), properties);
  effect->SetInComposition(true);
  OFX::PluginContextInstance instance(&w.manager, &w.manager, effect.get());
  OFX::ClipDescriptor descriptor(kOfxImageEffectSimpleSourceClipName);
  OFX::ClipInstance clip(&instance, descriptor, {});
  EXPECT_THROW(clip.UpdateForAction(1920, 1080, 1.0, w.preferences, {}, true), boost::bad_get);
}

// The descriptor lists RGB and Alpha and the clip supports only Short. The clip therefore defaults
// to RGB, listed first, and to its one depth, Short, and it reports RGB as its components.
TEST(ClipInstance, DefaultsFromTheDescriptorAndTheSupportedDepths) {
  ClipWorld w;
  OFX::ClipDescriptor descriptor("Key");
  const char* const components[] = {kOfxImageComponentRGB, kOfxImageComponentAlpha};
  ASSERT_EQ(descriptor.SetStringN(kOfxImageEffectPropSupportedComponents, 2, components), kOfxStatOK);
  const std::vector<OFX::Properties::PixelDepth> shortOnly = {OFX::Properties::BitDepthShort};
  OFX::ClipInstance clip(w.instance.get(), descriptor, shortOnly);
  EXPECT_EQ(clip.DefaultComponents(), OFX::Properties::ImageComponentRGB);
  EXPECT_EQ(clip.DefaultDepth(), OFX::Properties::BitDepthShort);
  const char* value = nullptr;
  ASSERT_EQ(clip.GetString(kOfxImageEffectPropComponents, 0, &value), kOfxStatOK);
  EXPECT_STREQ(value, kOfxImageComponentRGB);

  // Choosing anew from the output preferences (keep flag false).
  w.preferences.pixelDepth = OFX::Properties::BitDepthFloat;
  // With the keep flag false the refresh chooses anew from the preferences. The default depth
  // stays Short, while the unmapped depth reads the preferred Float.
  clip.UpdateForAction(1920, 1080, 1.0, w.preferences, {}, false);
  EXPECT_EQ(clip.DefaultDepth(), OFX::Properties::BitDepthShort);
  ASSERT_EQ(clip.GetString(kOfxImageClipPropUnmappedPixelDepth, 0, &value), kOfxStatOK);
  EXPECT_STREQ(value, kOfxBitDepthFloat);
}

// Read as rules, the rows say the following. A supported request is answered as it is. Otherwise
// the answer is the nearest deeper supported depth: Byte from {Short, Float} gives Short. Failing
// that, it is the deepest one below: Float from {Byte, Short} gives Short. An empty list gives
// Byte, and the values that are no depth, -1 and 0, give the deepest supported.
TEST(ClipInstance, NearestSupportedPixelDepthTable) {
  using D = OFX::Properties::PixelDepth;
  const D B = OFX::Properties::BitDepthByte, S = OFX::Properties::BitDepthShort, F = OFX::Properties::BitDepthFloat;
  struct Row {
    std::vector<D> supported;
    int requested;
    D expected;
  };
  const Row rows[] = {
      {{B, S, F}, B, B}, {{B, S, F}, S, S}, {{B, S, F}, F, F}, {{B, S, F}, -1, F},
      {{S, F}, B, S},    {{S, F}, S, S},    {{B, F}, S, F},    {{B}, F, B},
      {{B}, B, B},       {{S}, F, S},       {{}, S, B},        {{F}, B, F},
      {{B, S}, F, S},    {{B, S}, 0, S},
  };
  ClipWorld w;
  OFX::ClipDescriptor descriptor("Key");
  for (const Row& row : rows) {
    OFX::ClipInstance clip(w.instance.get(), descriptor, row.supported);
    EXPECT_EQ(clip.NearestSupportedPixelDepth(row.requested), row.expected)
        << "requested " << row.requested << " from " << row.supported.size() << " depths";
  }
}

// Inputs that the context feeds get no controls: Output, Source in Filter and SourceTo in
// Transition. The other rows' inputs get a source picker. That picker is two properties, its key
// and IgnoreInvisibleKey of it, and two UI children, the first labelled with the clip's name, with
// " *" added when the clip is not optional.
TEST(ClipInstance, SourceControlsOnlyForInputsTheContextDoesNotFeed) {
  struct Row {
    const char* clip;
    OFX::Properties::ContextType context;
    bool optional;
    bool controls;
    const wchar_t* label;
  };
  const Row rows[] = {
      {"Output", OFX::Properties::ContextGeneral, false, false, nullptr},
      {"Source", OFX::Properties::ContextFilter, false, false, nullptr},
      {"SourceTo", OFX::Properties::ContextTransition, false, false, nullptr},
      {"Source", OFX::Properties::ContextGeneral, false, true, L"Source *"},
      {"Matte", OFX::Properties::ContextFilter, true, true, L"Matte"},
      {"Matte", OFX::Properties::ContextFilter, false, true, L"Matte *"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clip);
    auto properties = std::make_shared<project::PropertyManager>();
    auto root = project::PluginUINode::CreateRoot();
    OFX::ClipDescriptor descriptor(row.clip);
    descriptor.SetInt(kOfxImageClipPropOptional, 0, row.optional ? 1 : 0);
    descriptor.AddClipSourceControls(row.context, properties, root);
    EXPECT_EQ(descriptor.HasSourcePicker(), row.controls);
    const std::string key = kavo::pendrel::MakePropertyKey(row.clip);
    EXPECT_EQ(properties->HasProperty(key), row.controls);
    EXPECT_EQ(properties->HasProperty(OFX::IgnoreInvisibleKey(key)), row.controls);
    ASSERT_EQ(root->Children().size(), row.controls ? 2u : 0u);
    if (row.controls) {
      EXPECT_EQ(root->Children()[0]->Label(), row.label);
    }
  }
}

// A plug-in in one thread's action reads the connection (and the continuous
// sampling flag) that refreshes for another thread's actions rewrite, as the
// picked layer comes and goes.
TEST(ClipInstance, ConnectedReadConcurrentlyWithRefreshes) {
  ClipWorld w;
  constexpr int kRefreshes = 2000;
  // The refreshing thread alternates between a layer, which connects the matte, and the camera,
  // which leaves it unconnected. Over 2000 rounds the last, i = 1999, picks the camera, hence the
  // check after the join.
  std::thread refreshes([&] {
    for (int i = 0; i < kRefreshes; ++i) {
      w.Pick(i % 2 == 0 ? w.later->ID() : w.camera->ID());
      w.Update(*w.matte, 1920, 1080, 1.0);
    }
  });
  const OfxPropertySetHandle h = ClipWorld::Handle(*w.matte);
  int bad = 0;
  for (int i = 0; i < kRefreshes; ++i) {
    // Both start at -1, so a read that writes nothing counts as bad. Continuous sampling must read
    // 0 whichever source is picked.
    int connected = -1, continuous = -1;
    if (w.propertySuite.propGetInt(h, kOfxImageClipPropConnected, 0, &connected) != kOfxStatOK ||
        (connected != 0 && connected != 1))
      ++bad;
    if (w.propertySuite.propGetInt(h, kOfxImageClipPropContinuousSamples, 0, &continuous) != kOfxStatOK ||
        continuous != 0)
      ++bad;
  }
  // Joined before the count is checked, so every refresh has ended and the matte is left in the
  // camera's state.
  refreshes.join();
  EXPECT_EQ(bad, 0);
  EXPECT_FALSE(w.matte->IsConnected()) << "the camera was picked last";
}

// What a plug-in reads of a clip's refreshed values, every one through the
// property suite.
struct ClipRefreshReading {
  // operator== counts a null string as unequal even to another null, so a reading with a failed
  // string read never equals an expected one.
  std::array<char*, 6> strings{};  // the suite hands out char*
  std::array<double, 3> singles{};
  std::array<double, 2> range{}, unmapped{};
  bool operator==(const ClipRefreshReading& o) const {
    for (std::size_t i = 0; i < strings.size(); ++i)
      if (strings[i] == nullptr || o.strings[i] == nullptr || std::strcmp(strings[i], o.strings[i]) != 0) return false;
    return singles == o.singles && range == o.range && unmapped == o.unmapped;
  }
};

// Order matters: index 0 (pixel depth) and index 2 (components) are the ones checked below to
// differ between the two sources.
constexpr std::array<const char*, 6> kClipRefreshStrings = {
    kOfxImageEffectPropPixelDepth,    kOfxImageClipPropUnmappedPixelDepth,  kOfxImageEffectPropComponents,
    kOfxImageClipPropUnmappedComponents, kOfxImageEffectPropPreMultiplication, kOfxImageClipPropFieldOrder};
constexpr std::array<const char*, 3> kClipRefreshSingles = {
    kOfxImagePropPixelAspectRatio, kOfxImageEffectPropFrameRate, kOfxImageEffectPropUnmappedFrameRate};

// False when a call fails; each pair is read in one call.
bool ReadClipRefresh(ClipWorld& w, OFX::ClipInstance& clip, ClipRefreshReading& r) {
  const OfxPropertySetHandle h = ClipWorld::Handle(clip);
  bool ok = true;
  // &= evaluates every get even after one fails, so the reading is filled as far as it can be.
  for (std::size_t i = 0; i < kClipRefreshStrings.size(); ++i)
    ok &= w.propertySuite.propGetString(h, kClipRefreshStrings[i], 0, &r.strings[i]) == kOfxStatOK;
  for (std::size_t i = 0; i < kClipRefreshSingles.size(); ++i)
    ok &= w.propertySuite.propGetDouble(h, kClipRefreshSingles[i], 0, &r.singles[i]) == kOfxStatOK;
  // Each range is read in a single propGetDoubleN call, so a pair whose ends come from different
  // refreshes can only arise within that one call.
  ok &= w.propertySuite.propGetDoubleN(h, kOfxImageEffectPropFrameRange, 2, r.range.data()) == kOfxStatOK;
  ok &= w.propertySuite.propGetDoubleN(h, kOfxImageEffectPropUnmappedFrameRange, 2, r.unmapped.data()) == kOfxStatOK;
  return ok;
}

// Every value the refresh rewrites, read by a plug-in on one thread while
// another thread's action refreshes the clip between two sources that
// differ in frames, depth, components and premultiplication. Each value read
// is one of the two refreshes', each pair whole from one, and every string
// handed out still reads as it did when the refreshes are over.
TEST(ClipInstance, RefreshedValuesReadConcurrentlyThroughThePropertySuite) {
  ClipWorld w;
  // With which 0 the refresh picks the own layer with Byte, premultiplication 1, RGBA and ratio
  // 1.0. With which 1 it picks the later layer with Float, premultiplication 2, Alpha and ratio
  // 2.0.
  const auto refresh = [&w](int which) {
    w.Pick(which == 0 ? w.own->ID() : w.later->ID());
    w.preferences.pixelDepth = which == 0 ? OFX::Properties::BitDepthByte : OFX::Properties::BitDepthFloat;
    w.preferences.premultiplication = which == 0 ? 1 : 2;
    w.matte->SetDefaultComponents(which == 0 ? OFX::Properties::ImageComponentRGBA
                                             : OFX::Properties::ImageComponentAlpha);
    w.matte->SetDefaultDepth(which == 0 ? OFX::Properties::BitDepthByte : OFX::Properties::BitDepthFloat);
    w.Update(*w.matte, 1920, 1080, which == 0 ? 1.0 : 2.0);
  };
  // Both expected readings are taken before any thread starts. refresh(1) runs last, so the race
  // begins in the later source's state.
  std::array<ClipRefreshReading, 2> expected;
  for (int which : {0, 1}) {
    refresh(which);
    ASSERT_TRUE(ReadClipRefresh(w, *w.matte, expected[which]));
  }
  // Without these differences the mixed and half-pair counts could pass while proving nothing.
  ASSERT_FALSE(expected[0].range == expected[1].range) << "the two sources must differ in frames";
  ASSERT_NE(std::string(expected[0].strings[0]), expected[1].strings[0]);
  ASSERT_NE(std::string(expected[0].strings[2]), expected[1].strings[2]);

  constexpr int kRefreshes = 1000;
  std::thread refreshes([&] {
    // i % 2 ends on i = 999, which is refresh 1, so the final reading must equal expected[1].
    for (int i = 0; i < kRefreshes; ++i) refresh(i % 2);
  });
  int failed = 0, mixed = 0, halfPairs = 0;
  // Every 50th reading (iterations 0, 50, …, 950, twenty in all) keeps each string pointer along
  // with a copy of its text. After the race each pointer must still read as its copy, so strings
  // handed out stay valid and unchanged through later refreshes.
  std::vector<std::pair<const char*, std::string>> handedOut;
  for (int i = 0; i < kRefreshes; ++i) {
    ClipRefreshReading r;
    if (!ReadClipRefresh(w, *w.matte, r)) {
      ++failed;
      continue;
    }
    for (std::size_t k = 0; k < r.strings.size(); ++k) {
      // A string is known when it equals either source's value at the same index; a null or any
      // third text counts as mixed.
      const bool known = r.strings[k] != nullptr && (std::strcmp(r.strings[k], expected[0].strings[k]) == 0 ||
                                                     std::strcmp(r.strings[k], expected[1].strings[k]) == 0);
      if (!known) ++mixed;
      if (r.strings[k] != nullptr && i % 50 == 0) handedOut.emplace_back(r.strings[k], r.strings[k]);
    }
    for (std::size_t k = 0; k < r.singles.size(); ++k)
      if (r.singles[k] != expected[0].singles[k] && r.singles[k] != expected[1].singles[k]) ++mixed;
    // std::array == compares both ends, so a range whose start and end come from different
    // refreshes matches neither expected pair.
    if (r.range != expected[0].range && r.range != expected[1].range) ++halfPairs;
    if (r.unmapped != expected[0].unmapped && r.unmapped != expected[1].unmapped) ++halfPairs;
  }
  refreshes.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(halfPairs, 0) << "a pair read at once comes from one refresh";
  for (const auto& [pointer, text] : handedOut) EXPECT_EQ(text, pointer);
  ClipRefreshReading last;
  ASSERT_TRUE(ReadClipRefresh(w, *w.matte, last));
  EXPECT_TRUE(last == expected[1]) << "the later source was refreshed last";
}

}  // namespace
