// The overlay interact of an OpenFX instance: the interact objects on their
// own (describe once, created and focus flags, exceptions, key text), and
// the "overlay" test bundle driven through the 2D wrapper's custom
// user-interface slots, its log read back through its binary.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "ofx/host/InteractInstance.h"
#include "ofx/plugin/InteractDescriptor.h"
#include "ofx/plugin/PluginIdentity.h"
#include "ofx/propertysets/AbstractOFXPropertySet.h"
#include "ofxInteract.h"
#include "ofxKeySyms.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/TestBundles.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

using ofxtest::BinaryOf;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;

// The key symbol of "a".
constexpr int kOverlayKeyA = 0x61;

// --- the interact objects on their own -------------------------------------

std::vector<std::string> g_overlayActions;
std::string g_overlayKeyString = "-";
bool g_overlayDropContext = false;

OfxStatus RecordingInteractEntry(const char* action, const void*, OfxPropertySetHandle in, OfxPropertySetHandle) {
  g_overlayActions.emplace_back(action);
  if (in != nullptr) {
    auto* set = dynamic_cast<OFX::AbstractOFXPropertySet*>(
        static_cast<OFX::AbstractHandle*>(reinterpret_cast<void*>(in)));
    const char* text = nullptr;
    if (set != nullptr && set->GetString(kOfxPropKeyString, 0, &text) == kOfxStatOK)
      g_overlayKeyString = text != nullptr ? text : "(null)";
  }
  if (std::strcmp(action, kOfxInteractActionGainFocus) == 0) {
    // What a careless plug-in does: another context current, then a throw.
    if (g_overlayDropContext) kavo::platform::ReleaseGLContext();
    throw std::runtime_error("no focus today");
  }
  return kOfxStatOK;
}

TEST(OverlayInteract, DescribeRunsOnceAndNeedsAnEntry) {
  OFX::InteractDescriptor empty;
  EXPECT_EQ(empty.Describe("net.test"), kOfxStatErrUnknown);
  EXPECT_FALSE(empty.IsDescribed());
  EXPECT_EQ(empty.DescribeStatus(), kOfxStatErrUnknown);

  g_overlayActions.clear();
  OFX::InteractDescriptor descriptor;
  descriptor.SetMainEntry(&RecordingInteractEntry);
  EXPECT_EQ(descriptor.Describe("net.test"), kOfxStatOK);
  EXPECT_EQ(descriptor.Describe("net.test"), kOfxStatOK);
  EXPECT_EQ(g_overlayActions, std::vector<std::string>{kOfxActionDescribe});
}

// The entry is the plug-in's own function, called without the plug-in
// layer's guard: an exception stops there, the flags stay as set and the
// caller's context is current again.
TEST(OverlayInteract, AnExceptionOfTheEntryIsFatalAndTheFlagsHold) {
  const auto before = kavo::platform::CurrentGLContext();
  g_overlayActions.clear();
  g_overlayDropContext = true;
  {
    OFX::InteractInstance interact(&RecordingInteractEntry, nullptr, "net.pendrel.test.throws");
    ::testing::internal::CaptureStdout();
    const OfxStatus status = interact.GainFocus();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kOfxStatErrFatal);
    EXPECT_NE(out.find("Plugin exception: net.pendrel.test.throws\n\tno focus today\n"), std::string::npos) << out;
    EXPECT_TRUE(interact.IsCreated());
    EXPECT_TRUE(interact.HasFocus());
    EXPECT_TRUE(kavo::platform::CurrentGLContext() == before);
    // A null key text arrives empty.
    g_overlayKeyString = "-";
    EXPECT_EQ(interact.Key(kOfxInteractActionKeyDown, nullptr, 0.0, kOverlayKeyA, nullptr), kOfxStatOK);
    EXPECT_EQ(g_overlayKeyString, "");
  }
  g_overlayDropContext = false;
  // Going away: focus lost, then destroyed.
  ASSERT_GE(g_overlayActions.size(), 2u);
  EXPECT_EQ(g_overlayActions[g_overlayActions.size() - 2], kOfxInteractActionLoseFocus);
  EXPECT_EQ(g_overlayActions.back(), kOfxActionDestroyInstance);

  // Without an entry every action answers 3 and the flags still move.
  OFX::InteractInstance bare(nullptr, nullptr, "net.test");
  EXPECT_EQ(bare.GainFocus(), kOfxStatErrUnknown);
  EXPECT_TRUE(bare.IsCreated() && bare.HasFocus());
  EXPECT_EQ(bare.LoseFocus(), kOfxStatErrUnknown);
  EXPECT_FALSE(bare.HasFocus());
}

