// OpenFX renders through the 2D effect wrapper on llvmpipe: the render
// bundles loaded by a real plug-in manager over a small composition, the
// source and target textures handed in as the application hands them, and
// what the plug-in logged read back through its binary.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/manager/PluginManager.h"
#include "foundation/context/OpenGLContextManager.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/PluginIdentity.h"
#include "ofx/wrappers/OFX2DRender.h"
#include "ofx/wrappers/RenderLock.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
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

// The size of every texture, media item and composition unless a test asks for another.
constexpr int kRender2DWidth = 24;
constexpr int kRender2DHeight = 16;

uint8_t Render2DPattern(int x, int y, int c) { return ofxtest::TexturePattern(x, y, c); }

using Render2DTexture = ofxtest::RenderTexture;

// The expected result of the invert plug-ins: each colour byte becomes 255 minus the pattern byte,
// and alpha (c == 3) is kept. Bytes are row-major, four per pixel; for width 24, pixel (1, 2)
// starts at (2 * 24 + 1) * 4 = 196. A pattern byte of 10 becomes 245 unless it is alpha.
std::vector<uint8_t> Render2DInverted(int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c)
        out[(static_cast<size_t>(y) * width + x) * 4 + c] =
            c == 3 ? Render2DPattern(x, y, c) : static_cast<uint8_t>(255 - Render2DPattern(x, y, c));
  return out;
}

// The untouched source: what a target holds when the render copies the source instead of running
// the plug-in.
std::vector<uint8_t> Render2DSource(int width, int height) { return ofxtest::PatternPixels(width, height); }

// Largest byte difference between two pictures; the tests accept 1 to allow for rounding.
int Render2DDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return ofxtest::LargestDifference(a, b);
}

// Answers the abort check true from its `abortAt`-th question on.
class Render2DAbortingRenderer : public lumo::lib::Renderer {
 public:
  // Only the abort check is overridden; the base is built without its two pointers. `asked_` rises
  // on every question, so abortAt 1 aborts at the first question and 2 at the second.
  explicit Render2DAbortingRenderer(int abortAt) : Renderer(nullptr, nullptr), abortAt_(abortAt) {}
  bool IsRenderAborted() const override { return ++asked_ >= abortAt_; }

 private:
  int abortAt_;
  // Mutable because the abort check is const yet must count.
  mutable int asked_ = 0;
};

// The render bundles named in the constructor in one plug-in folder, a
// manager holding the application's renderer, and a composition of the
// layer's size with the layer "Own" that effects are placed on.
class Render2DWorld {
 public:
  // Points program data into the temporary folder and empties OFX_PLUGIN_PATH, so only the copied
  // bundles are found. Binaries are stored in the order given, which is what Log(index) indexes.
  // The manager loads only OpenFX plug-ins, and the wait ensures they are all loaded before any
  // lookup. The renderer is handed to the manager only when rendererContext is true; the threaded
  // tests pass false and render on their own shared contexts.
  explicit Render2DWorld(const std::vector<std::string>& bundles, bool rendererContext = true,
                         int width = kRender2DWidth, int height = kRender2DHeight)
      : width(width), height(height) {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    const std::string plugins = dir.Path() + "/plugins";
    for (const std::string& bundle : bundles) binaries.push_back(BinaryOf(CopyBundle(bundle, plugins, bundle)));
    manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    renderer = lumo::CreateLumoRenderer();
    lumo::CreateLumoRendererGLMembers(*renderer);
    if (rendererContext) manager->SetLumoRenderer(renderer);
    // Media of 250 frames and a 200-frame composition, both at 25 fps. "Own" spans frames 0 to
    // 200, and the project is current for both the UI and rendering.
    media = builder.Media(L"Footage", width, height, 25.0, 250);
    composition = builder.Composition(L"Main", width, height, 25.0, 200);
    own = builder.Add(composition, project::AssetLayer::Create(L"Own", media, 0, 200));
    manager->SetCurrentUIProject(builder.Get());
    manager->SetCurrentRenderProject(builder.Get(), false);
  }
  ~Render2DWorld() {
    // Effects go first so every instance is destroyed while the manager that created it still
    // exists.
    effects.clear();
    manager.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }
  Render2DWorld(const Render2DWorld&) = delete;
  Render2DWorld& operator=(const Render2DWorld&) = delete;

  std::shared_ptr<project::AbstractPlugin2D> Wrapper(const std::string& identifier) {
    // Plug-ins are looked up by identifier and version 1. The cast yields null for a plug-in that
    // is not a 2D effect.
    return std::dynamic_pointer_cast<project::AbstractPlugin2D>(
        manager->PluginByID(OFX::PluginZyID(identifier, 1, false)));
  }

