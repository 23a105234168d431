// The render-side actions an OpenFX instance sends, through the "recorder"
// bundle: the project values and arguments each action carries, how each
// answer is read (bad ones included), unconnected and uncreated instances,
// and the GL context pair the plug-in is told about.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/params/NumericSupport.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/suites/SuiteTables.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "tests/ofx/support/RecorderHost.h"
#include "tests/support/GLTestEnvironment.h"

namespace kavo::pendrel {
namespace {

using ofxtest::kRecorderFilter;
using ofxtest::kRecorderGeneral;
using ofxtest::kRecorderTemporal;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// %g drops trailing zeros, so {0, 0, 3840, 1080} reads "0,0,3840,1080" and the tests can compare
// rectangles as text.
std::string RectText(const OfxRectD& r) {
  char text[128];
  std::snprintf(text, sizeof text, "%g,%g,%g,%g", r.x1, r.y1, r.x2, r.y2);
  return text;
}

// A pair whose own context is "made current" by letting go of the current
// one; it may refuse, as a context that cannot be made current does.
class RenderSideFakePair : public OFX::AbstractContextPair {
 public:
  // Reports itself as never current, neither its own context nor the host's.
  bool IsCurrent() override { return false; }
  bool IsHostCurrent() override { return false; }
  // The current context is let go before refuse is checked, so even a refusing pair leaves no
  // context current; the test later expects the caller's context back all the same. ownCurrent
  // counts each attempt.
  void MakeOwnCurrent() override {
    ++ownCurrent;
    platform::ReleaseGLContext();
    if (refuse) throw std::runtime_error("Unable to set current GL context");
  }
  void MakeHostCurrent() override {}
  std::shared_ptr<OFX::PluginRenderHelper> RenderHelper() override { return {}; }

  int ownCurrent = 0;
  bool refuse = false;
};

class RenderSideActions : public ::testing::Test {
 protected:
  // Places the plug-in and sends NotifySetParent, where the instance is created; the
  // uncreated-instance test sees its failure printed there. The log is then cleared, so counts and
  // positions in a test see only that test's actions.
  std::shared_ptr<OFX::PluginContextInstance> Ready(const char* identifier) {
    host.Place(identifier, false);
    // The general context's main input feeds the effect; "Matte" is picked.
    if (std::string(identifier) == kRecorderGeneral) host.Pick("Matte", host.later->ID());
    host.wrapper->NotifySetParent(host.effect.get());
    host.log->Clear();
    return host.Instance();
  }

