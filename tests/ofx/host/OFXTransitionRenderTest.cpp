// OpenFX transitions rendered through the transition wrapper on llvmpipe:
// "OFX Crossfade" between two pattern textures, its log read back through
// its binary, and the pieces of the render that stand on their own.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/manager/PluginManager.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/plugin/PluginIdentity.h"
#include "ofxImageEffect.h"
#include "ofx/wrappers/OFXTransitionRender.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPluginVideoTransition.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/RenderTexture.h"
#include "tests/ofx/support/TestBundles.h"
#include "tests/support/SharedContextThread.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using ofxtest::BinaryOf;
using ofxtest::BundleLibrary;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;
using ofxtest::LargestDifference;
using ofxtest::PatternPixels;
using ofxtest::RenderTexture;

constexpr int kTransitionWidth = 20;
constexpr int kTransitionHeight = 12;
constexpr int kTransitionToSeed = 100;

// The mix of the "from" and "to" patterns at `progress`.
std::vector<uint8_t> TransitionMix(double progress, int fromSeed = 0, int toSeed = kTransitionToSeed) {
  const std::vector<uint8_t> a = PatternPixels(kTransitionWidth, kTransitionHeight, fromSeed);
  const std::vector<uint8_t> b = PatternPixels(kTransitionWidth, kTransitionHeight, toSeed);
  std::vector<uint8_t> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = static_cast<uint8_t>(std::lround(a[i] + (b[i] - a[i]) * progress));
  return out;
}

// Answers the abort check true from its `abortAt`-th question on.
class TransitionAbortingRenderer : public lumo::lib::Renderer {
 public:
  explicit TransitionAbortingRenderer(int abortAt) : Renderer(nullptr, nullptr), abortAt_(abortAt) {}
  bool IsRenderAborted() const override { return ++asked_ >= abortAt_; }

 private:
  int abortAt_;
  mutable int asked_ = 0;
};

// The bundles named in the constructor in one plug-in folder, a manager
// holding the application's renderer, and the pattern textures "from"
// (seed 0) and "to".
class TransitionWorld {
 public:
  explicit TransitionWorld(const std::vector<std::string>& bundles) {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    const std::string plugins = dir.Path() + "/plugins";
    for (const std::string& bundle : bundles) binaries.push_back(BinaryOf(CopyBundle(bundle, plugins, bundle)));
    manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    renderer = lumo::CreateLumoRenderer();
    lumo::CreateLumoRendererGLMembers(*renderer);
    manager->SetLumoRenderer(renderer);
    builder.Sequence(kTransitionWidth, kTransitionHeight, 25.0, 200);
    manager->SetCurrentUIProject(builder.Get());
    manager->SetCurrentRenderProject(builder.Get(), false);
  }
  ~TransitionWorld() {
    transitions.clear();
    manager.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }
  TransitionWorld(const TransitionWorld&) = delete;
  TransitionWorld& operator=(const TransitionWorld&) = delete;

  // A transition of `identifier`, set up (its OpenFX instance created).
  std::shared_ptr<project::Transition> Place(const std::string& identifier) {
    const auto wrapper = std::dynamic_pointer_cast<project::AbstractPluginVideoTransition>(
        manager->PluginByID(OFX::PluginZyID(identifier, 1, true)));
    if (!wrapper) return nullptr;
    auto transition = std::make_shared<project::Transition>(project::NewObjectID(), wrapper, manager.get(),
                                                            zytl::ZyID(), zytl::ZyID(), 0, 25);
    transition->SetRenderInstance(true);
    wrapper->SetupInstance(transition.get());
    transitions.push_back(transition);
    return transition;
  }

  int Render(project::Transition& transition, RenderTexture& target, int frame, int first, int last,
             lumo::lib::Renderer* with = nullptr, int width = kTransitionWidth) {
    return RenderBetween(transition, from, to, target, frame, first, last, with, width);
  }

  // As Render, from and to pictures of the caller's.
  int RenderBetween(project::Transition& transition, RenderTexture& outgoing, RenderTexture& incoming,
                    RenderTexture& target, int frame, int first, int last, lumo::lib::Renderer* with = nullptr,
                    int width = kTransitionWidth) {
    auto* wrapper = dynamic_cast<project::AbstractPluginVideoTransition*>(transition.Plugin().get());
    if (wrapper == nullptr) return std::numeric_limits<int>::min();
    std::array<float, 16> clip{};
    clip[0] = 2.0f / kTransitionWidth;
    clip[5] = 2.0f / kTransitionHeight;
    clip[10] = -1.0f;
    clip[12] = -1.0f;
    clip[13] = -1.0f;
    clip[15] = 1.0f;
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    return wrapper->Render(&transition, with != nullptr ? with : renderer.get(), 0, 0, 0, outgoing.record,
                           incoming.record, target.record, width, kTransitionHeight, 1.0f, 0, 1.0f, clip.data(), identity.data(),
                           frame, first, 0, last);
  }