  // An effect of `identifier` on "Own", set up and given its parent.
  std::shared_ptr<project::EffectInstance> Place(const std::string& identifier) {
    const auto wrapper = Wrapper(identifier);
    if (!wrapper) return nullptr;
    auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            project::NewObjectID(), wrapper, manager.get(),
                                                            own->ID(), composition->ID());
    effect->SetInComposition(true);
    effect->SetEditLink(&link);
    wrapper->SetupInstance(effect.get());
    wrapper->NotifySetParent(effect.get());
    effects.push_back(effect);
    return effect;
  }

  int Render(project::EffectInstance& effect, Render2DTexture& source, Render2DTexture& target, int frame = 0,
             int length = 200, lumo::lib::Renderer* with = nullptr) {
    auto* wrapper = dynamic_cast<project::AbstractPlugin2D*>(effect.Plugin().get());
    // The lowest int, so a wrong plug-in kind is never mistaken for a Kavo result code.
    if (wrapper == nullptr) return std::numeric_limits<int>::min();
    project::AbstractPlugin2D::LayerChain layers;
    std::array<float, 16> clip{};
    // A column-major orthographic projection from pixels to clip space: x' = 2x / width - 1, y' =
    // 2y / height - 1, z' = -z. For width 24, x = 24 gives 2 * 24 / 24 - 1 = 1, and x = 0 gives
    // -1.
    clip[0] = 2.0f / width;
    clip[5] = 2.0f / height;
    clip[10] = -1.0f;
    clip[12] = -1.0f;
    clip[13] = -1.0f;
    clip[15] = 1.0f;
    std::array<float, 16> identity{};
    identity[0] = identity[5] = identity[10] = identity[15] = 1.0f;
    // `with` replaces the world's renderer for this one render, as the abort test does.
    return wrapper->Render(&effect, layers, with != nullptr ? with : renderer.get(), 0, source.record, target.record,
                           width, height, 1.0f, 0, 1.0f, true, nullptr, clip.data(), identity.data(),
                           identity.data(), identity.data(), 0, 0, frame, frame, length, 0, 0, 0, 0);
  }

  // The log of the bundle copied `index`-th.
  std::string Log(size_t index = 0) const { return FixtureLog(binaries.at(index)).Text(); }
  void ClearLog(size_t index = 0) const { FixtureLog(binaries.at(index)).Clear(); }
  void Fail(const char* action, size_t index = 0) const {
    BundleLibrary(binaries.at(index)).Symbol<void (*)(const char*)>("RenderBundleFail")(action);
  }
  // Textures the renderer still holds for the effect.
  size_t Reserved() const {
    // Zero when the renderer has no resource manager; otherwise any texture IDs still reserved
    // after a render.
    return renderer->GetResourceManager() ? renderer->GetResourceManager()->ReservedTextureIDs().size() : 0;
  }

  ::pendrel::test::TempDir dir;
  int width, height;
  std::vector<std::string> binaries;
  project::SimpleCallbacks callbacks;
  project::EditLink link{true};
  std::shared_ptr<PluginManager> manager;
  std::shared_ptr<lumo::lib::Renderer> renderer;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::MediaAsset> media;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AssetLayer> own;
  std::vector<std::shared_ptr<project::EffectInstance>> effects;
};

// The last value a log gives `key`; "-" when none.
std::string Render2DValue(const std::string& log, const std::string& key) {
  // Keeps the last line starting with "key=", so "a=1" then "a=2" gives "2". `rfind(…, 0) == 0` is
  // a starts-with test.
  std::string value = "-";
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) value = line.substr(key.size() + 1);
  return value;
}

int Render2DCount(const std::string& text, const std::string& what) {
  int n = 0;
  // Restarting at at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// --- pieces of the render that stand on their own ---------------------------

TEST(OFX2DRender, FrameClampAndPrefetchRule) {
  // A negative frame clamps to 0 and a frame at or past the count clamps to count - 1. A count of
  // 0 leaves a non-negative frame as it is.
  struct FrameCase {
    int frame, count, expected;
  };
  for (const FrameCase& c : {FrameCase{-5, 100, 0}, FrameCase{100, 100, 99}, FrameCase{250, 100, 99},
                             FrameCase{7, 0, 7}, FrameCase{-1, 0, 0}, FrameCase{42, 100, 42}})
    EXPECT_EQ(OFX::ClampedRenderFrame(c.frame, c.count), c.expected) << c.frame << " of " << c.count;

  // Wraps the given frame ranges in a single clip's needs.
  const auto needs = [](std::vector<OfxRangeD> ranges) {
    OFX::ClipRenderNeeds entry;
    entry.frameRanges = std::move(ranges);
    return std::vector<OFX::ClipRenderNeeds>{entry};
  };
  const double inf = std::numeric_limits<double>::infinity();
  struct PrefetchCase {
    std::vector<OFX::ClipRenderNeeds> clips;
    std::string identifier;
    bool everyFrame;
  };
  // Ranges are inclusive and summed over all of them: 10..18 is 9 frames (every frame prefetched),
  // while 10..19 is 10 (not). An identifier containing lowercase "mocha" never prefetches every
  // frame. Infinite ranges have no finite count and do not prefetch. No ranges at all prefetch
  // every frame.
  const PrefetchCase cases[] = {
      {needs({{10, 18}}), "net.example.blur", true},               // 9 frames
      {needs({{10, 19}}), "net.example.blur", false},              // 10
      {needs({{10, 14}, {20, 23}}), "net.example.blur", true},     // 5 + 4
      {needs({{10, 14}, {20, 24}}), "net.example.blur", false},    // 5 + 5
      {needs({{10, 10}}), "com.borisfx.ofx.mochaPro", false},      // the planar tracker's family
      {needs({{10, 10}}), "net.example.mocha", false},
      {needs({{10, 10}}), "net.example.Mocha", true},              // a case-sensitive search
      {needs({{0, inf}}), "net.example.blur", false},              // no finite count
      {needs({{-inf, inf}}), "net.example.blur", false},
      {needs({}), "net.example.blur", true},
  };
  for (const PrefetchCase& c : cases)
    EXPECT_EQ(OFX::PrefetchesEveryFrame(c.clips, c.identifier), c.everyFrame) << c.identifier;
}

TEST(OFX2DRender, GrowthOfARegionOfDefinition) {
  // Expected growth per side in pixels: left = -x1 / aspect, right = (x2 - width * aspect) /
  // aspect, top = y2 - height, bottom = -y1. From {-20, -15, 1900, 1065} at 1920 x 1080 this gives
  // left 20, right -20, top -15, bottom 15.
  struct Case {
    OfxRectD region;
    int width, height;
    float aspect;
    std::array<int, 4> expected;  // left, right, top, bottom
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{-10, -20, 1930, 1100}, 1920, 1080, 1.0f, {10, 10, 20, 20}},
      {{0, 0, 1920, 1080}, 1920, 1080, 1.0f, {0, 0, 0, 0}},
      // Horizontal values are divided by the pixel aspect, vertical ones not.
      {{-20, -20, 3860, 1100}, 1920, 1080, 2.0f, {10, 10, 20, 20}},
      // A crop shrinks the layer by whole pixels, rounded down: the output
      // then starts where the region does.
      {{100, 50, 1820, 1030}, 1920, 1080, 1.0f, {-100, -100, -50, -50}},
      {{1, 1, 1921, 1081}, 1920, 1080, 1.0f, {-1, 1, 1, -1}},
      {{-20, -15, 1900, 1065}, 1920, 1080, 1.0f, {20, -20, -15, 15}},
      // A failed answer (all zeros), an empty or inverted region, one that
      // is not finite: the layer keeps its size.
      {{0, 0, 0, 0}, 1920, 1080, 1.0f, {0, 0, 0, 0}},
      {{10, 10, 10, 500}, 1920, 1080, 1.0f, {0, 0, 0, 0}},
      {{500, 10, 10, 500}, 1920, 1080, 1.0f, {0, 0, 0, 0}},
      {{nan, 0, 1920, 1080}, 1920, 1080, 1.0f, {0, 0, 0, 0}},
      // Beyond what an int holds: bounded, never undefined.
      {{-1e300, -1e300, 1e300, 1e300}, 1920, 1080, 1.0f,
       {std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), std::numeric_limits<int>::max(),
        std::numeric_limits<int>::max()}},
  };
  for (const Case& c : cases) {
    const OFX::RenderGrowth g = OFX::GrowthOfRegion(c.region, c.width, c.height, c.aspect);
    EXPECT_EQ((std::array<int, 4>{g.left, g.right, g.top, g.bottom}), c.expected)
        << c.region.x1 << "," << c.region.y1 << "," << c.region.x2 << "," << c.region.y2;
  }
}