  ofxtest::RecorderHost host;
};

TEST_F(RenderSideActions, RegionOfDefinitionCarriesTheProjectAtPixelAspectTwo) {
  auto ofx = Ready(kRecorderFilter);
  ASSERT_TRUE(ofx && ofx->IsCreated());
  // Width 1920 at pixel aspect 2 gives a project width of 1920 × 2 = 3840, with the height of 1080
  // unchanged. The render scale 0.5 is sent as the pair "0.5,0.5", and time 5 as it stands.
  const OfxRectD r = ofx->GetRegionOfDefinition(host.effect.get(), 5, 1920, 1080, 0.5f, 2.0f, {});
  EXPECT_EQ(RectText(r), "0,0,3840,1080") << "reply default: the whole frame";
  EXPECT_EQ(RectText(ofx->StoredRegionOfDefinition()), "0,0,3840,1080");
  const std::string action = kOfxImageEffectActionGetRegionOfDefinition;
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectPropProjectSize"), "3840,1080");
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectPropProjectExtent"), "3840,1080");
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectPropProjectOffset"), "0,0");
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectPropPixelAspectRatio"), "2");
  // The layer "Own": 100 frames from frame 20 of a 25 fps composition.
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectInstancePropEffectDuration"), "100");
  EXPECT_EQ(host.Value(action + ".effect.OfxImageEffectPropFrameRate"), "25");
  // The start frame is the layer's first frame, 20.
  EXPECT_EQ(ofx->StartFrame(), 20);
  EXPECT_EQ(host.Value(action + ".in.OfxPropTime"), "5");
  EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropRenderScale"), "0.5,0.5");
  EXPECT_EQ(host.Value(action + ".out.OfxImageEffectPropRegionOfDefinition"), "0,0,3840,1080");
}

TEST_F(RenderSideActions, RegionOfDefinitionAnswers) {
  auto ofx = Ready(kRecorderFilter);
  const char* action = kOfxImageEffectActionGetRegionOfDefinition;
  struct Case {
    int status;
    const char* set;
    const char* expected;
  };
  // Each case sets the status the recorder answers with and the values it writes into the
  // out-arguments. OK takes a finite rectangle, and OK with nothing written leaves the preset
  // whole frame. NaN or infinite corners and reply default give the whole frame, and a failure of
  // any kind gives an empty rectangle.
  const Case cases[] = {
      {kOfxStatOK, "OfxImageEffectPropRegionOfDefinition=d:-10,-20,100,50", "-10,-20,100,50"},
      {kOfxStatOK, "", "0,0,1920,1080"},  // the preset, untouched
      // Not a rectangle: the default, as for reply default.
      {kOfxStatOK, "OfxImageEffectPropRegionOfDefinition=d:0,0,nan,50", "0,0,1920,1080"},
      {kOfxStatOK, "OfxImageEffectPropRegionOfDefinition=d:-inf,0,10,50", "0,0,1920,1080"},
      {kOfxStatReplyDefault, "OfxImageEffectPropRegionOfDefinition=d:1,2,3,4", "0,0,1920,1080"},
      {kOfxStatFailed, "OfxImageEffectPropRegionOfDefinition=d:1,2,3,4", "0,0,0,0"},
      {kOfxStatErrMemory, "", "0,0,0,0"},
  };
  for (const Case& c : cases) {
    host.Answer(action, c.status);
    host.Set(action, c.set);
    EXPECT_EQ(RectText(ofx->GetRegionOfDefinition(host.effect.get(), 0, 1920, 1080, 1.0f, 1.0f, {})), c.expected)
        << c.status << " " << c.set;
    // The stored region matches what was returned in every case, so later callers of
    // StoredRegionOfDefinition see the same answer.
    EXPECT_EQ(RectText(ofx->StoredRegionOfDefinition()), c.expected);
  }
}

TEST_F(RenderSideActions, RegionsOfInterestOnePerInputClip) {
  auto ofx = Ready(kRecorderGeneral);
  ASSERT_TRUE(ofx->IsCreated());
  const char* action = kOfxImageEffectActionGetRegionsOfInterest;
  // The general context has two input clips, Source then Matte; the output clip is not among them.
  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  ASSERT_EQ(needs.size(), 2u);
  EXPECT_EQ(needs[0].clip.lock()->Name(), "Source");
  EXPECT_EQ(needs[1].clip.lock()->Name(), "Matte");

  host.Answer(action, kOfxStatOK);
  host.Set(action, "OfxImageClipPropRoI_Source=d:1,2,3,4");
  // Only Source's region is written. Every input's out-argument was preset to the whole project
  // frame, 3840 by 1080 at pixel aspect 2, so Matte keeps that.
  ofx->GetRegionsOfInterest(host.effect.get(), 3, 1920, 1080, 1.0f, 2.0f, {}, needs);
  const std::string prefix = std::string(action) + ".";
  EXPECT_EQ(host.Value(prefix + "in.OfxImageEffectPropRegionOfInterest"), "0,0,3840,1080");
  EXPECT_EQ(host.Value(prefix + "out.OfxImageClipPropRoI_Source"), "0,0,3840,1080");
  EXPECT_EQ(host.Value(prefix + "out.OfxImageClipPropRoI_Matte"), "0,0,3840,1080");
  EXPECT_EQ(host.Value(prefix + "out.OfxImageClipPropRoI_Output"), "-") << "no output entry";
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "1,2,3,4");
  EXPECT_EQ(RectText(needs[1].regionOfInterest), "0,0,3840,1080");

  // Failure empties the region and reply default brings the whole frame back. Any other status
  // leaves what the caller had, as the 5,5,5,5 preset shows.
  host.Answer(action, kOfxStatFailed);
  ofx->GetRegionsOfInterest(host.effect.get(), 3, 1920, 1080, 1.0f, 2.0f, {}, needs);
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "0,0,0,0");
  host.Answer(action, kOfxStatReplyDefault);
  ofx->GetRegionsOfInterest(host.effect.get(), 3, 1920, 1080, 1.0f, 2.0f, {}, needs);
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "0,0,3840,1080");
  host.Answer(action, kOfxStatErrUnsupported);
  needs[0].regionOfInterest = {5, 5, 5, 5};
  ofx->GetRegionsOfInterest(host.effect.get(), 3, 1920, 1080, 1.0f, 2.0f, {}, needs);
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "5,5,5,5") << "any other answer changes nothing";
}