  std::map<std::string, std::string> Log(size_t index = 0) const { return FixtureLog(binaries.at(index)).Values(); }
  std::string LogText(size_t index = 0) const { return FixtureLog(binaries.at(index)).Text(); }
  void ClearLog(size_t index = 0) const { FixtureLog(binaries.at(index)).Clear(); }
  void Fail(const char* action, size_t index = 0) const {
    BundleLibrary(binaries.at(index)).Symbol<void (*)(const char*)>("RenderBundleFail")(action);
  }

  ::pendrel::test::TempDir dir;
  std::vector<std::string> binaries;
  project::SimpleCallbacks callbacks;
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<lumo::lib::Renderer> renderer;
  project::testing::ProjectBuilder builder;
  RenderTexture from{kTransitionWidth, kTransitionHeight, true};
  RenderTexture to{kTransitionWidth, kTransitionHeight, true, 0, 0, kTransitionToSeed};
  std::vector<std::shared_ptr<project::Transition>> transitions;
};

// --- pieces that stand on their own -------------------------------------------

TEST(OFXTransitionRender, MomentAndPrefetchRules) {
  struct MomentCase {
    int frame, first, last;
    double time, progress;
  };
  for (const MomentCase& c : {MomentCase{112, 100, 124, 12, 0.5}, MomentCase{100, 100, 124, 0, 0},
                              MomentCase{124, 100, 124, 24, 1}, MomentCase{100, 100, 100, 0, 0},
                              // Outside the transition: clamped.
                              MomentCase{130, 100, 124, 30, 1}, MomentCase{90, 100, 124, -10, 0},
                              MomentCase{101, 100, 100, 1, 1}}) {
    const OFX::TransitionMoment m = OFX::TransitionMomentAt(c.frame, c.first, c.last);
    EXPECT_DOUBLE_EQ(m.time, c.time) << c.frame << " of " << c.first << ".." << c.last;
    EXPECT_DOUBLE_EQ(m.progress, c.progress) << c.frame << " of " << c.first << ".." << c.last;
  }

  const auto entry = [](std::vector<OfxRangeD> ranges) {
    OFX::ClipRenderNeeds needs;
    needs.frameRanges = std::move(ranges);
    return needs;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct PrefetchCase {
    std::vector<OFX::ClipRenderNeeds> clips;
    size_t count;
    double last;  // time of the last frame fetched
  };
  const PrefetchCase cases[] = {
      {{entry({{0, 29}})}, 30, 29},
      {{entry({{12, 12}}), entry({{0, 29}})}, 31, 29},
      {{entry({{0, 1e9}})}, OFX::kMaxTransitionPrefetchFrames, OFX::kMaxTransitionPrefetchFrames - 1},
      {{entry({{0, 39}}), entry({{100, 139}})}, OFX::kMaxTransitionPrefetchFrames, 123},
      {{entry({{0, inf}})}, 0, -1},
      {{entry({{-inf, 3}})}, 0, -1},
      {{entry({{nan, 3}}), entry({{5, 6}})}, 2, 6},
      {{entry({{9, 3}})}, 0, -1},
      {{entry({})}, 0, -1},
  };
  for (const PrefetchCase& c : cases) {
    const auto frames = OFX::TransitionPrefetchFrames(c.clips);
    ASSERT_EQ(frames.size(), c.count);
    if (!frames.empty()) {
      EXPECT_EQ(frames.back().second, c.last);
    }
  }
}

// --- renders through the wrapper --------------------------------------------

TEST(OFXTransitionRender, CrossfadeMixesAtItsMomentAndEveryActionHasItsTime) {
  TransitionWorld w({"crossfade"});
  const auto transition = w.Place("net.pendrel.test.crossfade");
  ASSERT_TRUE(transition);
  struct Case {
    int frame, first, last;
    std::string time, progress;
    double mix;
  };
  for (const Case& c : {Case{112, 100, 124, "12", "0.5", 0.5}, Case{100, 100, 124, "0", "0", 0.0},
                        Case{100, 100, 100, "0", "0", 0.0}, Case{118, 100, 124, "18", "0.75", 0.75}}) {
    RenderTexture target(kTransitionWidth, kTransitionHeight, false);
    w.ClearLog();
    ASSERT_EQ(w.Render(*transition, target, c.frame, c.first, c.last), 0) << w.LogText();
    const auto log = w.Log();
    EXPECT_EQ(log.count("transition") ? log.at("transition") : "-", c.progress) << w.LogText();
    int timed = 0;
    for (const auto& [key, value] : log) {
      if (key.rfind("time.", 0) == 0) {
        ++timed;
        EXPECT_EQ(value, c.time) << key;
      }
      if (key.rfind("range.", 0) == 0) {
        EXPECT_EQ(value, c.time + "," + c.time) << key;
      }
    }
    // Regions of interest, identity and render (frames needed goes only to
    // plug-ins with temporal clip access, which no transition has).
    EXPECT_GE(timed, 3) << w.LogText();
    EXPECT_LE(LargestDifference(target.Read(), TransitionMix(c.mix)), 2) << c.frame;
  }
}

// The usual dissolve answers identity with "SourceFrom" at progress 0 and
// with "SourceTo" at 1, and mixes in between. Every action of a frame must
// read that frame's progress, also when the frame before left another
// value: first, middle and last frame of a 25-frame transition, then back.
TEST(OFXTransitionRender, ADissolveReadsEachFramesProgressInEveryAction) {
  TransitionWorld w({"crossfade_dissolve"});
  const auto transition = w.Place("net.pendrel.test.crossfade.dissolve");
  ASSERT_TRUE(transition);
  struct Case {
    int frame;
    double mix;  // the progress rule: (frame - first) / (last - first)
    const char* progress;
  };
  const std::vector<std::string> actions = {kOfxImageEffectActionGetRegionsOfInterest,
                                            kOfxImageEffectActionIsIdentity, kOfxImageEffectActionRender};
  for (const Case& c : {Case{100, 0.0, "0"}, Case{112, 0.5, "0.5"}, Case{124, 1.0, "1"}, Case{106, 0.25, "0.25"},
                        Case{100, 0.0, "0"}}) {
    SCOPED_TRACE(c.frame);
    RenderTexture target(kTransitionWidth, kTransitionHeight, false);
    w.ClearLog();
    ASSERT_EQ(w.Render(*transition, target, c.frame, 100, 124), 0) << w.LogText();
    EXPECT_LE(LargestDifference(target.Read(), TransitionMix(c.mix)), 1);
    const auto log = w.Log();
    const bool ends = c.mix == 0.0 || c.mix == 1.0;
    for (const std::string& action : actions) {
      const auto found = log.find("transition." + action);
      // At either end the identity answers and no render is asked for.
      if (ends && action == kOfxImageEffectActionRender) {
        EXPECT_EQ(found, log.end()) << w.LogText();
        continue;
      }
      ASSERT_NE(found, log.end()) << action << "\n" << w.LogText();
      EXPECT_EQ(found->second, c.progress) << action;
    }
    // None reads another frame's, not even once among several.
    std::istringstream lines(w.LogText());
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("transition.", 0) == 0) {
        EXPECT_EQ(line.substr(line.find('=') + 1), c.progress) << line;
      }
    }
  }
}