TEST(OFX2DRender, ARenderLockIsNotTakenTwiceByOneThread) {
  std::mutex mutex;
  // The outer lock owns the mutex. A second RenderLock on the same thread neither blocks nor owns
  // it.
  OFX::RenderLock outer(mutex);
  EXPECT_TRUE(outer.OwnsLock());
  {
    // An on-demand render of a layer carrying the same plug-in, on this
    // thread: it must not wait for itself.
    OFX::RenderLock inner(mutex);
    EXPECT_FALSE(inner.OwnsLock());
  }
  // Another thread still waits for the outer holder.
  std::atomic<bool> locked{false};
  // This thread blocks in its RenderLock until Release below; after the join it must have owned
  // the mutex.
  std::thread other([&] {
    OFX::RenderLock lock(mutex);
    locked = lock.OwnsLock();
  });
  outer.Release();
  other.join();
  EXPECT_TRUE(locked);
}

// --- renders through the wrapper ------------------------------------------------

TEST(OFX2DRender, InvertThroughTheWrapperWithFrameAndScale) {
  // A full-size render inverts the source and leaves no texture reserved.
  Render2DWorld w({"invert"});
  const auto effect = w.Place("net.pendrel.test.invert");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  Render2DTexture target(w.width, w.height, false);
  ASSERT_EQ(w.Render(*effect, source, target), 0) << w.Log();
  EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1);
  EXPECT_EQ(w.Reserved(), 0u);

  struct Case {
    int frame, count, contentWidth, contentHeight;
    std::string time, scale;
  };
  // Frame clamping follows ClampedRenderFrame. The render scale is the content size over the
  // texture size: 12 x 8 content in a 24 x 16 texture gives 0.5 both ways, while 12 x 16 gives 0.5
  // and 1, and the larger ratio 1 is used.
  const Case cases[] = {
      {-5, 100, w.width, w.height, "0", "1"},
      {100, 100, w.width, w.height, "99", "1"},
      {7, 0, w.width, w.height, "7", "1"},
      {3, 100, w.width / 2, w.height / 2, "3", "0.5"},
      // The larger ratio wins.
      {3, 100, w.width / 2, w.height, "3", "1"},
  };
  for (const Case& c : cases) {
    // The texture keeps its full size; only its content area shrinks.
    Render2DTexture small(w.width, w.height, false, c.contentWidth, c.contentHeight);
    w.ClearLog();
    EXPECT_EQ(w.Render(*effect, source, small, c.frame, c.count), 0);
    const std::string log = w.Log();
    EXPECT_EQ(Render2DValue(log, "render.time"), c.time) << c.frame << " of " << c.count;
    EXPECT_EQ(Render2DValue(log, "render.scale"), c.scale) << c.contentWidth << " x " << c.contentHeight;
  }
}