TEST_F(RenderSideActions, FramesNeededAreReadInPairs) {
  auto ofx = Ready(kRecorderTemporal);
  const char* action = kOfxImageEffectActionGetFramesNeeded;
  struct Case {
    int status;
    const char* values;
    std::vector<std::pair<double, double>> ranges;
  };
  // Values are taken two at a time as min and max, and a trailing lone value is dropped, so
  // 10,12,15 gives one range. Pairs with NaN, infinity or min above max are skipped: of 10,12 /
  // nan,20 / 30,25 / inf,40 / 40,41 only the first and last stay. Reply default gives the render
  // time 7 as a one-frame range, and failure gives none.
  const Case cases[] = {
      {kOfxStatOK, "10,12,15", {{10, 12}}},
      {kOfxStatOK, "10,12,nan,20,30,25,inf,40,40,41", {{10, 12}, {40, 41}}},
      {kOfxStatReplyDefault, "10,12", {{7, 7}}},
      {kOfxStatFailed, "10,12", {}},
  };
  for (const Case& c : cases) {
    host.Answer(action, c.status);
    host.Set(action, (std::string("OfxImageClipPropFrameRange_Source=d:") + c.values).c_str());
    std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
    ofx->GetFramesNeeded(host.effect.get(), 7, 1920, 1080, 1.0f, 1.0f, {}, needs);
    ASSERT_EQ(needs.size(), 1u);
    std::vector<std::pair<double, double>> got;
    for (const OfxRangeD& r : needs[0].frameRanges) got.emplace_back(r.min, r.max);
    EXPECT_EQ(got, c.ranges) << c.values;
  }
  // Every clip's out-argument, the output's too, preset to the time.
  EXPECT_EQ(host.Value(std::string(action) + ".in.OfxPropTime"), "7");
  // Cleared so the values read below come from this one action.
  host.log->Clear();
  host.Set(action, "");
  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  ofx->GetFramesNeeded(host.effect.get(), 7, 1920, 1080, 1.0f, 1.0f, {}, needs);
  EXPECT_EQ(host.Value(std::string(action) + ".out.OfxImageClipPropFrameRange_Output"), "7,7");
  EXPECT_EQ(host.Value(std::string(action) + ".out.OfxImageClipPropFrameRange_Source"), "7,7");
}

TEST_F(RenderSideActions, WithoutTemporalAccessNoFramesNeededAction) {
  auto ofx = Ready(kRecorderFilter);
  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  ofx->GetFramesNeeded(host.effect.get(), 9, 1920, 1080, 1.0f, 1.0f, {}, needs);
  // A plug-in without temporal access is never asked. Each input gets the render time, here 9, as
  // its only range.
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetFramesNeeded), 0);
  ASSERT_EQ(needs.size(), 1u);
  ASSERT_EQ(needs[0].frameRanges.size(), 1u);
  EXPECT_EQ(needs[0].frameRanges[0].min, 9);
  EXPECT_EQ(needs[0].frameRanges[0].max, 9);
}

TEST_F(RenderSideActions, IdentityAndItsRenderWindow) {
  auto ofx = Ready(kRecorderFilter);
  const std::string action = kOfxImageEffectActionIsIdentity;
  std::string clip;
  double time = 4;
  // With nothing set, the answer is not an identity. Width 1001 at scale 0.5 is 500.5, sent as
  // 501, and the out-arguments are preset to the time and an empty clip name.
  EXPECT_FALSE(ofx->IsIdentity(host.effect.get(), 4, 1001, 1001, 0.5f, 1.0f, {}, clip, time));
  EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropRenderWindow"), "0,0,501,501");
  EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropFieldToRender"), "OfxFieldNone");
  EXPECT_EQ(host.Value(action + ".out.OfxPropTime"), "4");
  EXPECT_EQ(host.Value(action + ".out.OfxPropName"), "");

  host.Answer(action.c_str(), kOfxStatOK);
  host.Set(action.c_str(), "OfxPropName=s:Source;OfxPropTime=d:3");
  // An OK answer with a name and time makes it an identity, and both are written to the caller's
  // clip and time.
  EXPECT_TRUE(ofx->IsIdentity(host.effect.get(), 4, 1001, 1001, 0.5f, 1.0f, {}, clip, time));
  EXPECT_EQ(clip, "Source");
  EXPECT_EQ(time, 3);
}

