#pragma once
// The "recorder" test bundle loaded by a real plug-in manager over a small
// project, for tests of the actions an instance sends: a 1920 x 1080, 25 fps
// composition with an asset layer "Own" (frames 20 to 120), a second asset
// layer and a grade layer; an editor sequence (1280 x 720, 30 fps, 300
// frames). Effects are placed on "Own"; the recorder answers from the
// script the test hands it and logs what it was sent.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/manager/PluginManager.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/PluginIdentity.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/TestBundles.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel::ofxtest {

constexpr const char* kRecorderFilter = "net.pendrel.test.recorder";
constexpr const char* kRecorderTemporal = "net.pendrel.test.recorder.temporal";
constexpr const char* kRecorderGeneral = "net.pendrel.test.recorder.general";
constexpr const char* kRecorderTransition = "net.pendrel.test.recorder.transition";
constexpr const char* kRecorderStabilizer = "com.NewBlue.ESStabilizer";

class RecorderHost {
 public:
  RecorderHost() {
    setenv("PENDREL_PROGRAM_DATA", (dir.Path() + "/data").c_str(), 1);
    setenv("OFX_PLUGIN_PATH", "", 1);
    const std::string plugins = dir.Path() + "/plugins";
    binary = BinaryOf(CopyBundle("recorder", plugins, "recorder"));
    manager = PluginManager::Create(nullptr, platform::Utf8ToWide(plugins), L"", L"Host", 2000, &callbacks,
                                    PluginManager::LoadOFX, PluginManager::LogErrors, false, false, nullptr);
    manager->WaitOnPluginLoad();
    log = std::make_unique<FixtureLog>(binary);
    script = std::make_unique<BundleLibrary>(binary);
    script->Symbol<void (*)()>("RecorderReset")();

    footage = builder.Media(L"Footage", 1920, 1080, 25.0, 250);
    main = builder.Composition(L"Main", 1920, 1080, 25.0, 200);
    own = builder.Add(main, project::AssetLayer::Create(L"Own", footage, 20, 120));
    later = builder.Add(main, project::AssetLayer::Create(L"Later", footage, 30, 80));
    grade = builder.Add(main, project::GradeLayer::Create(L"Grade", 0, 200, 1920, 1080));
    sequence = builder.Sequence(1280, 720, 30.0, 300);
    manager->SetCurrentUIProject(builder.Get());
  }

  ~RecorderHost() {
    // Instances go before the manager and its plug-ins.
    effect.reset();
    manager.reset();
    unsetenv("PENDREL_PROGRAM_DATA");
    unsetenv("OFX_PLUGIN_PATH");
  }

  std::shared_ptr<project::AbstractPlugin> Wrapper(const std::string& identifier, bool transition = false) {
    return manager->PluginByID(OFX::PluginZyID(identifier, 1, transition));
  }

  // An effect of `identifier` on the layer "Own", set up and given its
  // parent (context chosen, created, clip preferences, main input).
  std::shared_ptr<project::EffectInstance> Place(const std::string& identifier, bool setParent = true) {
    wrapper = Wrapper(identifier);
    if (!wrapper) return nullptr;
    effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                       project::NewObjectID(), wrapper, manager.get(), own->ID(),
                                                       main->ID());
    effect->SetInComposition(true);
    effect->SetEditLink(&link);
    wrapper->SetupInstance(effect.get());
    if (setParent) wrapper->NotifySetParent(effect.get());
    return effect;
  }

  std::shared_ptr<OFX::PluginContextInstance> Instance() const {
    return effect ? std::dynamic_pointer_cast<OFX::PluginContextInstance>(effect->PluginData()) : nullptr;
  }

  // Picks `layer` (null: none) for the clip with a source picker `key`.
  void Pick(const std::string& key, const zytl::ZyID& layer) { effect->Properties()->SetStaticValue(key, layer); }

  void Answer(const char* action, int status) const {
    script->Symbol<void (*)(const char*, int)>("RecorderAnswer")(action, status);
  }
  void Set(const char* action, const char* text) const {
    script->Symbol<void (*)(const char*, const char*)>("RecorderSet")(action, text);
  }
  void Progress(const char* action, int mode) const {
    script->Symbol<void (*)(const char*, int)>("RecorderProgress")(action, mode);
  }

  // How often the plug-in was sent `action`.
  int Count(const std::string& action) const {
    const std::string text = log->Text(), line = "action=" + action + "\n";
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
      if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
  }
  // The last value logged under `key`; "-" when none was.
  std::string Value(const std::string& key) const {
    const auto values = log->Values();
    const auto found = values.find(key);
    return found != values.end() ? found->second : "-";
  }
  // Position of the first "action=NAME" line, npos when none.
  std::size_t Position(const std::string& action) const { return log->Text().find("action=" + action + "\n"); }

  ::pendrel::test::TempDir dir;
  std::string binary;
  project::SimpleCallbacks callbacks;
  project::EditLink link{true};
  std::shared_ptr<PluginManager> manager;
  std::unique_ptr<FixtureLog> log;
  std::unique_ptr<BundleLibrary> script;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::MediaAsset> footage;
  std::shared_ptr<project::CompositionAsset> main;
  std::shared_ptr<project::AssetLayer> own, later;
  std::shared_ptr<project::GradeLayer> grade;
  std::shared_ptr<project::EditorSequence> sequence;
  std::shared_ptr<project::AbstractPlugin> wrapper;
  std::shared_ptr<project::EffectInstance> effect;
};

}  // namespace kavo::pendrel::ofxtest