// Each case makes one action fail in the bundle. A failed begin-sequence or render gives
// KavoErrorDrawFailed and leaves the source in the target. Failures of the other listed actions
// still give the inverted picture. No case leaves a texture reserved.
TEST(OFX2DRender, EachFailingActionLeavesTheSourceOrThePicture) {
  Render2DWorld w({"invert"});
  const auto effect = w.Place("net.pendrel.test.invert");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  struct Case {
    const char* action;
    int result;
    bool inverted;
  };
  const Case cases[] = {
      {kOfxImageEffectActionBeginSequenceRender, KavoErrorDrawFailed, false},
      {kOfxImageEffectActionRender, KavoErrorDrawFailed, false},
      // The end's answer is not the picture's.
      {kOfxImageEffectActionEndSequenceRender, KavoSuccess, true},
      // No identity, whole regions, no frames: the render goes on.
      {kOfxImageEffectActionIsIdentity, KavoSuccess, true},
      {kOfxImageEffectActionGetRegionsOfInterest, KavoSuccess, true},
      {kOfxImageEffectActionGetRegionOfDefinition, KavoSuccess, true},
  };
  for (const Case& c : cases) {
    Render2DTexture target(w.width, w.height, false);
    w.Fail(c.action);
    w.ClearLog();
    EXPECT_EQ(w.Render(*effect, source, target), c.result) << c.action;
    const std::vector<uint8_t> expected =
        c.inverted ? Render2DInverted(w.width, w.height) : Render2DSource(w.width, w.height);
    EXPECT_LE(Render2DDifference(target.Read(), expected), 1) << c.action;
    EXPECT_EQ(w.Reserved(), 0u) << c.action;
    const std::string log = w.Log();
    if (std::string(c.action) == kOfxImageEffectActionBeginSequenceRender) {
      // Matching "action=" plus the render action plus a newline counts whole render-action lines
      // only. After a failed begin-sequence render, neither the render nor the end-sequence action
      // is sent.
      EXPECT_EQ(Render2DCount(log, std::string("action=") + kOfxImageEffectActionRender + "\n"), 0) << log;
      EXPECT_EQ(Render2DCount(log, kOfxImageEffectActionEndSequenceRender), 0) << log;
    }
  }
  w.Fail("");
}

// The plug-in writes outside its image. The render fails with one printed message, and the target
// keeps the source.
TEST(OFX2DRender, AWriteOutsideTheImageFailsTheRender) {
  Render2DWorld w({"invert_outside"});
  const auto effect = w.Place("net.pendrel.test.invert.outside");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  Render2DTexture target(w.width, w.height, false);
  ::testing::internal::CaptureStdout();
  const int result = w.Render(*effect, source, target);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, KavoErrorDrawFailed);
  EXPECT_EQ(Render2DCount(out, "wrote outside its image"), 1) << out;
  EXPECT_LE(Render2DDifference(target.Read(), Render2DSource(w.width, w.height)), 1);
  EXPECT_EQ(w.Reserved(), 0u);
}

// All three identity bundles copy the source without error.
TEST(OFX2DRender, IdentitiesAndAbortsCopy) {
  Render2DWorld w({"invert_identity", "invert_identity_unknown", "invert_identity_empty", "invert"});
  Render2DTexture source(w.width, w.height, true);
  for (const char* identifier : {"net.pendrel.test.invert.identity", "net.pendrel.test.invert.identity.unknown",
                                 "net.pendrel.test.invert.identity.empty"}) {
    const auto effect = w.Place(identifier);
    ASSERT_TRUE(effect) << identifier;
    Render2DTexture target(w.width, w.height, false);
    EXPECT_EQ(w.Render(*effect, source, target), 0) << identifier;
    EXPECT_LE(Render2DDifference(target.Read(), Render2DSource(w.width, w.height)), 1) << identifier;
  }

  const auto effect = w.Place("net.pendrel.test.invert");
  ASSERT_TRUE(effect);
  // Asked first before any action (the target is left alone), then after
  // the identity question (the source is copied).
  struct Case {
    int abortAt;
    bool copied;
  };
  // With abortAt 1 the first abort question, asked before any action, aborts and the target stays
  // untouched (zeros). With 2 the abort follows the identity question, and the source is copied.
  // The render action is never sent in either case.
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    Render2DAbortingRenderer aborting(c.abortAt);
    Render2DTexture target(w.width, w.height, false);
    // Log index 3 is "invert", the fourth bundle copied.
    w.ClearLog(3);
    EXPECT_EQ(w.Render(*effect, source, target, 0, 200, &aborting), 0);
    const std::vector<uint8_t> expected =
        c.copied ? Render2DSource(w.width, w.height) : std::vector<uint8_t>(target.Read().size(), 0);
    EXPECT_LE(Render2DDifference(target.Read(), expected), 1) << c.abortAt;
    EXPECT_EQ(Render2DCount(w.Log(3), std::string("action=") + kOfxImageEffectActionRender + "\n"), 0);
  }
}

TEST(OFX2DRender, OpenGLRenderFallsBackToTheCPUUnlessNeeded) {
  Render2DWorld w({"glinvert", "glinvert_fails", "glinvert_needed_fails"});
  Render2DTexture source(w.width, w.height, true);
  struct Case {
    const char* identifier;
    size_t log;
    int result;
    bool inverted;
    const char* printed;
    std::string openGL;  // the last render's flag
  };
  const Case cases[] = {
      {"net.pendrel.test.glinvert", 0, 0, true, "", "1"},
      {"net.pendrel.test.glinvert.fails", 1, 0, true, "\tGPU Render failed: reverting to cpu\n", "0"},
      {"net.pendrel.test.glinvert.needed", 2, KavoErrorDrawFailed, false, "\tRender failed!\n", "1"},
  };
  for (const Case& c : cases) {
    const auto effect = w.Place(c.identifier);
    ASSERT_TRUE(effect) << c.identifier;
    Render2DTexture target(w.width, w.height, false);
    ::testing::internal::CaptureStdout();
    const int result = w.Render(*effect, source, target);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, c.result) << c.identifier;
    EXPECT_NE(out.find(c.printed), std::string::npos) << c.identifier << ": " << out;
    const std::vector<uint8_t> expected =
        c.inverted ? Render2DInverted(w.width, w.height) : Render2DSource(w.width, w.height);
    EXPECT_LE(Render2DDifference(target.Read(), expected), 1) << c.identifier;
    EXPECT_EQ(Render2DValue(w.Log(c.log), "opengl"), c.openGL) << c.identifier;
    EXPECT_EQ(w.Reserved(), 0u);
  }
  // The working GL plug-in's logged value for clipLoadTexture.
  EXPECT_EQ(Render2DValue(w.Log(0), "clipLoadTexture"), "0");
}

