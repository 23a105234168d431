// A plug-in loaded and described: the load answers that count, the context
// chosen for each use, the objects a plug-in defines while it is described,
// the descriptor cache around the description, and what a plug-in that
// throws leaves behind. The plug-in's main entry is a script of this test,
// on a package of a copied test bundle.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ofx/host/CameraDescriptor.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/params/ParamSet.h"
#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/support/GLTestEnvironment.h"

namespace kavo::pendrel::OFX {
namespace {

using ::pendrel::test::TempDir;

// A stub set of manager services that owns the global host. The scripted plug-in calls that host's
// suite tables. depth counts nested entry-point calls, and the flag reads true while it is above
// zero.
class Services : public PluginManagerServices {
 public:
  int HostEdition() const override { return 2000; }
  bool IsPluginLoggingEnabled() const override { return false; }
  OFXGlobalHost& GetOFXHost() override { return host; }
  bool IsInOFXPluginEntryPoint() const override { return depth > 0; }
  void SetInOFXPluginEntryPoint(bool inside) override { depth += inside ? 1 : -1; }
  // No render manager, renderer or change reason: the describe tests need none.
  std::shared_ptr<project::AbstractRenderManager> RenderManager() override { return {}; }
  lumo::lib::Renderer* GetLumoRenderer(bool) const override { return nullptr; }
  project::ChangeReason PropertyChangeReason() override { return 0; }