TEST_F(RenderSideActions, SequenceAndRenderArguments) {
  auto ofx = Ready(kRecorderFilter);
  const std::string begin = kOfxImageEffectActionBeginSequenceRender, render = kOfxImageEffectActionRender,
                    end = kOfxImageEffectActionEndSequenceRender;
  EXPECT_TRUE(ofx->BeginSequenceRender(host.effect.get(), 7, 1920, 1080, 0.5f, 1.0f, {}));
  EXPECT_FALSE(ofx->RenderAction(host.effect.get(), 7, 1920, 1080, 0.5f, 1.0f, {}, false))
      << "reply default is no render";
  ofx->EndSequenceRender(host.effect.get(), 7, 1920, 1080, 0.5f, 1.0f, {});
  // Begin and end carry a one-frame range at the render time, step 1, and OpenGL enabled because
  // the plug-in supports it, whatever the render call asks.
  for (const std::string& action : {begin, end}) {
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropFrameRange"), "7,7");
    EXPECT_EQ(host.Value(action + ".in.OfxPropIsInteractive"), "0");
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropFrameStep"), "1");
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropRenderScale"), "0.5,0.5");
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropSequentialRenderStatus"), "0");
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropInteractiveRenderStatus"), "1");
    EXPECT_EQ(host.Value(action + ".in.OfxImageEffectPropOpenGLEnabled"), "1") << "the plug-in supports OpenGL";
  }
  EXPECT_EQ(host.Value(render + ".in.OfxPropTime"), "7");
  // 1920 × 1080 at render scale 0.5 gives a window of 960 by 540.
  EXPECT_EQ(host.Value(render + ".in.OfxImageEffectPropRenderWindow"), "0,0,960,540");
  EXPECT_EQ(host.Value(render + ".in.OfxImageEffectPropOpenGLEnabled"), "0") << "not asked for";
  host.Answer(render.c_str(), kOfxStatOK);
  // The last argument decides OpenGL enabled on the render action: false sent 0 above, and true
  // sends 1.
  EXPECT_TRUE(ofx->RenderAction(host.effect.get(), 7, 1920, 1080, 0.5f, 1.0f, {}, true));
  EXPECT_EQ(host.Value(render + ".in.OfxImageEffectPropOpenGLEnabled"), "1");
  host.Answer(begin.c_str(), kOfxStatFailed);
  EXPECT_FALSE(ofx->BeginSequenceRender(host.effect.get(), 7, 1920, 1080, 0.5f, 1.0f, {}));
}

TEST_F(RenderSideActions, ContextPairsAttachOnceAndDetachInTheirOwnContext) {
  auto ofx = Ready(kRecorderFilter);
  const platform::GLContextHandles& mainContext = ::pendrel::test::MainGLContext();
  ASSERT_EQ(OFX::OpenGLContext::Current()->Context(), mainContext.context);
  auto first = std::make_shared<RenderSideFakePair>();
  auto second = std::make_shared<RenderSideFakePair>();
  ofx->ContextAttached(host.effect.get(), first);
  // Attaching the pair that is already attached sends nothing more.
  ofx->ContextAttached(host.effect.get(), first);
  EXPECT_EQ(host.Count(kOfxActionOpenGLContextAttached), 1);
  ofx->ContextAttached(host.effect.get(), second);
  const std::string text = host.log->Text();
  const std::size_t detached = text.find(std::string("action=") + kOfxActionOpenGLContextDetached);
  // The search starts one past the first "action=", which after the log was cleared is the first
  // attach, so it finds the attach for the second pair. The detach for the first pair must come
  // before it.
  const std::size_t attachedAgain =
      text.find(std::string("action=") + kOfxActionOpenGLContextAttached, text.find("action=") + 1);
  ASSERT_NE(detached, std::string::npos);
  EXPECT_LT(detached, attachedAgain);
  EXPECT_EQ(first->ownCurrent, 1) << "sent in the old pair's own context";
  EXPECT_EQ(OFX::OpenGLContext::Current()->Context(), mainContext.context) << "the caller's context again";
  EXPECT_EQ(ofx->AttachedContextPair(), second);

  // A pair whose context cannot be made current: the caller's context and
  // the detached state come back all the same.
  second->refuse = true;
  // The refusal throws out of ContextDetached, yet the caller's context comes back and no pair
  // stays attached.
  EXPECT_THROW(ofx->ContextDetached(host.effect.get()), std::runtime_error);
  EXPECT_EQ(OFX::OpenGLContext::Current()->Context(), mainContext.context);
  EXPECT_EQ(ofx->AttachedContextPair(), nullptr);

  // Destroying the instance detaches first.
  ofx->ContextAttached(host.effect.get(), first);
  host.log->Clear();
  // The test's reference is dropped before ShutdownInstance, and in the log the detach for the
  // attached pair must come before the destroy action.
  ofx.reset();
  host.wrapper->ShutdownInstance(host.effect.get());
  const std::size_t detach = host.Position(kOfxActionOpenGLContextDetached);
  ASSERT_NE(detach, std::string::npos) << host.log->Text();
  EXPECT_LT(detach, host.Position(kOfxActionDestroyInstance));
  EXPECT_EQ(OFX::OpenGLContext::Current()->Context(), mainContext.context);
}