// The dirty plug-in leaves a GL error after its render. Each of two rounds prints one notice for
// it, still inverts, and leaves no error in the host's context.
TEST(OFX2DRender, GLStateAPlugInLeavesIsPutBack) {
  Render2DWorld w({"glinvert_dirty"});
  const auto effect = w.Place("net.pendrel.test.glinvert.dirty");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  for (int round = 0; round < 2; ++round) {
    Render2DTexture target(w.width, w.height, false);
    ::testing::internal::CaptureStdout();
    const int result = w.Render(*effect, source, target);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0) << out;
    EXPECT_EQ(Render2DCount(out, "OFX plug-in left 1 GL error after OfxImageEffectActionRender"), 1) << out;
    EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1) << "round " << round;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // The own context, where the plug-in ran, is as the host keeps it.
  const auto pair = OFX::OpenGLContextManager::Instance()->PairForCurrentContext();
  pair->MakeOwnCurrent();
  GLint unpack = 0, active = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST), blend = glIsEnabled(GL_BLEND);
  const GLenum error = glGetError();
  pair->MakeHostCurrent();
  EXPECT_EQ(unpack, 4);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_FALSE(scissor);
  EXPECT_FALSE(blend);
  EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
}

// The render keeps what it put back in the own context for the next render
// (AbstractContextPair::OwnShadow); whoever else switches there may change
// that state, and the next render then puts back what it finds, not what it
// kept. A plug-in that leaves its state dirty shows which one was put back.
TEST(OFX2DRender, StateAnotherRoadSetsInTheOwnContextBetweenRendersIsPutBack) {
  Render2DWorld w({"glinvert_dirty"});
  const auto effect = w.Place("net.pendrel.test.glinvert.dirty");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  const auto pair = OFX::OpenGLContextManager::Instance()->PairForCurrentContext();
  // Reads the unpack alignment, scissor width and blend state of the own context, then returns to
  // the host context.
  const auto ownState = [&] {
    pair->MakeOwnCurrent();
    GLint unpack = 0, box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const bool blend = glIsEnabled(GL_BLEND) == GL_TRUE;
    pair->MakeHostCurrent();
    return std::make_tuple(unpack, box[2], blend);
  };
  for (int round = 0; round < 3; ++round) {
    Render2DTexture target(w.width, w.height, false);
    ::testing::internal::CaptureStdout();
    const int result = w.Render(*effect, source, target);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 0) << out;
    EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1) << "round " << round;
    ASSERT_NE(pair->OwnShadow(), nullptr);
    EXPECT_TRUE(pair->OwnShadow()->Known()) << "round " << round;
    // Another road's own state, set between this render and the next.
    const GLint unpack = round == 1 ? 2 : 8;
    const GLint width = 17 + round;
    pair->MakeOwnCurrent();
    EXPECT_FALSE(pair->OwnShadow()->Known());
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    glScissor(0, 0, width, 9);
    glEnable(GL_BLEND);
    pair->MakeHostCurrent();
    Render2DTexture next(w.width, w.height, false);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(w.Render(*effect, source, next), 0) << ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ownState(), std::make_tuple(unpack, width, true)) << "round " << round;
    // Blend off and unpack alignment 4 restore the own context before the next round.
    pair->MakeOwnCurrent();
    glDisable(GL_BLEND);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    pair->MakeHostCurrent();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A host that renders into its own framebuffer finds it bound on return with
// the target attached; without one, none is bound on return.
TEST(OFX2DRender, AHostFramebufferIsLeftBoundWithTheTargetAttached) {
  Render2DWorld w({"invert"});
  const auto effect = w.Place("net.pendrel.test.invert");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  // With hostBinds the host's framebuffer is bound with the target attached before rendering.
  // Otherwise `host` stays 0, and 0 is the binding expected after the render.
  for (const bool hostBinds : {true, false}) {
    Render2DTexture target(w.width, w.height, false);
    GLuint host = 0;
    if (hostBinds) {
      glGenFramebuffers(1, &host);
      glBindFramebuffer(GL_FRAMEBUFFER, host);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.name, 0);
    }
    ASSERT_EQ(w.Render(*effect, source, target), 0) << w.Log();
    GLint bound = -1, attached = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    // The attachment is queried only for a bound framebuffer object.
    if (bound != 0)
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(bound, static_cast<GLint>(host)) << "host binds: " << hostBinds;
    if (hostBinds) {
      EXPECT_EQ(attached, static_cast<GLint>(target.name));
    }
    EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1) << hostBinds;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Deleting name 0 in the unbound case is ignored by GL.
    glDeleteFramebuffers(1, &host);
  }
}

// Image and texture requests from the plug-in's own thread and from a
// worker, which have no context of the host's: refused, no context made
// current there, and the render itself unharmed.
TEST(OFX2DRender, GLRequestsFromThreadsWithoutAContextAreRefused) {
  Render2DWorld w({"glinvert_own_thread"});
  const auto effect = w.Place("net.pendrel.test.glinvert.ownthread");
  ASSERT_TRUE(effect);
  Render2DTexture source(w.width, w.height, true);
  Render2DTexture target(w.width, w.height, false);
  EXPECT_EQ(w.Render(*effect, source, target), 0);
  EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1);
  const std::string log = w.Log();
  // For both the plug-in's own thread and its worker, the logged image and texture request results
  // must match, and no context may have been current there.
  for (const char* who : {"thread", "worker"}) {
    EXPECT_EQ(Render2DValue(log, std::string(who) + ".getImage"), "1") << log;
    EXPECT_EQ(Render2DValue(log, std::string(who) + ".loadTexture"), "1") << log;
    EXPECT_EQ(Render2DValue(log, std::string(who) + ".context"), "0") << log;
  }
}

