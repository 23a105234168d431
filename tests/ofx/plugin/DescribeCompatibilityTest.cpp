// What plug-ins built on the common OpenFX C++ support library ask of the
// host while they are described, and whether they register: one fixture
// binary with one plug-in per case, each logging the host's answers. Also
// the cache files an older host wrote, and the verbose report of a failed
// description.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/manager/PluginManager.h"
#include "ofx/handles/AbstractHandle.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/packages/CacheFiles.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/DescriptorCache.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "tests/ofx/support/BundleTree.h"

namespace kavo::pendrel {
namespace {

using kavo::platform::Utf8ToWide;
using ofxtest::BinaryOf;
using ofxtest::BundleLibrary;
using ofxtest::CopyBundle;
using ofxtest::FixtureLog;
using ::pendrel::test::TempDir;

// Nine plug-ins in the fixture bundle, one per case; the cache test walks all of them.
const char* const kRows[] = {"choice",   "unknown",    "stale",  "components", "depths",
                             "contexts", "stringmode", "colour", "failing"};

std::string Identifier(const std::string& row) { return "net.pendrel.test.describe." + row; }

// Written in binary mode and truncated, so the file holds exactly the given text and nothing of
// what it held before.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

class DescribeCompatibility : public ::testing::Test {
 protected:
  DescribeCompatibility() {
    // The program data directory is placed under the temporary directory, and the cache files end
    // up there. The verbose test removes it to force a fresh description.
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    plugins = dir.Path() + "/plugins";
    bundle = CopyBundle("describe", plugins, "describe");
    // Held across starts: the fixture's log lives in the one loaded copy.
    log = std::make_unique<FixtureLog>(BinaryOf(bundle));
  }
  // Effect instances go first because they were created with the manager's raw pointer. The
  // manager then goes before the log it wrote into, and the environment is restored last.
  ~DescribeCompatibility() override {
    effects.clear();
    manager.reset();
    log.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  void Start(bool verbose = false) {
    // Any earlier manager and its effects are released before a new one loads the same bundle.
    effects.clear();
    manager.reset();
    manager = PluginManager::Create(nullptr, Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, verbose, false, nullptr);
    manager->WaitOnPluginLoad();
  }

  std::shared_ptr<project::AbstractPlugin> Registered(const std::string& row) const {
    return manager->PluginByID(OFX::PluginZyID(Identifier(row), 1, false));
  }

  // Searches every package and returns the first match, or null. Unlike Registered, it also finds
  // plug-ins that were loaded but not registered.
  std::shared_ptr<OFX::Plugin> Find(const std::string& row) const {
    for (const auto& package : manager->OFXPackages())
      for (const auto& plugin : package->Plugins())
        if (plugin->Identifier() == Identifier(row)) return plugin;
    return nullptr;
  }

  // An effect instance of the row's plug-in, created by the plug-in.
  std::shared_ptr<OFX::PluginContextInstance> Create(const std::string& row) {
    // Null when the row's plug-in is not registered.
    const std::shared_ptr<project::AbstractPlugin> wrapper = Registered(row);
    if (wrapper == nullptr) return nullptr;
    auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            project::NewObjectID(), wrapper, manager.get(),
                                                            project::NewObjectID(), project::NewObjectID());
    // The edit link is attached before the plug-in sets up the instance, and NotifySetParent
    // follows setup.
    effect->SetEditLink(&link);
    wrapper->SetupInstance(effect.get());
    wrapper->NotifySetParent(effect.get());
    // Kept in the fixture so the effect lives until the next Start or the fixture's end.
    effects.push_back(effect);
    auto instance = std::dynamic_pointer_cast<OFX::PluginContextInstance>(effect->PluginData());
    // Null unless the plug-in's create action succeeded, so a failing create reads as a missing
    // instance.
    return instance != nullptr && instance->IsCreated() ? instance : nullptr;
  }