// A plug-in answering that it needs 30 frames of "SourceTo", or a billion:
// a transition sees only the frames of its moment (it is never asked for
// more, as temporal clip access is refused to transitions), so both render
// the moment's mix in bounded time; the bound itself is
// MomentAndPrefetchRules'.
TEST(OFXTransitionRender, NeededFramesArePrefetchedWithinBounds) {
  TransitionWorld w({"crossfade_30", "crossfade_huge"});
  for (const char* identifier : {"net.pendrel.test.crossfade.thirty", "net.pendrel.test.crossfade.huge"}) {
    const auto transition = w.Place(identifier);
    ASSERT_TRUE(transition) << identifier;
    RenderTexture target(kTransitionWidth, kTransitionHeight, false);
    EXPECT_EQ(w.Render(*transition, target, 112, 100, 124), 0) << identifier;
    EXPECT_LE(LargestDifference(target.Read(), TransitionMix(0.5)), 2) << identifier;
  }
}

TEST(OFXTransitionRender, IdentityAbortAndFailure) {
  TransitionWorld w({"crossfade", "crossfade_identity"});
  const auto plain = w.Place("net.pendrel.test.crossfade");
  const auto identity = w.Place("net.pendrel.test.crossfade.identity");
  ASSERT_TRUE(plain && identity);

  // An identity of "SourceTo" copies the incoming picture.
  RenderTexture copied(kTransitionWidth, kTransitionHeight, false);
  EXPECT_EQ(w.Render(*identity, copied, 112, 100, 124), 0);
  EXPECT_LE(LargestDifference(copied.Read(), TransitionMix(1.0)), 1);

  // Asked before any action, then after the identity question: nothing is
  // drawn either way, identity or not.
  for (const auto& transition : {plain, identity}) {
    for (int abortAt : {1, 2}) {
      TransitionAbortingRenderer aborting(abortAt);
      RenderTexture target(kTransitionWidth, kTransitionHeight, false);
      w.ClearLog(0);
      EXPECT_EQ(w.Render(*transition, target, 112, 100, 124, &aborting), 0);
      EXPECT_EQ(LargestDifference(target.Read(), std::vector<uint8_t>(target.Read().size(), 0)), 0) << abortAt;
      EXPECT_EQ(w.LogText(0).find(std::string("action=") + kOfxImageEffectActionRender + "\n"), std::string::npos);
    }
  }

  // A failed render leaves the outgoing picture.
  for (const char* action : {kOfxImageEffectActionRender, kOfxImageEffectActionBeginSequenceRender}) {
    RenderTexture target(kTransitionWidth, kTransitionHeight, false);
    w.Fail(action);
    ::testing::internal::CaptureStdout();
    const int result = w.Render(*plain, target, 112, 100, 124);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, KavoErrorDrawFailed) << action << ": " << out;
    EXPECT_LE(LargestDifference(target.Read(), TransitionMix(0.0)), 1) << action;
  }
  w.Fail("");
}