TEST(OFX2DRender, GrowthThroughTheWrapper) {
  // A 1920 x 1080 world. The growing bundle is expected to grow as in the first GrowthOfRegion
  // case, and plain invert not at all.
  Render2DWorld w({"invert_grow", "invert"}, true, 1920, 1080);
  struct Case {
    const char* identifier;
    std::array<int, 4> expected;
  };
  for (const Case& c : {Case{"net.pendrel.test.invert.grow", {10, 10, 20, 20}},
                        Case{"net.pendrel.test.invert", {0, 0, 0, 0}}}) {
    const auto effect = w.Place(c.identifier);
    ASSERT_TRUE(effect);
    auto* wrapper = dynamic_cast<project::AbstractPlugin2D*>(effect->Plugin().get());
    project::AbstractPlugin2D::LayerChain layers;
    tagKavoTexture none{};
    // Filled with -1 so the check shows the call wrote all four sides.
    std::array<int, 4> growth{-1, -1, -1, -1};
    EXPECT_EQ(wrapper->GetRenderGrowth(effect.get(), layers, w.renderer.get(), none, 1920, 1080, 1.0f, 1.0f, true,
                                       nullptr, 40, 0, 0, 0, 0, &growth[0], &growth[1], &growth[2], &growth[3]),
              0);
    EXPECT_EQ(growth, c.expected) << c.identifier;
  }
  // Without a project: no context, no growth.
  const auto effect = w.Place("net.pendrel.test.invert.grow");
  // With both projects removed the wrapper has no context, answers KavoErrorNoContext and writes
  // zero growth.
  w.manager->SetCurrentUIProject(nullptr);
  w.manager->SetCurrentRenderProject(nullptr, false);
  auto* wrapper = dynamic_cast<project::AbstractPlugin2D*>(effect->Plugin().get());
  project::AbstractPlugin2D::LayerChain layers;
  tagKavoTexture none{};
  std::array<int, 4> growth{-1, -1, -1, -1};
  EXPECT_EQ(wrapper->GetRenderGrowth(effect.get(), layers, w.renderer.get(), none, 1920, 1080, 1.0f, 1.0f, true,
                                     nullptr, 40, 0, 0, 0, 0, &growth[0], &growth[1], &growth[2], &growth[3]),
            KavoErrorNoContext);
  EXPECT_EQ(growth, (std::array<int, 4>{0, 0, 0, 0}));
}

// Two threads, each with its own context sharing the test's, render the
// render-unsafe plug-in on two instances: its render actions never overlap.
TEST(OFX2DRender, UnsafeRendersNeverOverlap) {
  // The renderer is not given to the manager, so each thread renders on its own context sharing
  // the test's. Two instances of one render-unsafe plug-in.
  Render2DWorld w({"invert_unsafe"}, false);
  const auto first = w.Place("net.pendrel.test.invert.unsafe");
  const auto second = w.Place("net.pendrel.test.invert.unsafe");
  ASSERT_TRUE(first && second);
  constexpr int kRounds = 3;
  std::atomic<int> failures{0};
  // Each call runs kRounds renders on a new shared-context thread and counts a failed result or a
  // wrong picture.
  const auto renderOn = [&](project::EffectInstance& effect) {
    ::pendrel::test::RunOnSharedContextThread([&] {
      Render2DTexture source(w.width, w.height, true);
      for (int i = 0; i < kRounds; ++i) {
        Render2DTexture target(w.width, w.height, false);
        if (w.Render(effect, source, target) != 0) ++failures;
        if (Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)) > 1) ++failures;
      }
    });
  };
  std::thread a([&] { renderOn(*first); });
  std::thread b([&] { renderOn(*second); });
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);

  // Entries and exits alternate, each exit after its entry.
  std::vector<std::pair<long long, bool>> events;  // time, entry
  std::istringstream lines(w.Log());
  for (std::string line; std::getline(lines, line);) {
    // The prefix lengths are 13 and 12 characters, so the number after "=" is parsed.
    if (line.rfind("render.enter=", 0) == 0) events.emplace_back(std::stoll(line.substr(13)), true);
    if (line.rfind("render.exit=", 0) == 0) events.emplace_back(std::stoll(line.substr(12)), false);
  }
  // Two instances times kRounds renders, each with an entry and an exit: 4 * 3 = 12 events.
  ASSERT_EQ(events.size(), static_cast<size_t>(4 * kRounds));
  // After sorting by time, even positions must be entries and odd ones exits; two overlapping
  // renders would put two entries in a row. stable_sort keeps log order for equal times.
  std::stable_sort(events.begin(), events.end(),
                   [](const auto& l, const auto& r) { return l.first < r.first; });
  for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i].second, i % 2 == 0) << "event " << i;
}