TEST_F(RenderSideActions, OutputDepthFollowsTheTargetFormat) {
  struct Case {
    unsigned int format;
    int depth;
  };
  // 8-bit formats, whether normalised, signed or sRGB, map to depth 1; 16-bit ones, half floats
  // included, map to 2; 32-bit floats map to 3. Two-channel, integer, depth and zero formats have
  // no depth and give -1.
  const Case table[] = {
      {GL_RED, 1},         {GL_RGB, 1},          {GL_RGBA, 1},        {GL_RGB8, 1},         {GL_RGBA8, 1},
      {GL_R8, 1},          {GL_SRGB8, 1},        {GL_SRGB8_ALPHA8, 1}, {GL_R8_SNORM, 1},    {GL_RGB8_SNORM, 1},
      {GL_RGBA8_SNORM, 1}, {GL_RGBA16, 2},       {GL_R16, 2},         {GL_R16F, 2},         {GL_RGBA16F, 2},
      {GL_RGB16F, 2},      {GL_R16_SNORM, 2},    {GL_RGB16_SNORM, 2}, {GL_R32F, 3},         {GL_RGBA32F, 3},
      {GL_RGB32F, 3},      {GL_RG8, -1},         {GL_RGBA32UI, -1},   {GL_DEPTH_COMPONENT, -1}, {0, -1},
  };
  for (const Case& c : table) EXPECT_EQ(OFX::PluginContextInstance::PixelDepthOfGLFormat(c.format), c.depth) << c.format;

  auto ofx = Ready(kRecorderFilter);
  tagKavoTexture target{};
  target.internalFormat = GL_RGBA32F;
  // A 32-bit float target sets depth 3 and sends clip preferences once. The same depth again, or
  // the -1 of GL_RG8, leaves the depth as it is and sends nothing.
  ofx->UpdateOutputDepth(host.effect.get(), target);
  EXPECT_EQ(ofx->GetOutputPreferences().pixelDepth, 3);
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1);
  ofx->UpdateOutputDepth(host.effect.get(), target);
  target.internalFormat = GL_RG8;
  ofx->UpdateOutputDepth(host.effect.get(), target);
  EXPECT_EQ(ofx->GetOutputPreferences().pixelDepth, 3);
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1) << "same depth, or none: no clip preferences";
}