// An application renders one transition for its viewer and for its export
// at once, each at its own frame: two threads, each with its own context
// and pictures, render the same instance. Each render gets its own mix and
// says so.
TEST(OFXTransitionRender, TwoThreadsRenderingOneTransitionEachGetTheirOwnMix) {
  TransitionWorld w({"crossfade"});
  const auto transition = w.Place("net.pendrel.test.crossfade");
  ASSERT_TRUE(transition);
  constexpr int kThreads = 2;
  constexpr int kRenders = 40;
  std::atomic<int> failed{0}, wrong{0}, wrongButSucceeded{0};
  std::atomic<int> ready{0};
  const auto renderOn = [&](int index) {
    ::pendrel::test::RunOnSharedContextThread([&] {
      // A quarter and three quarters through, between pictures of its own.
      const int fromSeed = 1 + 59 * index, toSeed = fromSeed + kTransitionToSeed;
      const int frame = 106 + 12 * index;
      RenderTexture outgoing(kTransitionWidth, kTransitionHeight, true, 0, 0, fromSeed);
      RenderTexture incoming(kTransitionWidth, kTransitionHeight, true, 0, 0, toSeed);
      const std::vector<uint8_t> expected = TransitionMix(0.25 + 0.5 * index, fromSeed, toSeed);
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kRenders; ++i) {
        RenderTexture target(kTransitionWidth, kTransitionHeight, false);
        const int result = w.RenderBetween(*transition, outgoing, incoming, target, frame, 100, 124);
        const bool right = LargestDifference(target.Read(), expected) <= 2;
        if (result != 0) ++failed;
        if (!right) ++wrong;
        if (!right && result == 0) ++wrongButSucceeded;
      }
    });
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(renderOn, t);
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed.load(), 0) << "of " << kThreads * kRenders;
  EXPECT_EQ(wrong.load(), 0) << "of " << kThreads * kRenders;
  EXPECT_EQ(wrongButSucceeded.load(), 0);
}

TEST(OFXTransitionRender, WidthZeroLeavesBothUnitsUnbound) {
  TransitionWorld w({"crossfade"});
  const auto transition = w.Place("net.pendrel.test.crossfade");
  ASSERT_TRUE(transition);
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, w.from.name);
  }
  RenderTexture target(kTransitionWidth, kTransitionHeight, false);
  w.ClearLog();
  EXPECT_EQ(w.Render(*transition, target, 112, 100, 124, nullptr, 0), 0);
  for (GLenum unit : {GL_TEXTURE1, GL_TEXTURE0}) {
    glActiveTexture(unit);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << unit - GL_TEXTURE0;
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit - GL_TEXTURE0;
  }
  EXPECT_EQ(w.LogText().find("action="), std::string::npos) << w.LogText();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace kavo::pendrel