  TempDir dir;
  std::string plugins;
  std::string bundle;
  std::unique_ptr<FixtureLog> log;
  project::SimpleCallbacks callbacks;
  project::EditLink link{true};
  std::shared_ptr<PluginManager> manager;
  std::vector<std::shared_ptr<project::EffectInstance>> effects;
};

TEST_F(DescribeCompatibility, EachFixturePlugInGetsTheAnswerItNeedsAndRegisters) {
  const std::string lowest = "-1.7976931348623157e+308";
  const std::string highest = "1.7976931348623157e+308";
  // Joins n copies with commas, so Repeat("0", 3) is "0,0,0", matching how the fixture logs
  // multi-component values.
  const auto Repeat = [](const std::string& value, int n) {
    std::string text = value;
    for (int i = 1; i < n; ++i) text += "," + value;
    return text;
  };
  struct Row {
    const char* plugin;
    // Each key is prefixed with the row's name and a dot when it is looked up in the log.
    std::map<std::string, std::string> answers;  // key below the row, as logged
    bool registers;
  };
  std::vector<Row> rows;
  {
    Row choice{"choice", {}, true};
    for (int i = 0; i < 3; ++i) {
      for (const char* probe : {"OfxParamPropChoiceEnum", "OfxParamPropChoiceOrder"}) {
        choice.answers[std::string("dimension.") + probe + "." + std::to_string(i)] = "3";
        choice.answers[std::string("count.") + probe + "." + std::to_string(i)] = "0";
      }
      choice.answers["option." + std::to_string(i)] = "0";
    }
    rows.push_back(choice);
  }
  {
    Row unknown{"unknown", {}, true};
    for (const char* on : {"effect", "param"}) {
      for (const char* call : {"setInt", "getString", "reset", "dimension"})
        unknown.answers[std::string(on) + "." + call] = "3";
      unknown.answers[std::string(on) + ".count"] = "0";
    }
    rows.push_back(unknown);
  }
  rows.push_back({"components",
                  {{"components.0", "0"},
                   {"components.1", "0"},
                   {"components.2", "0"},
                   {"components.dimension", "0"},
                   {"components.count", "3"},
                   {"components.get.2", "0"},
                   {"components.get.2.value", "net.pendrel.test.ImageComponentXY"}},
                  true});
  rows.push_back({"depths", {{"depths.0", "0"}, {"depths.1", "0"}}, true});
  rows.push_back({"contexts", {{"contexts.0", "0"}, {"contexts.1", "0"}}, true});
  rows.push_back({"stringmode",
                  {{"mode.set", "11"}, {"mode.get", "0"}, {"mode.get.value", kOfxParamStringIsSingleLine}},
                  true});
  {
    Row colour{"colour", {}, true};
    const char* const labels[] = {"red", "green", "blue", "alpha"};
    const char* const defaults[] = {"r", "g", "b", "a"};
    const std::vector<std::vector<std::string>> set = {
        {"-1", "-2", "-3", "-4"}, {"2", "3", "4", "5"}, {"0.125", "0.25", "0.375", "0.5"}, {"0.5", "0.625", "0.75", "0.875"}};
    for (int n : {3, 4}) {
      const std::string which = n == 3 ? "rgb." : "rgba.";
      // The values each range property holds before the plug-in sets it, per component. For RGB
      // these are the lowest double three times, the highest three times, then "0,0,0" and
      // "1,1,1".
      const std::string before[] = {Repeat(lowest, n), Repeat(highest, n), Repeat("0", n), Repeat("1", n)};
      const char* const names[] = {kOfxParamPropMin, kOfxParamPropMax, kOfxParamPropDisplayMin,
                                   kOfxParamPropDisplayMax};
      for (int k = 0; k < 4; ++k) {
        const std::string key = which + names[k];
        std::string after = set[k][0];
        // For example, RGB's minimum after the set is "-1,-2,-3", and RGBA's is "-1,-2,-3,-4".
        for (int i = 1; i < n; ++i) after += "," + set[k][i];
        colour.answers[key + ".default"] = "0";
        colour.answers[key + ".default.value"] = before[k];
        colour.answers[key + ".set"] = "0";
        colour.answers[key + ".get"] = "0";
        colour.answers[key + ".get.value"] = after;
      }
      for (int i = 0; i < n; ++i) {
        const std::string key = which + "label." + std::to_string(i);
        colour.answers[key + ".default"] = "0";
        // The default labels "r", "g", "b" and "a" are replaced by the full names the fixture
        // sets.
        colour.answers[key + ".default.value"] = defaults[i];
        colour.answers[key + ".set"] = "0";
        colour.answers[key + ".get"] = "0";
        colour.answers[key + ".get.value"] = labels[i];
      }
    }
    rows.push_back(colour);
  }
  // Neither row is checked against answers here. The stale row is probed below, and the failing
  // row must not register.
  rows.push_back({"stale", {}, true});
  rows.push_back({"failing", {}, false});

  Start();
  const std::map<std::string, std::string> logged = log->Values();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plugin);
    for (const auto& [key, value] : row.answers) {
      const auto found = logged.find(std::string(row.plugin) + "." + key);
      // A missing call counts as a failure but does not stop the remaining keys of the row from
      // being checked.
      if (found == logged.end()) {
        ADD_FAILURE() << "no call " << key;
        continue;
      }
      EXPECT_EQ(found->second, value) << key;
    }
    // On a mismatch the manager's log is printed, to show why a plug-in did or did not register.
    EXPECT_EQ(Registered(row.plugin) != nullptr, row.registers) << platform::WideToUtf8(manager->Log());
  }