TEST_F(RenderSideActions, UnconnectedSourceAnswersWithoutThePlugin) {
  host.Place(kRecorderGeneral);  // "Matte" left unpicked
  auto ofx = host.Instance();
  ASSERT_TRUE(ofx && ofx->IsCreated());
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 0);
  EXPECT_TRUE(ofx->UnconnectedClipsWarningShown()) << "the main input's announcement found it unconnected";
  host.log->Clear();

  // With the Matte input unpicked, every action is answered without the plug-in. The region
  // returned is the whole frame while the stored one stays empty, and regions of interest are
  // empty. The only frame range is the render time, the instance is an identity, and begin and
  // render fail.
  EXPECT_EQ(RectText(ofx->GetRegionOfDefinition(host.effect.get(), 0, 1920, 1080, 1.0f, 2.0f, {})), "0,0,1920,1080");
  EXPECT_EQ(RectText(ofx->StoredRegionOfDefinition()), "0,0,0,0");
  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  ofx->GetRegionsOfInterest(host.effect.get(), 0, 1920, 1080, 1.0f, 2.0f, {}, needs);
  ofx->GetFramesNeeded(host.effect.get(), 6, 1920, 1080, 1.0f, 2.0f, {}, needs);
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "0,0,0,0");
  ASSERT_EQ(needs[0].frameRanges.size(), 1u) << "no temporal access: the render time";
  std::string clip;
  double time = 6;
  EXPECT_TRUE(ofx->IsIdentity(host.effect.get(), 6, 1920, 1080, 1.0f, 2.0f, {}, clip, time));
  EXPECT_FALSE(ofx->BeginSequenceRender(host.effect.get(), 6, 1920, 1080, 1.0f, 2.0f, {}));
  EXPECT_FALSE(ofx->RenderAction(host.effect.get(), 6, 1920, 1080, 1.0f, 2.0f, {}, false));
  EXPECT_EQ(host.log->Text(), "") << "nothing reached the plug-in";
  EXPECT_TRUE(ofx->UnconnectedClipsWarningShown());
  // Counts the callback calls that set the warning property, across every action above.
  const auto warnings = [this] {
    int n = 0;
    for (const std::string& call : host.callbacks.Calls())
      if (call == "SetPropertyState(OFX_Persistant_Message_Warning, 1)") ++n;
    return n;
  };
  EXPECT_EQ(warnings(), 1) << "one warning, however often asked";
  const project::PropertyManager& properties = *host.effect->Properties();
  EXPECT_EQ(project::StaticValueAs<std::wstring>(properties, "OFX_Persistant_Message_Warning"), L"Unconnected clips");

  // Picking a source again clears the warning with the next change.
  host.Pick("Matte", host.later->ID());
  // Notifying the change of the Matte key lets the instance see the picked source. This clears the
  // warning, asks for clip preferences once and sends instance changed once.
  host.wrapper->NotifyPropertyChanged(host.effect.get(), "Matte", 0, false);
  EXPECT_FALSE(ofx->UnconnectedClipsWarningShown());
  EXPECT_EQ(project::StaticValueAs<std::wstring>(properties, "OFX_Persistant_Message_Warning"), L"");
  EXPECT_EQ(host.Count(kOfxImageEffectActionGetClipPreferences), 1) << "a clip key asks for clip preferences";
  EXPECT_EQ(host.Count(kOfxActionInstanceChanged), 1);
}

TEST_F(RenderSideActions, AnUncreatedInstanceIsAnIdentity) {
  host.Place(kRecorderFilter, false);
  // Create is answered with failure, so NotifySetParent prints the failure and leaves an instance
  // that exists but is not created.
  host.Answer(kOfxActionCreateInstance, kOfxStatFailed);
  testing::internal::CaptureStdout();
  host.wrapper->NotifySetParent(host.effect.get());
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("Failed to create instance\n"), std::string::npos) << printed;
  auto ofx = host.Instance();
  ASSERT_FALSE(ofx->IsCreated());
  host.log->Clear();
  std::string clip;
  double time = 0;
  // An uncreated instance answers every action itself: an empty region, an identity, no sequence
  // or render, and no context-attached action, so the log stays empty.
  EXPECT_EQ(RectText(ofx->GetRegionOfDefinition(host.effect.get(), 0, 100, 100, 1.0f, 1.0f, {})), "0,0,0,0");
  EXPECT_TRUE(ofx->IsIdentity(host.effect.get(), 0, 100, 100, 1.0f, 1.0f, {}, clip, time));
  EXPECT_FALSE(ofx->BeginSequenceRender(host.effect.get(), 0, 100, 100, 1.0f, 1.0f, {}));
  EXPECT_FALSE(ofx->RenderAction(host.effect.get(), 0, 100, 100, 1.0f, 1.0f, {}, false));
  ofx->ContextAttached(host.effect.get(), std::make_shared<RenderSideFakePair>());
  EXPECT_EQ(host.log->Text(), "");
}

TEST_F(RenderSideActions, APluginFailingEveryActionGetsEachFailureRoad) {
  // "*" sets failure as the answer for every action; the instance still counts as created, as the
  // assertion below requires.
  host.Answer("*", kOfxStatFailed);
  auto ofx = Ready(kRecorderTemporal);
  ASSERT_TRUE(ofx->IsCreated());
  EXPECT_EQ(RectText(ofx->GetRegionOfDefinition(host.effect.get(), 0, 640, 480, 1.0f, 1.0f, {})), "0,0,0,0");
  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  needs[0].regionOfInterest = {1, 1, 1, 1};
  // On failure the 1,1,1,1 preset is replaced by an empty region, and a failed frames-needed
  // action leaves no range at all.
  ofx->GetRegionsOfInterest(host.effect.get(), 0, 640, 480, 1.0f, 1.0f, {}, needs);
  ofx->GetFramesNeeded(host.effect.get(), 0, 640, 480, 1.0f, 1.0f, {}, needs);
  EXPECT_EQ(RectText(needs[0].regionOfInterest), "0,0,0,0");
  EXPECT_TRUE(needs[0].frameRanges.empty());
  std::string clip = "unchanged";
  double time = 2;
  // A failed identity leaves the caller's clip and time as they were.
  EXPECT_FALSE(ofx->IsIdentity(host.effect.get(), 2, 640, 480, 1.0f, 1.0f, {}, clip, time));
  EXPECT_EQ(clip, "unchanged");
  EXPECT_EQ(time, 2);
  EXPECT_FALSE(ofx->BeginSequenceRender(host.effect.get(), 0, 640, 480, 1.0f, 1.0f, {}));
  EXPECT_FALSE(ofx->RenderAction(host.effect.get(), 0, 640, 480, 1.0f, 1.0f, {}, true));
}