// --- the overlay bundle through the wrapper's slots ---------------------------

// The overlay bundle (and Tint) in one plug-in folder, a composition at 25
// frames a second with the layer "Own", and effects placed on it.
class OverlayWorld {
 public:
  OverlayWorld() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    const std::string plugins = dir.Path() + "/plugins";
    binary = BinaryOf(CopyBundle("overlay", plugins, "overlay"));
    namespace fs = std::filesystem;
    fs::create_directories(plugins + "/tint.ofx.bundle/Contents/Linux-x86-64");
    fs::copy_file(std::string(PENDREL_EXAMPLES_DIR) + "/tint.ofx.bundle/Contents/Linux-x86-64/tint.ofx",
                  plugins + "/tint.ofx.bundle/Contents/Linux-x86-64/tint.ofx");
    manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    media = builder.Media(L"Footage", 64, 48, 25.0, 250);
    composition = builder.Composition(L"Main", 64, 48, 25.0, 200);
    own = builder.Add(composition, project::AssetLayer::Create(L"Own", media, 0, 200));
    manager->SetCurrentUIProject(builder.Get());
  }
  ~OverlayWorld() {
    effects.clear();
    manager.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }
  OverlayWorld(const OverlayWorld&) = delete;
  OverlayWorld& operator=(const OverlayWorld&) = delete;

  std::shared_ptr<project::EffectInstance> Place(const std::string& identifier) {
    const auto wrapper = std::dynamic_pointer_cast<project::AbstractPlugin2D>(
        manager->PluginByID(OFX::PluginZyID(identifier, 1, false)));
    if (!wrapper) return nullptr;
    auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            project::NewObjectID(), wrapper, manager.get(),
                                                            own->ID(), composition->ID());
    effect->SetInComposition(true);
    wrapper->SetupInstance(effect.get());
    wrapper->NotifySetParent(effect.get());
    effects.push_back(effect);
    return effect;
  }

  static project::AbstractPlugin2D& Slots(project::EffectInstance& effect) {
    return dynamic_cast<project::AbstractPlugin2D&>(*effect.Plugin());
  }
  // A pen event of `type` at `timeMs`, pixel scale 1, 2, at (5, 7), pressure 0.25.
  static bool Pen(project::EffectInstance& effect, project::AbstractPlugin::MouseEventType type, int timeMs = 400,
                  const char* control = nullptr) {
    return Slots(effect).CustomUIMouseEvent(&effect, control, timeMs, type, 64, 48, 1.0, 2.0, 9.0, 5, 7, 0.25, 0, 0,
                                            0, 0, nullptr, nullptr);
  }
  static void Draw(project::EffectInstance& effect, double r, double g, double b, const char* control = nullptr) {
    Slots(effect).CustomUIRender(&effect, control, 400, 16, 16, 1.0, 1.0, 9.0, r, g, b, true);
  }

  std::string Log() const { return FixtureLog(binary).Text(); }
  void ClearLog() const { FixtureLog(binary).Clear(); }
  // The actions logged, in order.
  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("interact=", 0) == 0) actions.push_back(line.substr(9));
    return actions;
  }

  ::pendrel::test::TempDir dir;
  std::string binary;
  project::SimpleCallbacks callbacks;
  std::shared_ptr<PluginManager> manager;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::MediaAsset> media;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AssetLayer> own;
  std::vector<std::shared_ptr<project::EffectInstance>> effects;
};