// An application renders one effect for its viewer and for its export at
// once: two threads, each with its own context and picture, render the same
// instance. Each render gets its own picture and says so, on either road,
// whatever thread safety the plug-in declares.
TEST(OFX2DRender, TwoThreadsRenderingOneInstanceEachGetTheirOwnPicture) {
  struct Case {
    const char* bundle;
    const char* identifier;
    const char* openGL;  // the road, as the plug-in traces it
  };
  const Case cases[] = {
      {"invert", "net.pendrel.test.invert", "-"},                               // CPU, fully safe
      {"invert_instance_safe", "net.pendrel.test.invert.instancesafe", "-"},   // CPU, instance safe
      {"glinvert", "net.pendrel.test.glinvert", "1"},                           // GL, instance safe
      {"glinvert_fully_safe", "net.pendrel.test.glinvert.fullysafe", "1"},     // GL, fully safe
  };
  constexpr int kThreads = 2;
  constexpr int kRenders = 40;
  for (const Case& c : cases) {
    Render2DWorld w({c.bundle}, false);
    const auto effect = w.Place(c.identifier);
    ASSERT_TRUE(effect) << c.identifier;
    std::atomic<int> failed{0}, wrong{0}, wrongButSucceeded{0};
    // A start barrier: each thread counts itself in and spins until both are ready, so their
    // renders run at the same time.
    std::atomic<int> ready{0};
    const auto renderOn = [&](int seed) {
      ::pendrel::test::RunOnSharedContextThread([&] {
        // Each thread its own picture, inverted by hand.
        Render2DTexture source(w.width, w.height, true, 0, 0, seed);
        std::vector<uint8_t> expected = ofxtest::PatternPixels(w.width, w.height, seed);
        for (size_t i = 0; i < expected.size(); ++i)
          if (i % 4 != 3) expected[i] = static_cast<uint8_t>(255 - expected[i]);
        ++ready;
        while (ready.load() < kThreads) std::this_thread::yield();
        for (int i = 0; i < kRenders; ++i) {
          Render2DTexture target(w.width, w.height, false);
          const int result = w.Render(*effect, source, target);
          const bool right = Render2DDifference(target.Read(), expected) <= 1;
          if (result != 0) ++failed;
          if (!right) ++wrong;
          // A wrong picture reported as a success is counted apart from plain failures.
          if (!right && result == 0) ++wrongButSucceeded;
        }
      });
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(renderOn, 1 + 59 * t);
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0) << c.identifier << ", of " << kThreads * kRenders;
    EXPECT_EQ(wrong.load(), 0) << c.identifier << ", of " << kThreads * kRenders;
    EXPECT_EQ(wrongButSucceeded.load(), 0) << c.identifier;
    // "-" means the plug-in never logged an OpenGL flag, which is what the CPU cases expect.
    EXPECT_EQ(Render2DValue(w.Log(), "opengl"), c.openGL) << c.identifier;
    EXPECT_EQ(w.Reserved(), 0u) << c.identifier;
  }
}

// Rescaling from 1 x 1 to 1920 x 1080 moves the rectangle's position.
TEST(OFX2DRender, RescaleMovesAPositionAndGlobalPropertiesAreEmpty) {
  Render2DWorld w({"rectangle"});
  const auto effect = w.Place("net.pendrel.test.rectangle");
  ASSERT_TRUE(effect);
  auto* wrapper = dynamic_cast<project::AbstractPlugin2D*>(effect->Plugin().get());
  const auto before = project::ValueAtTimeAs<project::Point2D>(*effect->Properties(), "position", 0);
  EXPECT_TRUE(wrapper->RescalePositionControls(effect.get(), {1.0f, 1.0f}, {1920.0f, 1080.0f}, false));
  const auto after = project::ValueAtTimeAs<project::Point2D>(*effect->Properties(), "position", 0);
  EXPECT_TRUE(before.x != after.x || before.y != after.y) << before.x << "," << before.y;
  // An instance without an OpenFX instance has nothing to rescale.
  auto bare = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                        project::NewObjectID(), effect->Plugin(), w.manager.get(),
                                                        w.own->ID(), w.composition->ID());
  // `bare` never went through SetupInstance, so it has no OpenFX instance and the rescale answers
  // false.
  EXPECT_FALSE(wrapper->RescalePositionControls(bare.get(), {1.0f, 1.0f}, {1920.0f, 1080.0f}, false));

  const std::shared_ptr<project::PropertyManager>* global = nullptr;
  // GlobalProperties returns a reference; it must not throw and the shared pointer it refers to
  // must be non-null.
  EXPECT_NO_THROW(global = &wrapper->GlobalProperties());
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(*global);
}

}  // namespace
// --- the 3D extension inside a render -----------------------------------------

std::vector<double> Render2DDoubles(const std::string& text) {
  std::vector<double> values;
  std::istringstream in(text);
  // Splits at commas and converts each item with strtod; an item with no number becomes 0.
  for (std::string item; std::getline(in, item, ',');) values.push_back(std::strtod(item.c_str(), nullptr));
  return values;
}

bool Render2DHasLabel(const project::AbstractPluginUITreeNode& node, const std::wstring& label) {
  // Depth-first search by label, skipping null children.
  if (node.Label() == label) return true;
  for (const auto& child : node.Children())
    if (child && Render2DHasLabel(*child, label)) return true;
  return false;
}