// The project values prepared before every action, read by a plug-in on one
// thread while another thread's action prepares the instance for two sizes
// and pixel aspect ratios in turn: each value read is one of the two
// preparations', each pair whole from one, never a value set on the way.
TEST_F(RenderSideActions, PreparedProjectValuesReadConcurrentlyThroughThePropertySuite) {
  auto ofx = Ready(kRecorderFilter);
  ASSERT_TRUE(ofx && ofx->IsCreated());
  OfxPropertySuiteV1 props{};
  OfxImageEffectSuiteV1 effects{};
  OFX::FillPropertySuite(props);
  OFX::FillImageEffectSuite(effects);
  OfxPropertySetHandle h = nullptr;
  ASSERT_EQ(effects.getPropertySet(OFX::EffectHandleOf(ofx.get()), &h), kOfxStatOK);

  // The layer "Own": 100 frames of a 25 fps composition.
  using Pair = std::array<double, 2>;
  // The second preparation is 1280 by 720 at pixel aspect 2, so its project size and extent read
  // 2560 by 720.
  const Pair sizes[2] = {{1920, 1080}, {2560, 720}};
  const double aspects[2] = {1.0, 2.0};
  constexpr int kPreparations = 400;
  // Prepares 400 times, alternating between the two sizes and aspects, while this thread reads the
  // same property set as many times.
  std::thread preparations([&] {
    for (int i = 0; i < kPreparations; ++i) {
      const bool second = i % 2 != 0;
      ofx->PrepareInstanceForAction(host.effect.get(), second ? 1280 : 1920, second ? 720 : 1080,
                                    static_cast<float>(aspects[second]), {}, true);
    }
  });
  // failed counts reads the suite refused. wrong counts reads that match neither preparation,
  // including an array with one element from each.
  int failed = 0, wrong = 0;
  for (int i = 0; i < kPreparations; ++i) {
    Pair size{}, extent{}, offset{-1, -1};
    double aspect = 0, duration = 0, rate = 0;
    failed += props.propGetDoubleN(h, kOfxImageEffectPropProjectSize, 2, size.data()) != kOfxStatOK;
    failed += props.propGetDoubleN(h, kOfxImageEffectPropProjectExtent, 2, extent.data()) != kOfxStatOK;
    failed += props.propGetDoubleN(h, kOfxImageEffectPropProjectOffset, 2, offset.data()) != kOfxStatOK;
    failed += props.propGetDouble(h, kOfxImageEffectPropProjectPixelAspectRatio, 0, &aspect) != kOfxStatOK;
    failed += props.propGetDouble(h, kOfxImageEffectInstancePropEffectDuration, 0, &duration) != kOfxStatOK;
    failed += props.propGetDouble(h, kOfxImageEffectPropFrameRate, 0, &rate) != kOfxStatOK;
    wrong += size != sizes[0] && size != sizes[1];
    wrong += extent != sizes[0] && extent != sizes[1];
    wrong += offset != Pair{0, 0};
    wrong += aspect != aspects[0] && aspect != aspects[1];
    wrong += duration != 100.0;
    wrong += rate != 25.0;
  }
  preparations.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(wrong, 0);
  Pair size{};
  ASSERT_EQ(props.propGetDoubleN(h, kOfxImageEffectPropProjectSize, 2, size.data()), kOfxStatOK);
  // The last loop index, i = 399, is odd, so the last preparation was the second.
  EXPECT_EQ(size, sizes[1]) << "the second size was prepared last";
  EXPECT_EQ(ofx->StartFrame(), 20);
}