using Actions = std::vector<std::string>;

TEST(OverlayInteract, PenEventsCreateAndFocusFirstAndCarryTheirArguments) {
  OverlayWorld w;
  const auto effect = w.Place("net.pendrel.test.overlay");
  ASSERT_TRUE(effect);
  auto& slots = OverlayWorld::Slots(*effect);
  EXPECT_EQ(slots.ViewerOverlayMode(effect.get()), project::AbstractPlugin::OverlayCustom);
  // Described once, whether for the plug-in or in its context.
  EXPECT_EQ(w.Actions(), Actions{kOfxActionDescribe});

  w.ClearLog();
  EXPECT_TRUE(OverlayWorld::Pen(*effect, project::AbstractPlugin::MousePress));
  EXPECT_EQ(w.Actions(), (Actions{kOfxActionCreateInstance, kOfxInteractActionGainFocus, kOfxInteractActionPenDown}));
  const std::string log = w.Log();
  // 400 ms at 25 frames a second.
  for (const char* line : {"time=10\n", "viewport=64,48\n", "pixelScale=1,2\n", "pen=5,7\n", "penViewport=5,7\n",
                           "pressure=0.25\n", "renderScale=1,1\n", "effect=1\n", "background=0,0,0\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
  // The pen down asked for a redraw, which reached the application.
  EXPECT_NE(log.find("redraw=0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("swap=0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ownEffect=1\n"), std::string::npos) << log;
  const std::vector<std::string> calls = w.callbacks.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "RedrawAllCustomUI()"), calls.end());

  w.ClearLog();
  EXPECT_TRUE(OverlayWorld::Pen(*effect, project::AbstractPlugin::MouseMove));
  EXPECT_EQ(w.Actions(), Actions{kOfxInteractActionPenMotion});

  // The last draw's background goes with the next pen event.
  OverlayWorld::Draw(*effect, 0.2, 0.3, 0.4);
  w.ClearLog();
  EXPECT_TRUE(OverlayWorld::Pen(*effect, project::AbstractPlugin::MouseRelease));
  EXPECT_NE(w.Log().find("background=0.2,0.3,0.4\n"), std::string::npos) << w.Log();

  // Keys: symbol and text.
  w.ClearLog();
  EXPECT_TRUE(slots.CustomUIKeyEvent(effect.get(), nullptr, 400, project::AbstractPlugin::KeyPress, kOverlayKeyA, "a"));
  EXPECT_EQ(w.Actions(), Actions{kOfxInteractActionKeyDown});
  EXPECT_NE(w.Log().find("keySym=97\nkeyString=a\n"), std::string::npos) << w.Log();

  // Type 3 is no event.
  w.ClearLog();
  EXPECT_FALSE(OverlayWorld::Pen(*effect, static_cast<project::AbstractPlugin::MouseEventType>(3)));
  EXPECT_TRUE(w.Actions().empty());
}

TEST(OverlayInteract, OnlyWhatIsDueIsSentAndControlsAreNotServed) {
  OverlayWorld w;
  const auto effect = w.Place("net.pendrel.test.overlay");
  ASSERT_TRUE(effect);
  auto& slots = OverlayWorld::Slots(*effect);
  w.ClearLog();
  // Nothing created, nothing focused: nothing to lose or destroy.
  EXPECT_TRUE(slots.CustomUILoseFocus(effect.get(), nullptr, 0));
  slots.CustomUIShutdown(effect.get(), nullptr);
  EXPECT_TRUE(w.Actions().empty());

  // A custom control's interact is not served.
  slots.CustomUISetup(effect.get(), "slider");
  OverlayWorld::Draw(*effect, 0.5, 0.5, 0.5, "slider");
  EXPECT_FALSE(OverlayWorld::Pen(*effect, project::AbstractPlugin::MousePress, 400, "slider"));
  EXPECT_FALSE(slots.CustomUIKeyEvent(effect.get(), "slider", 0, project::AbstractPlugin::KeyPress, 1, "x"));
  EXPECT_FALSE(slots.CustomUIGainFocus(effect.get(), "slider", 0));
  EXPECT_TRUE(w.Actions().empty());

  // Set up, shut down, set up again: each create has its destroy.
  slots.CustomUISetup(effect.get(), nullptr);
  slots.CustomUIShutdown(effect.get(), nullptr);
  EXPECT_EQ(w.Actions(), (Actions{kOfxActionCreateInstance, kOfxInteractActionGainFocus, kOfxInteractActionLoseFocus,
                                  kOfxActionDestroyInstance}));

  // Shutting the instance down with focus: lose focus, then destroy.
  slots.CustomUISetup(effect.get(), nullptr);
  w.ClearLog();
  slots.ShutdownInstance(effect.get());
  EXPECT_EQ(w.Actions(), (Actions{kOfxInteractActionLoseFocus, kOfxActionDestroyInstance}));
  // Afterwards the slots find no OpenFX instance.
  w.ClearLog();
  EXPECT_FALSE(OverlayWorld::Pen(*effect, project::AbstractPlugin::MousePress));
  EXPECT_TRUE(w.Actions().empty());
}

// The draw runs in the caller's context and framebuffer: its pixels land
// there, and the state it leaves behind does not.
TEST(OverlayInteract, TheDrawReachesTheFramebufferAndItsStateIsPutBack) {
  OverlayWorld w;
  const auto effect = w.Place("net.pendrel.test.overlay");
  ASSERT_TRUE(effect);
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glViewport(0, 0, 16, 16);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glActiveTexture(GL_TEXTURE0);

  ::testing::internal::CaptureStdout();
  OverlayWorld::Draw(*effect, 0.2, 0.3, 0.4);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(w.Actions(), (Actions{kOfxActionDescribe, kOfxActionCreateInstance, kOfxInteractActionDraw}));

  std::vector<unsigned char> pixels(16 * 16 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  const auto at = [&](int x, int y, int c) { return int{pixels[(y * 16 + x) * 4 + c]}; };
  // The complement of the background in the middle, the clear colour outside.
  EXPECT_NEAR(at(8, 8, 0), 204, 1);
  EXPECT_NEAR(at(8, 8, 1), 178, 1);
  EXPECT_NEAR(at(8, 8, 2), 153, 1);
  EXPECT_EQ(at(1, 1, 0), 0);
  EXPECT_EQ(at(1, 1, 3), 255);

  GLint viewport[4] = {0, 0, 0, 0}, bound = 0, active = 0;
  GLfloat colour[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(viewport[2], 16);
  EXPECT_EQ(viewport[3], 16);
  EXPECT_EQ(bound, static_cast<GLint>(framebuffer));
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_FLOAT_EQ(colour[0], 1.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
}

TEST(OverlayInteract, ViewerOverlayModeFollowsTheDeclaredInteract) {
  OverlayWorld w;
  const auto overlay = w.Place("net.pendrel.test.overlay");
  const auto tint = w.Place("net.pendrel.example.tint");
  ASSERT_TRUE(overlay && tint);
  EXPECT_EQ(OverlayWorld::Slots(*overlay).ViewerOverlayMode(overlay.get()), project::AbstractPlugin::OverlayCustom);
  EXPECT_EQ(OverlayWorld::Slots(*tint).ViewerOverlayMode(tint.get()), project::AbstractPlugin::OverlayNone);
  // Tint has no overlay: its slots send nothing and answer false.
  EXPECT_FALSE(OverlayWorld::Pen(*tint, project::AbstractPlugin::MousePress));
}

}  // namespace
}  // namespace kavo::pendrel