TEST(OFX2DRender, Camera3DReadsCamerasLightsAndItsClipInsideTheRender) {
  Render2DWorld w({"camera3d"});
  const auto effect = w.Place("net.pendrel.test.camera3d");
  ASSERT_TRUE(effect);
  // The timeline controls show the "Hero *" label but not the default camera parameter.
  const auto& controls = effect->Plugin()->UI(project::AbstractPlugin::LocationTimeline);
  ASSERT_TRUE(controls);
  EXPECT_TRUE(Render2DHasLabel(*controls, L"Hero *"));
  EXPECT_FALSE(Render2DHasLabel(*controls, L"OfxKelvroDefaultCamera"));
  Render2DTexture source(w.width, w.height, true);
  {
    // "Hero" is required and picks nothing: the source comes through.
    Render2DTexture target(w.width, w.height, false);
    // "Hero" picks nothing yet, so the render action never runs: the source passes and no render
    // time is logged.
    w.Render(*effect, source, target);
    EXPECT_LE(Render2DDifference(target.Read(), Render2DSource(w.width, w.height)), 1);
    EXPECT_EQ(Render2DValue(w.Log(), "render.time"), "-");
  }
  // A camera that is active but hidden leaves the default view to the
  // default camera; "Hero" picks it all the same.
  auto camera = w.builder.Add(w.composition, project::CameraLayer::Create(L"Cam", 0, 200));
  camera->SetVisible(false);
  camera->Properties()->SetStaticValue("position", project::Point3D(3, -2, -40));
  auto light = w.builder.Add(w.composition, project::LightLayer::Create(L"Spot", 0, 200, project::LightSpot));
  light->Properties()->SetStaticValue("intensity", 150.0f);
  w.own->Set3D(true);
  w.own->Properties()->SetStaticValue("rotationZ", 30.0f);
  effect->Properties()->SetStaticValue("Hero", camera->ID());
  Render2DTexture target(w.width, w.height, false);
  w.ClearLog();
  ASSERT_EQ(w.Render(*effect, source, target, 4), 0) << w.Log();
  EXPECT_LE(Render2DDifference(target.Read(), Render2DInverted(w.width, w.height)), 1);
  const std::string log = w.Log();
  EXPECT_EQ(Render2DValue(log, "render.time"), "4");

  const std::string d = "camera.OfxKelvroDefaultCamera.";
  ASSERT_EQ(Render2DValue(log, d + "status"), "0") << log;
  // The default camera's distance puts half the composition height at that angle. Element 11 of
  // its matrix holds the distance and element 11 of its eye holds the negated distance. The
  // vertical fov, 2 * atan(height / 2 / distance), is therefore twice that angle in degrees.
  const double distance = w.height * 0.5 / std::tan(0.2815982995);
  EXPECT_NEAR(Render2DDoubles(Render2DValue(log, d + "matrix")).at(11), distance, 1e-6);
  EXPECT_NEAR(Render2DDoubles(Render2DValue(log, d + "eye")).at(11), -distance, 1e-6);
  const std::vector<double> fov = Render2DDoubles(Render2DValue(log, d + "fov"));
  ASSERT_EQ(fov.size(), 2u);
  EXPECT_NEAR(fov[0], 2 * std::atan(w.width * 0.5 / distance) * 180 / M_PI, 1e-6);
  EXPECT_NEAR(fov[1], 2 * std::atan(w.height * 0.5 / distance) * 180 / M_PI, 1e-6);
  EXPECT_EQ(Render2DValue(log, d + "aperture"), "17.719999313354492");
  EXPECT_EQ(Render2DValue(log, d + "blur"), "100");
  EXPECT_EQ(Render2DValue(log, d + "same"), "1");
  EXPECT_EQ(Render2DValue(log, d + "other"), "1");

  const std::string h = "camera.Hero.";
  ASSERT_EQ(Render2DValue(log, h + "status"), "0") << log;
  // Frame 4 of a layer starting at 0: 160 ms.
  const project::Project& project = *w.builder.Get();
  // 160 ms is 4 frames of 40 ms at the composition's 25 fps.
  const auto view = lumo::lib::Camera::ConstructFromCameraLayer(w.width, w.height, 1.0f, *camera, project, 160);
  const auto world = camera->WorldTransformationAtTime(160, project, true, true, zytl::ZyID(), true);
  const std::vector<double> eye = Render2DDoubles(Render2DValue(log, h + "eye"));
  const std::vector<double> matrix = Render2DDoubles(Render2DValue(log, h + "matrix"));
  ASSERT_EQ(eye.size(), 16u);
  ASSERT_EQ(matrix.size(), 16u);
  // The logged values are row-major. They are compared with the view matrix built from the camera
  // layer and with the camera's world transform at 160 ms.
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(eye[row * 4 + column], view->ViewMatrix()(row, column), 1e-4) << row << ", " << column;
      EXPECT_NEAR(matrix[row * 4 + column], world(row, column), 1e-4) << row << ", " << column;
    }

  // The default lights hold the one spot light. Its intensity 150 is reported as 1.5, with no
  // falloff and no reach. The "Second" light set is empty, and both sets report "10,10" beyond
  // their lights.
  EXPECT_EQ(Render2DValue(log, "lights.OfxKelvroDefaultLights.count"), "1");
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.0.status"), "0");
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.0.type"), kOfxKelvroLightSpot);
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.0.intensity"), "1.5");
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.0.falloff"), kOfxKelvroLightFalloffNone);
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.0.reach"), "absent");
  EXPECT_EQ(Render2DValue(log, "light.OfxKelvroDefaultLights.beyond"), "10,10");
  EXPECT_EQ(Render2DValue(log, "lights.Second.count"), "0");
  EXPECT_EQ(Render2DValue(log, "light.Second.beyond"), "10,10");

  ASSERT_EQ(Render2DValue(log, "clip.status"), "0") << log;
  // The clip reports itself as 3D, and its matrix equals "Own"'s world transform at the same time.
  EXPECT_EQ(Render2DValue(log, "clip.is3D"), "1");
  const auto own = w.own->WorldTransformationAtTime(160, project, true, true, zytl::ZyID(), true);
  const std::vector<double> clip = Render2DDoubles(Render2DValue(log, "clip.matrix"));
  ASSERT_EQ(clip.size(), 16u);
  for (int row = 0; row < 4; ++row)
    for (int column = 0; column < 4; ++column) EXPECT_NEAR(clip[row * 4 + column], own(row, column), 1e-4);

  // A light layer picked for "Hero": not ready again.
  effect->Properties()->SetStaticValue("Hero", light->ID());
  Render2DTexture again(w.width, w.height, false);
  w.ClearLog();
  w.Render(*effect, source, again, 4);
  EXPECT_LE(Render2DDifference(again.Read(), Render2DSource(w.width, w.height)), 1);
  EXPECT_EQ(Render2DValue(w.Log(), "render.time"), "-");
}

}  // namespace kavo::pendrel