  // The host's decisions take only what it knows: the filter context, float
  // pixels (never half) and RGBA for the clip that also listed RGB and an
  // extension.
  const std::shared_ptr<OFX::Plugin> contexts = Find("contexts");
  ASSERT_NE(contexts, nullptr);
  ASSERT_NE(contexts->TimelineContext(), nullptr);
  EXPECT_EQ(contexts->TimelineContext()->Context(), OFX::Properties::ContextFilter);
  // Only the filter context is kept, even though the plug-in also listed other contexts.
  EXPECT_EQ(contexts->Contexts().size(), 1u);

  const auto depths = Create("depths");
  ASSERT_NE(depths, nullptr) << log->Text();
  for (const auto& clip : depths->Clips()) {
    EXPECT_EQ(clip->DefaultDepth(), OFX::Properties::BitDepthFloat);
    const char* depth = nullptr;
    ASSERT_EQ(clip->GetString(kOfxImageEffectPropPixelDepth, 0, &depth), kOfxStatOK);
    EXPECT_STREQ(depth, kOfxBitDepthFloat);
  }

  const auto components = Create("components");
  ASSERT_NE(components, nullptr) << log->Text();
  // Both clips take RGB or RGBA as their default, never the extension the plug-in also listed.
  ASSERT_EQ(components->Clips().size(), 2u);
  for (const auto& clip : components->Clips()) {
    EXPECT_TRUE(clip->DefaultComponents() == OFX::Properties::ImageComponentRGBA ||
                clip->DefaultComponents() == OFX::Properties::ImageComponentRGB);
  }
  // The instance's clip reports the plug-in's list as it was set.
  int count = 0;
  // The supported-components list keeps all three entries, the extension included.
  ASSERT_EQ(components->Clips()[0]->GetDimension(kOfxImageEffectPropSupportedComponents, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);

  // A released instance's property set, and an address never handed out,
  // are bad handles to every call.
  std::shared_ptr<OFX::PluginContextInstance> stale = Create("stale");
  ASSERT_NE(stale, nullptr) << log->Text();
  // The fixture logs "0" when it read the instance's property set while the instance was live.
  EXPECT_EQ(log->Values().at("stale.instance.properties"), "0");
  const void* released = OFX::PropertySetHandleOf(&stale->GetPropertySet());
  const std::weak_ptr<OFX::PluginContextInstance> watch = stale;
  stale.reset();
  // The stale effect was the last one created, so removing it drops the final owner. The weak
  // pointer's expiry confirms this.
  effects.pop_back();
  ASSERT_TRUE(watch.expired());
  ASSERT_FALSE(OFX::IsLiveHandle(released));
  // The fixture's probe function makes its calls through the released handle and through one never
  // handed out, and logs each status.
  BundleLibrary(BinaryOf(bundle)).Symbol<void (*)()>("DescribeFixtureProbeStale")();
  const std::map<std::string, std::string> probed = log->Values();
  for (const char* handle : {"released", "foreign"}) {
    for (const char* call : {"getInt", "setInt", "getString", "reset", "unknownName", "dimension"}) {
      const std::string key = std::string("stale.") + handle + "." + call;
      ASSERT_EQ(probed.count(key), 1u) << key << "\n" << log->Text();
      EXPECT_EQ(probed.at(key), "9") << key;
    }
    EXPECT_EQ(probed.at(std::string("stale.") + handle + ".count"), "0");
  }
}

// The cache files an older host wrote when it refused these plug-ins: the
// package recorded with no compatible plug-in, each plug-in supporting
// nothing. This host opens the binary and describes them again.
TEST_F(DescribeCompatibility, CacheFilesOfAnOlderHostCacheVersionAreNotTrusted) {
  Start();
  ASSERT_NE(Registered("contexts"), nullptr);
  // Copied: a package must not outlive its manager.
  const OFX::PackageCacheRecord packageRecord = manager->OFXPackages().at(0)->CacheRecord();
  const std::string bundlePath = platform::WideToUtf8(packageRecord.bundlePath);
  ASSERT_FALSE(packageRecord.cacheFile.empty());
  std::map<std::string, std::string> descriptorFiles;
  for (const char* row : kRows) {
    ASSERT_NE(Find(row), nullptr) << row;
    descriptorFiles[row] = Find(row)->DescriptorCache().cacheFile;
    ASSERT_FALSE(descriptorFiles[row].empty());
  }
  // Time and size are copied from the real record, so the forged files match the binary on disk in
  // everything but what each test changes.
  const std::string time = std::to_string(packageRecord.modifiedTime);
  const std::string size = std::to_string(packageRecord.size);
  const std::string current = "<HostCacheVersion>" + std::to_string(OFX::kOFXHostCacheVersion) + "</HostCacheVersion>";
  const auto WritePackage = [&](int count, const std::string& version) {
    WriteFile(packageRecord.cacheFile, "<OFX_Package Version=\"1\"><Path>" + bundlePath +
                                           "</Path><ModifiedTime>" + time + "</ModifiedTime><CompatiblePluginCount>" +
                                           std::to_string(count) + "</CompatiblePluginCount><Size>" + size +
                                           "</Size>" + version + "</OFX_Package>");
  };
  const auto WriteDescriptors = [&](const std::string& version) {
    // Every plug-in record declares no transitions, composition effects or timeline effects, so
    // each plug-in supports nothing.
    for (const auto& [row, file] : descriptorFiles) {
      WriteFile(file,
                "<OFX_Plugin Version=\"2\"><MajorVersion>1</MajorVersion><MinorVersion>0</MinorVersion><ModifiedTime>" +
                    time +
                    "</ModifiedTime><SupportsTransitions>0</SupportsTransitions><SupportsCompositionEffects>0</"
                    "SupportsCompositionEffects><SupportsTimelineEffects>0</SupportsTimelineEffects><CategoryPath>"
                    "</CategoryPath><DisplayName></DisplayName><Keywords></Keywords><Size>" +
                    size + "</Size>" + version + "</OFX_Plugin>");
    }
  };
  manager.reset();

  // Written by this host: trusted. No compatible plug-in: the binary stays
  // closed; plug-ins supporting nothing: disabled without an action.
  WritePackage(0, current);
  WriteDescriptors(current);
  // The log is cleared so the "not described" check below sees only calls from the starts that
  // follow.
  log->Clear();
  Start();
  EXPECT_EQ(Registered("contexts"), nullptr);
  EXPECT_TRUE(manager->OFXPackages().at(0)->Plugins().empty());
  // The package now claims all nine plug-ins are compatible, but the trusted descriptor records
  // still disable them without describing them.
  WritePackage(static_cast<int>(std::size(kRows)), current);
  Start();
  EXPECT_EQ(Registered("contexts"), nullptr);
  EXPECT_EQ(log->Values().count("contexts.contexts.0"), 0u) << "not described";

  // The same records without a host cache version, as the older host wrote
  // them: described again, and registered.
  WriteDescriptors("");
  Start();
  EXPECT_NE(Registered("contexts"), nullptr);
  EXPECT_FALSE(Find("contexts")->IsDescribedFromCache());
  // The contexts row was described afresh this time, so the fixture logged its call again.
  EXPECT_EQ(log->Values().at("contexts.contexts.1"), "0");
  manager.reset();

  // And with the package recorded as having none.
  WritePackage(0, "");
  // A version one below the current one is treated like a missing version, and so is the package's
  // claim of none.
  WriteDescriptors("<HostCacheVersion>" + std::to_string(OFX::kOFXHostCacheVersion - 1) + "</HostCacheVersion>");
  log->Clear();
  Start();
  // Every row registers except the failing one.
  for (const char* row : kRows) EXPECT_EQ(Registered(row) != nullptr, std::string(row) != "failing") << row;
  // What this start learnt is recorded for the next.
  std::ifstream in(descriptorFiles["contexts"]);
  std::stringstream text;
  text << in.rdbuf();
  OFX::DescriptorCacheContents contents;
  ASSERT_TRUE(OFX::ParseDescriptorCache(text.str(), contents));
  EXPECT_EQ(contents.hostCacheVersion, OFX::kOFXHostCacheVersion);
  // The rewritten record carries the current version and a capability the forged record had set to
  // 0.
  EXPECT_TRUE(contents.supportsTimelineEffects);
}

TEST_F(DescribeCompatibility, AFailedDescriptionIsReportedOnceWhenVerbose) {
  // Standard output is captured because the verbose report is printed there.
  testing::internal::CaptureStdout();
  Start(true);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::vector<std::string> failures;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);)
    if (line.find("failed") != std::string::npos) failures.push_back(line);
  // Only the failing plug-in's description produces a line containing "failed", and it appears
  // once.
  ASSERT_EQ(failures.size(), 1u) << printed;
  EXPECT_EQ(failures[0],
            "net.pendrel.test.describe.failing: OfxImageEffectActionDescribeInContext failed in "
            "OfxImageEffectContextFilter, status 1");
  EXPECT_EQ(Registered("failing"), nullptr);

  // Quiet unless asked, also when described afresh.
  manager.reset();
  // Removing the data directory deletes the cache files, so this quiet start describes every
  // plug-in afresh.
  std::filesystem::remove_all(dir.Path() + "/data");
  testing::internal::CaptureStdout();
  Start(false);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("failed"), std::string::npos);
}

}  // namespace
}  // namespace kavo::pendrel