  OFXGlobalHost host{"Test Host", false, nullptr};
  int depth = 0;
};

// What the scripted plug-in does; one test at a time.
struct Script {
  // Returned by the load action when neither throw flag is set.
  OfxStatus load = kOfxStatOK;
  // Returned by the describe action after its properties are written.
  OfxStatus describe = kOfxStatOK;
  // throwStandard throws a std::runtime_error and throwOther throws an int. This exercises both
  // kinds of exception the host must catch.
  bool throwStandard = false;
  bool throwOther = false;
  // Written to the supported-contexts property one per index, in this order.
  std::vector<const char*> contexts = {kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral};
  std::string label;
  std::string grouping;
  // Null leaves the render thread safety property unset.
  const char* threadSafety = nullptr;
  // -1 leaves the property unset. Zero or more is written as given.
  int sequentialRender = -1;
  // Cleared "OfxKelvroCameraPropOptional" on a camera of the filter context.
  bool requiredCameraInFilter = false;
  bool temporalTransition = false;
  // Describing in this context fails.
  std::string failContext;
  // Every action name passed to ScriptedEntry, in order of call, including calls that then throw.
  std::vector<std::string> actions;
  // The context name of each describe-in-context call, in order, recorded before a failing context
  // returns.
  std::vector<std::string> describedContexts;
  // Whether the services reported being inside the entry point during the latest call.
  bool entryFlagSeen = false;
  // Filled during describe from SupportsIn, only when cacheFile is set.
  std::string cacheSeenInDescribe;
  std::string cacheFile;
};

// ScriptedEntry is a plain function, so it reaches the current test's script and services through
// these. The fixture sets them and clears them again.
Script* g_script = nullptr;
Services* g_services = nullptr;

// Returns "-" when the file cannot be opened and "?" when it does not parse. Otherwise it gives
// one digit each for transitions, composition and timeline effects, as in "011".
std::string SupportsIn(const std::string& file) {
  std::ifstream in(file);
  if (!in) return "-";
  std::ostringstream text;
  text << in.rdbuf();
  DescriptorCacheContents contents;
  if (!ParseDescriptorCache(text.str(), contents)) return "?";
  return std::string(contents.supportsTransitions ? "1" : "0") + (contents.supportsCompositionEffects ? "1" : "0") +
         (contents.supportsTimelineEffects ? "1" : "0");
}

// Records the action and the entry flag before acting, so even a call that throws leaves its
// trace. Any action other than load, describe and describe in context answers
// kOfxStatReplyDefault.
OfxStatus ScriptedEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs, OfxPropertySetHandle) {
  Script& s = *g_script;
  const HostSuiteTables& t = g_services->host.Tables();
  s.actions.push_back(action);
  s.entryFlagSeen = g_services->IsInOFXPluginEntryPoint();
  const std::string name = action;
  const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (name == kOfxActionLoad) {
    if (s.throwStandard) throw std::runtime_error("load went wrong");
    if (s.throwOther) throw 42;
    return s.load;
  }
  if (name == kOfxActionDescribe) {
    // Reads the cache file while the plug-in is still inside describe.
    if (!s.cacheFile.empty()) s.cacheSeenInDescribe = SupportsIn(s.cacheFile);
    OfxPropertySetHandle props = nullptr;
    // Describe fails if the host gives no property set for the effect handle.
    if (t.imageEffectSuite.getPropertySet(effect, &props) != kOfxStatOK) return kOfxStatFailed;
    for (std::size_t i = 0; i < s.contexts.size(); ++i)
      t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedContexts, static_cast<int>(i), s.contexts[i]);
    if (!s.label.empty()) t.propertySuite.propSetString(props, kOfxPropLabel, 0, s.label.c_str());
    if (!s.grouping.empty()) t.propertySuite.propSetString(props, kOfxImageEffectPluginPropGrouping, 0, s.grouping.c_str());
    if (s.threadSafety != nullptr)
      t.propertySuite.propSetString(props, kOfxImageEffectPluginRenderThreadSafety, 0, s.threadSafety);
    if (s.sequentialRender >= 0)
      t.propertySuite.propSetInt(props, kOfxImageEffectInstancePropSequentialRender, 0, s.sequentialRender);
    return s.describe;
  }
  // A missing context name becomes the empty string. That equals the default empty failContext, so
  // such a call fails too.
  if (name == kOfxImageEffectActionDescribeInContext) {
    char* context = nullptr;
    t.propertySuite.propGetString(inArgs, kOfxImageEffectPropContext, 0, &context);
    const std::string which = context != nullptr ? context : "";
    s.describedContexts.push_back(which);
    // A failing context returns before defining any clip.
    if (which == s.failContext) return kOfxStatFailed;
    // Every context that succeeds defines the output clip.
    t.imageEffectSuite.clipDefine(effect, kOfxImageEffectOutputClipName, nullptr);
    if (which == kOfxImageEffectContextFilter && s.requiredCameraInFilter) {
      OfxPropertySetHandle camera = nullptr;
      // Optional set to 0 makes this camera required in the filter context.
      t.kelvro3DSuite.cameraDefine(effect, "Camera", &camera);
      t.propertySuite.propSetInt(camera, kOfxKelvroCameraPropOptional, 0, 0);
    }
    if (which == kOfxImageEffectContextTransition && s.temporalTransition) {
      OfxPropertySetHandle props = nullptr;
      t.imageEffectSuite.getPropertySet(effect, &props);
      // Temporal clip access is switched on in the transition context only.
      t.propertySuite.propSetInt(props, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    }
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

// The host pointer is not needed: the script reaches the host through g_services.
void SetHost(OfxHost*) {}

// The context that SwitchingEntry makes current in place of the caller's.
platform::EglContextHandle g_otherContext = nullptr;

// Keeps the current handles but swaps in the other context and makes it current. It answers OK to
// any action.
OfxStatus SwitchingEntry(const char*, const void*, OfxPropertySetHandle, OfxPropertySetHandle) {
  platform::GLContextHandles handles = platform::CurrentGLContext();
  handles.context = g_otherContext;
  platform::MakeGLContextCurrent(handles);
  return kOfxStatOK;
}

// Every test works on a copy of the "pair" bundle in its own folder. record is the OfxPlugin that
// every Make shares, so a change to its identifier, version or main entry applies to the next
// plug-in made.
class PluginDescribe : public ::testing::Test {
 protected:
  PluginDescribe() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    g_script = &script;
    g_services = &services;
    bundle = ofxtest::CopyBundle("pair", dir.Path() + "/plugins", "pair");
  }
  ~PluginDescribe() override {
    unsetenv("PENDREL_PROGRAM_DATA");
    g_script = nullptr;
    g_services = nullptr;
  }

  // With `cached`, the package and descriptor caches are read and written.
  std::shared_ptr<PluginPackage> Package(bool cached) {
    // Without cached, the cache folder stays empty, though the packages folder is created either
    // way.
    PackageEnvironment environment;
    environment.manager = &services;
    environment.host = services.host.Host();
    if (cached) environment.cacheFolder = dir.Path() + "/packages";
    std::filesystem::create_directories(dir.Path() + "/packages");
    return std::make_shared<PluginPackage>(platform::Utf8ToWide(bundle), environment, false);
  }

  std::shared_ptr<Plugin> Make(const char* identifier = "com.example.blur", bool cached = false) {
    // Stores the pointer only; callers pass string literals, which outlive the test.
    record.pluginIdentifier = identifier;
    // Kept to the end of the test: plug-ins point at their package.
    packages.push_back(Package(cached));
    return std::make_shared<Plugin>(packages.back().get(), &record, false);
  }

  TempDir dir;
  std::string bundle;
  Services services;
  Script script;
  // The OFX plug-in struct: image effect API, API version 1, identifier, plug-in version 1.0,
  // SetHost and ScriptedEntry as main entry.
  OfxPlugin record{kOfxImageEffectPluginApi, 1, "com.example.blur", 1, 0, SetHost, ScriptedEntry};
  std::vector<std::shared_ptr<PluginPackage>> packages;
};

// "-" stands for no context and "?" for any context value without a name here.
std::string ContextName(const std::shared_ptr<PluginContext>& context) {
  if (!context) return "-";
  switch (context->Context()) {
    case Properties::ContextGenerator: return "generator";
    case Properties::ContextFilter: return "filter";
    case Properties::ContextTransition: return "transition";
    case Properties::ContextGeneral: return "general";
    default: return "?";
  }
}

// Each case resets the script and describes a fresh plug-in. A required camera in the filter
// context keeps filter from the timeline, so composition falls to general. With a generator as the
// next context, the timeline takes generator and composition takes filter. Temporal clip access on
// the only context, a transition, disables the plug-in. Sequential render 1 disables it, while 0
// and 2 keep filter for both uses.
TEST_F(PluginDescribe, ContextsChosenForEachUse) {
  struct Case {
    const char* what;
    std::vector<const char*> contexts;
    bool requiredCamera, temporal;
    int sequential;
    const char *timeline, *composition, *transition;
    bool enabled;
  };
  const char* F = kOfxImageEffectContextFilter;
  const char* G = kOfxImageEffectContextGeneral;
  const char* T = kOfxImageEffectContextTransition;
  const char* N = kOfxImageEffectContextGenerator;
  const char* P = kOfxImageEffectContextPaint;
  const Case cases[] = {
      {"filter and general", {F, G}, false, false, -1, "filter", "general", "-", true},
      {"general only", {G}, false, false, -1, "-", "general", "-", true},
      {"paint only", {P}, false, false, -1, "-", "-", "-", false},
      {"required camera on the filter context", {F, G}, true, false, -1, "-", "general", "-", true},
      {"required camera, generator next", {F, N}, true, false, -1, "generator", "filter", "-", true},
      {"transition", {T}, false, false, -1, "-", "-", "transition", true},
      {"transition with temporal clip access", {T}, false, true, -1, "-", "-", "-", false},
      {"sequential render 0", {F}, false, false, 0, "filter", "filter", "-", true},
      {"sequential render 1", {F}, false, false, 1, "-", "-", "-", false},
      {"sequential render 2", {F}, false, false, 2, "filter", "filter", "-", true},
  };
  for (const Case& c : cases) {
    // Start each case from the default script, so no setting carries over from the case before.
    script = Script();
    script.contexts = c.contexts;
    script.requiredCameraInFilter = c.requiredCamera;
    script.temporalTransition = c.temporal;
    script.sequentialRender = c.sequential;
    std::shared_ptr<Plugin> plugin = Make();
    EXPECT_EQ(plugin->LoadAndDescribe(), c.enabled) << c.what;
    EXPECT_EQ(plugin->IsEnabled(), c.enabled) << c.what;
    EXPECT_EQ(ContextName(plugin->TimelineContext()), c.timeline) << c.what;
    EXPECT_EQ(ContextName(plugin->CompositionContext()), c.composition) << c.what;
    EXPECT_EQ(ContextName(plugin->TransitionContext()), c.transition) << c.what;
    // Contexts the host does not make are never described.
    for (const std::string& described : script.describedContexts) EXPECT_NE(described, P) << c.what;
  }
}

TEST_F(PluginDescribe, ContextsAreSortedGeneralFirstAndUnusableOnesAnswer3) {
  script.contexts = {kOfxImageEffectContextGenerator, kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                     kOfxImageEffectContextTransition};
  std::shared_ptr<Plugin> plugin = Make();
  ASSERT_TRUE(plugin->LoadAndDescribe());
  std::vector<std::string> order;
  for (const auto& context : plugin->Contexts()) order.push_back(ContextName(context));
  // The general context comes first, then transition, filter and generator, whatever order the
  // plug-in declared them in.
  EXPECT_EQ(order, (std::vector<std::string>{"general", "transition", "filter", "generator"}));
  // With a timeline context chosen the composition context is taken without
  // describing it: only the transition and filter contexts were described.
  EXPECT_EQ(script.describedContexts,
            (std::vector<std::string>{kOfxImageEffectContextTransition, kOfxImageEffectContextFilter}));
  EXPECT_EQ(ContextName(plugin->ContextFor(KindComposition)), "general");
  EXPECT_EQ(ContextName(plugin->ContextFor(KindTimeline)), "filter");
  // A kind that is neither composition nor timeline has no context.
  EXPECT_EQ(plugin->ContextFor(7), nullptr);

  // A context whose description fails, or that renders only in sequence,
  // is never used and answers 3.
  script = Script();
  // The owner is described with the filter context only. It serves as parent for the contexts
  // built next.
  script.contexts = {kOfxImageEffectContextFilter};
  std::shared_ptr<Plugin> owner = Make();
  owner->LoadAndDescribe();
  // Set after the owner's description, so it takes effect only for the general context described
  // next.
  script.failContext = kOfxImageEffectContextGeneral;
  PluginContext failing(owner.get(), Properties::ContextGeneral);
  // ScriptedEntry fails this context, so it is left undescribed and unusable.
  EXPECT_FALSE(failing.DescribeInContext());
  EXPECT_FALSE(failing.IsUsable());
  EXPECT_FALSE(failing.IsDescribed());
  EXPECT_EQ(failing.CallAction(kOfxActionPurgeCaches, nullptr, nullptr, nullptr), kOfxStatErrUnknown);
  PluginContext sequential(owner.get(), Properties::ContextFilter);
  // Setting sequential render 1 before describing lets the description run, but the context is
  // left unusable.
  sequential.Descriptor().SetInt(kOfxImageEffectInstancePropSequentialRender, 0, 1);
  EXPECT_FALSE(sequential.DescribeInContext());
  EXPECT_TRUE(sequential.IsDescribed());
  EXPECT_EQ(sequential.CallAction(kOfxActionPurgeCaches, nullptr, nullptr, nullptr), kOfxStatErrUnknown);
}

TEST_F(PluginDescribe, LoadAnswersThatCount) {
  struct Case {
    OfxStatus status;
    bool loaded;
  };
  // Only OK and reply-default count as a successful load. Every error or "no" answer leaves the
  // plug-in unloaded.
  const Case cases[] = {{kOfxStatOK, true},         {kOfxStatReplyDefault, true}, {kOfxStatFailed, false},
                        {kOfxStatErrFatal, false},  {kOfxStatErrUnknown, false},  {kOfxStatErrMissingHostFeature, false},
                        {kOfxStatErrMemory, false}, {kOfxStatReplyNo, false}};
  for (const Case& c : cases) {
    script = Script();
    script.load = c.status;
    std::shared_ptr<Plugin> plugin = Make();
    EXPECT_EQ(plugin->LoadAndDescribe(), c.loaded) << c.status;
    EXPECT_EQ(plugin->IsLoaded(), c.loaded) << c.status;
    EXPECT_EQ(plugin->IsEnabled(), c.loaded) << c.status;
    // A plug-in that would not load is not described, and never called again.
    EXPECT_EQ(script.actions.size(), c.loaded ? 3u : 1u) << c.status;
    const std::size_t calls = script.actions.size();
    // A second LoadAndDescribe sends nothing more, whether the first succeeded or not.
    plugin->LoadAndDescribe();
    EXPECT_EQ(script.actions.size(), calls) << c.status;
  }
  // A failed description disables.
  script = Script();
  // For describe, reply-default counts as failure, unlike for load. The plug-in stays loaded but
  // disabled.
  script.describe = kOfxStatReplyDefault;
  std::shared_ptr<Plugin> plugin = Make();
  EXPECT_FALSE(plugin->LoadAndDescribe());
  EXPECT_FALSE(plugin->IsEnabled());
  EXPECT_TRUE(plugin->IsLoaded());
}

TEST_F(PluginDescribe, AThrowingPlugInIsReportedAndTheCallersContextComesBack) {
  const platform::GLContextHandles caller = platform::CurrentGLContext();
  ASSERT_NE(caller.context, nullptr);
  for (bool standard : {true, false}) {
    script = Script();
    script.throwStandard = standard;
    script.throwOther = !standard;
    std::shared_ptr<Plugin> plugin = Make();
    testing::internal::CaptureStdout();
    // Called directly, so the catch in the main-entry wrapper is what sets the status, the printed
    // report, the depth and the GL context checked next.
    const OfxStatus status = Plugin::CallPluginMainEntry(plugin.get(), kOfxActionLoad, nullptr, nullptr, nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, kOfxStatErrFatal);
    // A standard exception adds its message on a tab-indented second line. Any other thrown value
    // prints the identifier alone.
    EXPECT_EQ(printed, standard ? "Plugin exception: com.example.blur\n\tload went wrong\n"
                                : "Plugin exception: com.example.blur\n");
    // The flag was set during the call, and depth is back to 0 after the throw.
    EXPECT_TRUE(script.entryFlagSeen);
    EXPECT_EQ(services.depth, 0);
    EXPECT_EQ(platform::CurrentGLContext(), caller);
    // After a throwing load the plug-in no longer loads or describes.
    EXPECT_FALSE(plugin->LoadAndDescribe());
  }
}

TEST_F(PluginDescribe, ThePlugInFindsNoContextOfOursCurrentAndTheCallerGetsItsOwnBack) {
  // A plug-in that makes another context current, as one that renders with
  // its own context would.
  const platform::GLContextHandles caller = platform::CurrentGLContext();
  platform::EglContextHandle other = platform::CreateGLContext();
  ASSERT_NE(other, nullptr);
  g_otherContext = other;
  record.mainEntry = &SwitchingEntry;
  std::shared_ptr<Plugin> plugin = Make();
  EXPECT_EQ(Plugin::CallPluginMainEntry(plugin.get(), kOfxActionLoad, nullptr, nullptr, nullptr), kOfxStatOK);
  // The caller's context is current again after the call.
  EXPECT_EQ(platform::CurrentGLContext(), caller);
  plugin.reset();
  // It is still the caller's context after the plug-in is destroyed.
  EXPECT_EQ(platform::CurrentGLContext(), caller);
  platform::DestroyGLContext(other);
}

TEST_F(PluginDescribe, NamesVersionAndIconComeFromTheDescription) {
  script.label = "Blur";
  // The leading spaces are dropped and the slash becomes "|" in the category path.
  script.grouping = "  Blur/Fast";
  std::shared_ptr<Plugin> plugin = Make("uk.co.vendorname.blur");
  // The effect and transition IDs exist before describing; only the display name waits for the
  // description.
  EXPECT_EQ(plugin->EffectID(), PluginZyID("uk.co.vendorname.blur", 1, false));
  EXPECT_EQ(plugin->TransitionID(), PluginZyID("uk.co.vendorname.blur", 1, true));
  EXPECT_EQ(plugin->DisplayName(), L"");
  ASSERT_TRUE(plugin->LoadAndDescribe());
  EXPECT_EQ(plugin->DisplayName(), L"Blur");
  EXPECT_EQ(plugin->Keywords(), L" ofx vendorname");
  EXPECT_EQ(plugin->CategoryPath(), L"Blur|Fast");
  // Version 1.0 from the record, padded to four numbers.
  EXPECT_EQ(plugin->VersionNumbers(), (std::array<int, 4>{1, 0, 0, 0}));
  EXPECT_EQ(plugin->Icon(), nullptr);
  plugin->SetSuperseded(true);
  // A superseded plug-in reports the "Hidden" category in place of its own.
  EXPECT_EQ(plugin->CategoryPath(), L"Hidden");
}

TEST_F(PluginDescribe, AnIconIsReadFromTheBundleButNeverFromOutsideIt) {
  const std::string resources = bundle + "/Contents/Resources";
  std::filesystem::create_directories(resources);
  const char* source = std::getenv("PENDREL_TEST_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string icon = std::string(source) + "/tests/ofxbundles/icon.png";
  // The icon is looked up as Contents/Resources/<identifier>.png in the bundle.
  std::filesystem::copy_file(icon, resources + "/com.example.blur.png");
  // Reachable only through "..": must not be read.
  std::filesystem::copy_file(icon, bundle + "/Contents/evil.png");
  EXPECT_FALSE(Make("com.example.blur")->IconImage().isNull());
  // The identifier "../evil" would resolve to Contents/evil.png, which exists. The icon must still
  // come back empty.
  EXPECT_TRUE(Make("../evil")->IconImage().isNull());
  EXPECT_EQ(Make("../evil")->Icon(), nullptr);
}

TEST_F(PluginDescribe, RenderThreadSafetyIsFullySafeUnlessThePlugInSaysOtherwise) {
  std::shared_ptr<Plugin> plugin = Make();
  ASSERT_TRUE(plugin->LoadAndDescribe());
  // With no thread safety property in the description, the plug-in counts as fully safe.
  EXPECT_EQ(plugin->Descriptor().RenderThreadSafety(), Properties::RenderFullySafe);
  script = Script();
  script.threadSafety = kOfxImageEffectRenderInstanceSafe;
  std::shared_ptr<Plugin> careful = Make();
  ASSERT_TRUE(careful->LoadAndDescribe());
  EXPECT_EQ(careful->Descriptor().RenderThreadSafety(), Properties::RenderInstanceSafe);
  // Each context starts from the plug-in's description.
  EXPECT_EQ(careful->CompositionContext()->Descriptor().RenderThreadSafety(), Properties::RenderInstanceSafe);
}

TEST_F(PluginDescribe, DefineAndGetHandleAnswersPerObject) {
  std::shared_ptr<Plugin> plugin = Make();
  ASSERT_TRUE(plugin->LoadAndDescribe());
  const HostSuiteTables& t = services.host.Tables();
  // The same calls must answer alike on the plug-in and on its timeline context. Each keeps its
  // own clips, cameras and parameters.
  for (ImageEffect* effect : {static_cast<ImageEffect*>(plugin.get()),
                              static_cast<ImageEffect*>(plugin->TimelineContext().get())}) {
    const OfxImageEffectHandle handle = EffectHandleOf(effect);
    OfxPropertySetHandle props = nullptr;
    EXPECT_EQ(t.imageEffectSuite.clipDefine(handle, "Matte", &props), kOfxStatOK);
    char* name = nullptr;
    EXPECT_EQ(t.propertySuite.propGetString(props, kOfxPropName, 0, &name), kOfxStatOK);
    EXPECT_STREQ(name, "Matte");
    // Every property a clip descriptor starts with.
    int value = -1;
    EXPECT_EQ(t.propertySuite.propGetInt(props, kOfxImageClipPropOptional, 0, &value), kOfxStatOK);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(t.propertySuite.propGetInt(props, kOfxImageEffectPropSupportsTiles, 0, &value), kOfxStatOK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(t.propertySuite.propGetString(props, kOfxImageClipPropFieldExtraction, 0, &name), kOfxStatOK);
    EXPECT_STREQ(name, kOfxImageFieldDoubled);
    EXPECT_EQ(t.propertySuite.propSetInt(props, kOfxImageClipPropIsMask, 0, 1), kOfxStatOK);
    // Once the clip is defined its name cannot be changed, though other properties can.
    EXPECT_EQ(t.propertySuite.propSetString(props, kOfxPropName, 0, "Other"), kOfxStatErrBadHandle);

    OfxImageClipHandle clip = nullptr;
    // While describing, a defined clip has no handle to fetch.
    EXPECT_EQ(t.imageEffectSuite.clipGetHandle(handle, "Matte", &clip, nullptr), kOfxStatErrUnsupported);
    EXPECT_EQ(t.kelvro3DSuite.cameraDefine(handle, "Cam", &props), kOfxStatOK);
    EXPECT_EQ(t.propertySuite.propGetInt(props, kOfxKelvroCameraPropOptional, 0, &value), kOfxStatOK);
    // A camera is optional unless the plug-in clears this property.
    EXPECT_EQ(value, 1);
    EXPECT_EQ(t.kelvro3DSuite.lightsDefine(handle, "Lights", &props), kOfxStatOK);
    EXPECT_EQ(t.propertySuite.propGetString(props, kOfxPropType, 0, &name), kOfxStatOK);
    EXPECT_STREQ(name, kOfxTypeKelvroLights);
    OfxKelvroCameraHandle camera = nullptr;
    EXPECT_EQ(t.kelvro3DSuite.cameraGetHandle(handle, "Cam", &camera, nullptr), kOfxStatErrUnsupported);

    OfxParamSetHandle params = nullptr;
    EXPECT_EQ(t.imageEffectSuite.getParamSet(handle, &params), kOfxStatOK);
    // The parameter set handle is the effect's own parameter set.
    EXPECT_EQ(params, ParamSetHandleOf(&effect->GetParamSet()));
    EXPECT_EQ(t.parameterSuite.paramDefine(params, kOfxParamTypeDouble, "amount", &props), kOfxStatOK);
    OfxParamHandle param = nullptr;
    OfxPropertySetHandle paramProps = nullptr;
    EXPECT_EQ(t.parameterSuite.paramGetHandle(params, "amount", &param, &paramProps), kOfxStatOK);
    OfxPropertySetHandle same = nullptr;
    EXPECT_EQ(t.parameterSuite.paramGetPropertySet(param, &same), kOfxStatOK);
    EXPECT_EQ(same, paramProps);
    EXPECT_EQ(t.parameterSuite.paramSetGetPropertySet(params, &same), kOfxStatOK);
    EXPECT_EQ(t.propertySuite.propGetInt(same, kOfxPropParamSetNeedsSyncing, 0, &value), kOfxStatOK);
  }
  // The plug-in holds one clip and one camera: its describe defines neither, so only the Matte
  // clip and the Cam camera defined here count.
  EXPECT_EQ(plugin->Clips().size(), 1u);
  EXPECT_EQ(plugin->Cameras().size(), 1u);
  // The timeline context's cameras are counted apart from the plug-in's and hold only its own Cam.
  EXPECT_EQ(plugin->TimelineContext()->Cameras().size(), 1u);
}

TEST_F(PluginDescribe, CopyingADescriptorCopiesTheOverlayState) {
  EffectDescriptor source("/bundle");
  const auto entry = reinterpret_cast<void*>(&ScriptedEntry);
  // Setting the overlay interact entry gives the descriptor an overlay, and its describe status is
  // then set by hand.
  ASSERT_EQ(source.SetPointer(kOfxImageEffectPluginPropOverlayInteractV1, 0, entry), kOfxStatOK);
  source.Overlay().SetDescribeStatus(kOfxStatFailed);
  source.SetString(kOfxPropLabel, 0, "Blur");
  EffectDescriptor copy;
  // Copy assignment must carry the label, file path, overlay entry and the overlay's described
  // state and status.
  copy = source;
  EXPECT_EQ(copy.Label(), "Blur");
  EXPECT_EQ(copy.FilePath(), "/bundle");
  EXPECT_EQ(copy.OverlayInteractEntry(), entry);
  EXPECT_EQ(reinterpret_cast<void*>(copy.Overlay().MainEntry()), entry);
  EXPECT_TRUE(copy.Overlay().IsDescribed());
  EXPECT_EQ(copy.Overlay().DescribeStatus(), kOfxStatFailed);
  int value = 0;
  EXPECT_EQ(copy.Overlay().GetInt(kOfxInteractPropBitDepth, 0, &value), kOfxStatOK);
  // The overlay's bit depth property is 32.
  EXPECT_EQ(value, 32);
  // The file path stays read-only in the copy too.
  EXPECT_EQ(copy.SetString(kOfxPluginPropFilePath, 0, "/elsewhere"), kOfxStatErrBadHandle);
}

TEST_F(PluginDescribe, TheDescriptorCacheMarksTheDescriptionAndSparesTheNextStart) {
  script.label = "Blur";
  // The identifier's colon appears as %3a in the cache file name.
  std::shared_ptr<Plugin> plugin = Make("com.example:blur", true);
  script.cacheFile = plugin->DescriptorCache().cacheFile;
  ASSERT_FALSE(script.cacheFile.empty());
  EXPECT_EQ(std::filesystem::path(script.cacheFile).filename(), "com.example%3ablur.xml");
  EXPECT_FALSE(plugin->IsDescribedFromCache());
  ASSERT_TRUE(plugin->LoadAndDescribe());
  // Supports nothing while the plug-in is being described; the result after.
  EXPECT_EQ(script.cacheSeenInDescribe, "000");
  // Afterwards the file holds the result: no transitions, as the default contexts are filter and
  // general, but composition and timeline effects.
  EXPECT_EQ(SupportsIn(script.cacheFile), "011");
  plugin.reset();

  // The next start: the cache answers, nothing is sent.
  script.actions.clear();
  std::shared_ptr<Plugin> again = Make("com.example:blur", true);
  // The second plug-in is described from the cache when it is made: no action reaches the script.
  EXPECT_TRUE(again->IsDescribedFromCache());
  EXPECT_TRUE(again->SupportsTimelineEffects());
  EXPECT_TRUE(again->SupportsCompositionEffects());
  EXPECT_FALSE(again->SupportsTransitions());
  EXPECT_EQ(again->DisplayName(), L"Blur");
  EXPECT_TRUE(script.actions.empty());
  again.reset();

  // A new minor version describes again.
  record.pluginVersionMinor = 1;
  std::shared_ptr<Plugin> newer = Make("com.example:blur", true);
  EXPECT_FALSE(newer->IsDescribedFromCache());
  ASSERT_TRUE(newer->LoadAndDescribe());
  EXPECT_FALSE(script.actions.empty());
}

}  // namespace
}  // namespace kavo::pendrel::OFX