// Between two actions of one render another thread changes what the
// preparation before each action reads: the effect layer's frames, the size
// stored on an effect whose composition is gone, a parameter. The next
// action sees every change.
TEST_F(RenderSideActions, AChangeByAnotherThreadBetweenTwoActionsIsSeenByTheNext) {
  auto ofx = Ready(kRecorderFilter);
  ASSERT_TRUE(ofx && ofx->IsCreated());
  OfxPropertySuiteV1 props{};
  OfxImageEffectSuiteV1 effects{};
  OfxParameterSuiteV1 params{};
  OFX::FillPropertySuite(props);
  OFX::FillImageEffectSuite(effects);
  OFX::FillParameterSuite(params);
  OfxPropertySetHandle set = nullptr;
  ASSERT_EQ(effects.getPropertySet(OFX::EffectHandleOf(ofx.get()), &set), kOfxStatOK);
  // Reads the duration the last preparation stored on the property set.
  const auto duration = [&] {
    double frames = 0;
    EXPECT_EQ(props.propGetDouble(set, kOfxImageEffectInstancePropEffectDuration, 0, &frames), kOfxStatOK);
    return frames;
  };
  OfxParamSetHandle paramSet = nullptr;
  OfxParamHandle gain = nullptr;
  ASSERT_EQ(effects.getParamSet(OFX::EffectHandleOf(ofx.get()), &paramSet), kOfxStatOK);
  ASSERT_EQ(params.paramGetHandle(paramSet, "gain", &gain, nullptr), kOfxStatOK);

  std::vector<OFX::ClipRenderNeeds> needs = ofx->CollectInputClips();
  ofx->GetRegionsOfInterest(host.effect.get(), 0, 1920, 1080, 1.0f, 1.0f, {}, needs);
  EXPECT_EQ(ofx->StartFrame(), 20);
  EXPECT_EQ(duration(), 100);
  // The thread changes the layer's frames to 40..90 and the gain, and is joined before the next
  // action, so the two never overlap. What is tested is that the next action's preparation reads
  // both again.
  std::thread([&] {
    host.own->SetFrames(40, 90);
    EXPECT_EQ(params.paramSetValue(gain, 2.5), kOfxStatOK);
  }).join();
  std::string clip;
  double time = 0;
  ofx->IsIdentity(host.effect.get(), 0, 1920, 1080, 1.0f, 1.0f, {}, clip, time);
  // The new duration is 90 − 40 = 50.
  EXPECT_EQ(ofx->StartFrame(), 40);
  EXPECT_EQ(duration(), 50);
  double value = 0;
  EXPECT_EQ(params.paramGetValue(gain, &value), kOfxStatOK);
  EXPECT_EQ(value, 2.5);

  // An effect whose composition is gone takes its frame from the size
  // stored on it.
  auto lone = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                        project::NewObjectID(), host.wrapper, host.manager.get(),
                                                        host.own->ID(), project::NewObjectID());
  lone->SetInComposition(true);
  lone->SetEditLink(&host.link);
  // The lone effect is set up and given a parent like the placed one, so it gets an instance of
  // its own whose project size comes from kProjectSizeKey.
  host.wrapper->SetupInstance(lone.get());
  host.wrapper->NotifySetParent(lone.get());
  auto loneOfx = std::dynamic_pointer_cast<OFX::PluginContextInstance>(lone->PluginData());
  ASSERT_TRUE(loneOfx && loneOfx->IsCreated());
  const std::shared_ptr<OFX::ClipInstance> output = loneOfx->FindClip(kOfxImageEffectOutputClipName);
  ASSERT_TRUE(output);
  // The 640 by 480 stored on the effect becomes the output clip's region of definition after the
  // next action: 0,0,640,480.
  lone->Properties()->SetStaticValue(OFX::kProjectSizeKey, project::Point2D(640.0f, 480.0f));
  needs = loneOfx->CollectInputClips();
  loneOfx->GetRegionsOfInterest(lone.get(), 0, 1920, 1080, 1.0f, 1.0f, {}, needs);
  EXPECT_EQ(RectText(output->RegionOfDefinition()), "0,0,640,480");
  std::thread([&] { lone->Properties()->SetStaticValue(OFX::kProjectSizeKey, project::Point2D(800.0f, 600.0f)); })
      .join();
  // The size was changed on another thread, and begin sequence render's preparation reads 800 by
  // 600.
  EXPECT_TRUE(loneOfx->BeginSequenceRender(lone.get(), 0, 1920, 1080, 1.0f, 1.0f, {}));
  EXPECT_EQ(RectText(output->RegionOfDefinition()), "0,0,800,600");
  // The lone effect is released before the fixture's host.
  lone.reset();
}

}  // namespace
}  // namespace kavo::pendrel
