// A plug-in's presets over temporary preset folders: the list its preset
// control shows, applying a preset to an instance of another picture size,
// and saving and deleting with the dialogs answered from a script.
#include <GL/glew.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialogs/ScriptedDialogs.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/presets/PresetFile.h"
#include "engine/presets/PresetList.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/KeyFrame.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/xml/XmlException.h"
#include "tests/engine/support/HostRun.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/support/TempDir.h"

namespace kavo::pendrel {
namespace {

namespace fs = std::filesystem;
using enginetest::Probe;
using enginetest::ReadFile;
using platform::Utf8ToWide;
using platform::WideToUtf8;
using project::Point2D;
using project::PropertyValue;

// The reverse domain name the fixture's plug-in reports by default. It also names the plug-in's
// preset subfolder and is the owner written into own preset files.
constexpr char kRdn[] = "org.pendrel.tests.TestPlugin";

// Builds a Point2D from two coordinates, so test values can be written inline.
Point2D P(float x, float y) {
  Point2D p;
  p.x = x;
  p.y = y;
  return p;
}

// Sets an environment variable for the scope of one test.
class ScopedEnv {
 public:
  // Remembers the variable's previous value, if any, before overwriting it. A null `value` removes
  // the variable for the scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Restores the remembered value, or removes the variable if it was unset before.
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  // Empty when the variable did not exist before this scope.
  std::optional<std::string> old_;
};

// The test plug-in with a point, a scale-based and a plain float, a text
// and a layer picker, loaded by a manager whose presets path is a fresh
// folder (given without a trailing "/").
class PluginPresets : public ::testing::Test {
 protected:
  // Presets go to a "presets" folder inside the temporary directory. Scripted dialogs are
  // installed for the test, and the ones in place before are kept to restore later.
  void SetUp() override {
    presets_ = dir_.Path() + "/presets";
    dialogs_ = std::make_shared<ScriptedDialogs>();
    previous_ = SetDialogs(dialogs_);
  }
  // Instance, file and manager are released in that order, before the earlier dialogs are put
  // back.
  void TearDown() override {
    instance_.reset();
    file_.reset();
    manager_.reset();
    SetDialogs(previous_);
  }

  // `rdn_` is set before loading because Info reads it when the plug-in reports its info.
  void Load(int edition = 2000, const std::string& rdn = kRdn) {
    rdn_ = rdn;
    // The plug-in path does not exist, and the presets path has no trailing "/".
    manager_ = PluginManager::Create(nullptr, L"/nonexistent", Utf8ToWide(presets_), L"Test Host", edition,
                                     &callbacks_, 0, PluginManager::LogAll, false, false, nullptr);
    manager_->WaitOnPluginLoad();
    // The hooks must be installed before the load, so the reported name and the queried controls
    // come from this fixture.
    probe_.SetHooks(&Info, &Notify, this);
    file_ = probe_.Load(manager_.get());
    // Edition 1500 puts its own domain in front of the name.
    rdn_ = file_->ReverseDomainName();
    ASSERT_NE(file_->Properties(), nullptr);
    // The default instance sits on a null timeline.
    instance_ = NewInstance(zytl::ZyID());
  }

  // Each instance gets its own copy of the file's properties, so edits on one instance never reach
  // the file's set.
  std::shared_ptr<project::EffectInstance> NewInstance(const zytl::ZyID& timeline) {
    return std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                     project::NewObjectID(), nullptr, manager_.get(),
                                                     project::NewObjectID(), timeline, file_->Properties()->Copy());
  }

  // Clears the whole buffer, then copies at most one byte less than the buffer size. The name is
  // therefore always terminated, and a longer name is cut short.
  static void Info(void* user, KavoHost*, tagKavoAPI*, tagKavoPluginInfo* info) {
    const std::string& rdn = static_cast<PluginPresets*>(user)->rdn_;
    std::memset(info->reverseDomainName, 0, KAVO_RDN_BUFFER_BYTES);
    std::strncpy(info->reverseDomainName, rdn.c_str(), KAVO_RDN_BUFFER_BYTES - 1);
  }

  // On the property query, creates the five controls: a point defaulting to (100, 50), a size
  // slider from 0 to 10000 defaulting to 10, an amount slider from 0 to 100 defaulting to 50, a
  // text field for a file path, and a layer picker. Every other message keeps the plug-in's
  // answer.
  static int Notify(void*, KavoHost* h, tagKavoAPI* api, int message, int result) {
    if (message == KAVO_MSG_QUERY_PROPERTIES) {
      api->CreatePoint(h, u"Position", "pos", KAVO_CONTROL_ANIMATABLE, 100.f, 50.f);
      api->CreateFloatSlider(h, u"Size", u"px", "size", KAVO_CONTROL_ANIMATABLE, 0.f, 10000.f, 10.f, 1);
      api->CreateFloatSlider(h, u"Amount", u"%", "amount", KAVO_CONTROL_ANIMATABLE, 0.f, 100.f, 50.f, 1);
      api->CreateSingleLineEditor(h, u"LUT", "lutFilePath", 0, u"");
      api->CreateLayerPicker(h, u"Layer", "layer", 0x10);
    }
    return result;
  }

  // The plug-in's preset folder: the presets path, then the reverse domain name.
  std::string Folder() const { return presets_ + "/" + rdn_; }
  // Creates the folder first, then writes the file there and returns its full path.
  std::string WritePreset(const std::string& fileName, const std::string& text) const {
    fs::create_directories(Folder());
    return dir_.Write("presets/" + rdn_ + "/" + fileName, text);
  }
  // A preset file as another application version might have written it.
  static std::string PresetXml(const std::string& owner, const std::string& nameElements,
                               const std::string& rootAttributes = "") {
    // Puts `rootAttributes` inside the root tag, for example ` isAnimated="1"`. The owner goes in
    // the Plugin element, and the property set is left empty.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PluginPreset Version=\"1\"" + rootAttributes +
           ">\r\n<Plugin>" + owner + "</Plugin>" + nameElements +
           "<PropertyManager Version=\"7\"/></PluginPreset>\r\n";
  }
  // A preset owned by the currently reported name.
  std::string Named(const std::string& name, const std::string& attributes = "") const {
    return PresetXml(rdn_, "<Name>" + name + "</Name>", attributes);
  }

  // Reads a list from the file's global properties and splits it. For example, "Preset|Outside"
  // becomes "Preset" and "Outside", and the file list lines up with the names by index.
  std::vector<std::string> List(const char* name) const {
    std::vector<std::string> out;
    for (const std::wstring& entry : SplitPresetList(
             project::ValueAtTimeAs<std::wstring>(*file_->GlobalPluginProperties(), name, 0)))
      out.push_back(WideToUtf8(entry));
    return out;
  }
  std::vector<std::string> Names() const { return List("pluginPreset"); }
  std::vector<std::string> Files() const { return List("pluginPresetFilePaths"); }

  // Sets the selected index directly, without notifying the file.
  void Select(project::EffectInstance& instance, int index) {
    instance.Properties()->SetStaticValue("pluginPreset", PropertyValue(index));
  }
  // Notifies the file of a change to `name` with the given reason at the given time.
  void Change(project::EffectInstance& instance, const char* name, project::ChangeReason reason, int time = 0) {
    file_->NotifyPropertyChanged(&instance, name, reason, RenderContext2D, nullptr, time, 0, false, nullptr,
                                 PluginFile::LayerChain());
  }
  int Selection(const project::EffectInstance& instance) const {
    return project::ValueAtTimeAs<int>(*instance.Properties(), "pluginPreset", 0);
  }

  ::pendrel::test::TempDir dir_;
  std::string presets_;
  // Read by Info during Load. After Load it holds the name the loaded file reports.
  std::string rdn_ = kRdn;
  project::SimpleCallbacks callbacks_;
  std::shared_ptr<ScriptedDialogs> dialogs_;
  std::shared_ptr<Dialogs> previous_;
  Probe probe_{"testplugin"};
  std::shared_ptr<PluginManager> manager_;
  std::shared_ptr<PluginFile> file_;
  std::shared_ptr<project::EffectInstance> instance_;
};

TEST_F(PluginPresets, TheControlHoldsTheListsAndTheSelection) {
  Load();
  // Without files, the names list holds only the "Preset" placeholder and the file list is empty.
  EXPECT_EQ(Names(), std::vector<std::string>{"Preset"});
  EXPECT_EQ(Files(), std::vector<std::string>{});
  const auto& properties = *file_->Properties();
  ASSERT_TRUE(properties.HasProperty("pluginPreset"));
  EXPECT_EQ(project::DefaultValueAs<int>(properties, "pluginPreset"), 0);
  EXPECT_EQ(properties.PropertyType("pluginPreset"), project::PropertyManager::NotAnimatable);
  // The preset index is a static integer with default 0 on the instance. The file paths list is
  // kept only among the global properties.
  EXPECT_FALSE(properties.HasProperty("pluginPresetFilePaths"));
  std::shared_ptr<project::PluginUIPreset> node;
  // Takes the first preset node among the UI's children.
  for (const auto& child : file_->UI()->Children())
    if (!node) node = std::dynamic_pointer_cast<project::PluginUIPreset>(child);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Name(), "pluginPreset");
  EXPECT_EQ(node->Flags(), 0x40);
  EXPECT_EQ(node->SavePropertyName(), "pluginPresetSave");
  EXPECT_EQ(node->DeletePropertyName(), "pluginPresetDelete");
  // The preset node is the first child, ahead of the plug-in's own controls.
  EXPECT_EQ(file_->UI()->Children().front(), node) << "the engine's controls come first";
}

TEST_F(PluginPresets, ListingSortsNumbersDecodesAndSkipsWhatIsNotOwn) {
  Load();
  using FileList = std::vector<std::pair<std::string, std::string>>;
  using Entries = std::vector<std::pair<std::string, std::string>>;  // name, file
  // Each row writes its files into an empty folder and expects names with their files in listed
  // order. `errorReported` tells whether the load error line must appear.
  const struct {
    const char* what;
    FileList files;
    Entries expected;
    bool errorReported;
    bool equalNamesInFolderOrder = false;  // the folder's order is the file system's
  } cases[] = {
      {"natural order",
       {{"a.kvpp", Named("Glow 2")}, {"b.kvpp", Named("Glow 10")}, {"c.kvpp", Named("glow 1")}},
       {{"glow 1", "c.kvpp"}, {"Glow 2", "a.kvpp"}, {"Glow 10", "b.kvpp"}},
       false},
      {"fractions as text",
       {{"5.kvpp", Named("Take 1.5")}, {"10.kvpp", Named("Take 1.10")}},
       {{"Take 1.10", "10.kvpp"}, {"Take 1.5", "5.kvpp"}},
       false},
      {"equal names numbered, also at the end",
       {{"s1.kvpp", Named("Soft")}, {"a.kvpp", Named("Alpha")}, {"s2.kvpp", Named("Soft")}, {"s3.kvpp", Named("Soft")}},
       {{"Alpha", "a.kvpp"}, {"Soft (1)", "s1.kvpp"}, {"Soft (2)", "s2.kvpp"}, {"Soft (3)", "s3.kvpp"}},
       false,
       true},
      {"encoded names and bars",
       {{"a%2Fb.kvpp", Named("a%2Fb")}, {"p.kvpp", Named("p|q")}, {"r.kvpp", Named("r%7Cs")}},
       {{"a/b", "a%2Fb.kvpp"}, {"p/q", "p.kvpp"}, {"r/s", "r.kvpp"}},
       false},
      {"animated",
       {{"m.kvpp", Named("Move", " isAnimated=\"1\"")}, {"n.kvpp", Named("Still", " isAnimated=\"0\"")}},
       {{"Move (Animated)", "m.kvpp"}, {"Still", "n.kvpp"}},
       false},
      {"extensions without case; other files, folders and editions not",
       {{"UP.KVPP", Named("Up")}, {"o.mdppp", Named("Other edition")}, {"n.txt", Named("Text")},
        {"d.kvpp/x", "folder"}},
       {{"Up", "UP.KVPP"}},
       false},
      {"foreign, broken and empty files",
       {{"f.kvpp", PresetXml("org.pendrel.tests.Other", "<Name>Theirs</Name>")},
        {"b.kvpp", "<PluginPreset><Name>half"},
        {"e.kvpp", ""},
        {"np.kvpp", "<PluginPreset><Plugin>org.pendrel.tests.TestPlugin</Plugin><Name>No values</Name></PluginPreset>"},
        {"ok.kvpp", Named("Mine")}},
       {{"Mine", "ok.kvpp"}},
       true},
  };
  // The folder is emptied before each row, so rows cannot see each other's files.
  for (const auto& c : cases) {
    fs::remove_all(Folder());
    for (const auto& f : c.files) WritePreset(f.first, f.second);
    // Standard output is captured to look for the load error line.
    testing::internal::CaptureStdout();
    file_->UpdatePresetList();
    const std::string out = testing::internal::GetCapturedStdout();
    // The expected lists start with the placeholder name and an empty file entry, matching what
    // the listing always puts first.
    std::vector<std::string> names{"Preset"}, files{""};
    for (const auto& e : c.expected) {
      names.push_back(e.first);
      files.push_back(e.second);
    }
    EXPECT_EQ(Names(), names) << c.what;
    std::vector<std::string> listedFiles = Files();
    // Equal names are numbered in folder order, which the file system decides, so only the set of
    // files is compared.
    if (c.equalNamesInFolderOrder) {
      std::sort(listedFiles.begin(), listedFiles.end());
      std::sort(files.begin(), files.end());
    }
    EXPECT_EQ(listedFiles, files) << c.what;
    // In the natural-order row, numbers compare by value and case is ignored, so "glow 1", "Glow
    // 2", "Glow 10". In the fractions row, digits after a point compare as text, so "1.10" comes
    // before "1.5". In the broken-files row, only the well-formed, own file is listed, and the
    // error line appears.
    EXPECT_EQ(out.find("Error loading preset file: \n") != std::string::npos, c.errorReported) << c.what << out;
  }
}

TEST_F(PluginPresets, TheLastOwnPresetGoneEmptiesTheListBesideForeignFiles) {
  Load();
  const std::string mine = WritePreset("mine.kvpp", Named("Mine"));
  WritePreset("theirs.kvpp", PresetXml("org.pendrel.tests.Other", "<Name>Theirs</Name>"));
  file_->UpdatePresetList();
  // An own preset is listed, while the foreign file beside it is not.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", "Mine"}));
  fs::remove(mine);
  file_->UpdatePresetList();
  // Once the own preset is gone, the list falls back to the placeholder alone, even though a
  // foreign file remains.
  EXPECT_EQ(Names(), std::vector<std::string>{"Preset"});
  EXPECT_EQ(Files(), std::vector<std::string>{});
  fs::remove_all(Folder());
  // A missing folder gives the same placeholder-only list, with no error.
  file_->UpdatePresetList();
  EXPECT_EQ(Names(), std::vector<std::string>{"Preset"});
}

TEST_F(PluginPresets, TheLocaleChoosesTheLocalisedName) {
  Load();
  WritePreset("soft.kvpp", PresetXml(kRdn, "<Name>Soft</Name><Name:de-DE>Weich</Name:de-DE>"
                                           "<Name:fr-FR>Doux</Name:fr-FR><Name-fr-CA>Mou</Name-fr-CA>"));
  const struct {
    const char* locale;
    const char* name;
  } cases[] = {{"de_DE.UTF-8", "Weich"}, {"fr_CA.UTF-8", "Mou"}, {"fr_BE.UTF-8", "Mou"}, {"C", "Soft"}};
  for (const auto& c : cases) {
    ScopedEnv env("LC_ALL", c.locale);
    // The list is rebuilt for each locale, so each row reads under its own LC_ALL.
    file_->UpdatePresetList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", c.name})) << c.locale;
  }
}

TEST_F(PluginPresets, Edition1500ListsAndSavesItsOwnExtension) {
  Load(1500);
  WritePreset("a.kvpp", Named("Other edition"));
  WritePreset("b.mdppp", Named("Mine"));
  // The owner is the plain default name, not the domain-prefixed name edition 1500 reports, so
  // this file is not listed.
  WritePreset("c.mdppp", PresetXml(kRdn, "<Name>Before the edition's domain</Name>"));
  file_->UpdatePresetList();
  // Only the edition's own extension, written with its own reported name, is listed.
  EXPECT_EQ(Files(), (std::vector<std::string>{"", "b.mdppp"}));
  dialogs_->AddText("New");
  // The return value is the new preset's index: placeholder, "b", then "New" gives 2.
  EXPECT_EQ(file_->SavePreset(instance_.get()), 2);
  EXPECT_EQ(Files(), (std::vector<std::string>{"", "b.mdppp", "New.mdppp"}));
  EXPECT_TRUE(fs::exists(Folder() + "/New.mdppp"));
  EXPECT_FALSE(fs::exists(Folder() + "/New.kvpp"));
}

TEST_F(PluginPresets, ALutEffectOffersCubeFilesButNeverDeletesThem) {
  Load(2000, "org.pendrel.tests.Grade.LUT");
  const std::string cube = WritePreset("look.cube", "LUT_3D_SIZE 2\n0 0 0\n");
  WritePreset("look.kvpp", Named("Keep"));
  file_->UpdatePresetList();
  // The .cube file is listed by its stem after the presets.
  EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", "Keep", "look"}));
  Select(*instance_, 2);
  Change(*instance_, "pluginPreset", 0);
  // Applying the cube entry writes its full path into the path control.
  EXPECT_EQ(project::ValueAtTimeAs<std::wstring>(*instance_->Properties(), "lutFilePath", 0), Utf8ToWide(cube));

  dialogs_->AddYesNo(true);
  // Deleting a cube entry is refused with one error and never asks. The queued Yes stays unused.
  EXPECT_FALSE(file_->DeletePreset(instance_.get()));
  EXPECT_TRUE(fs::exists(cube));
  EXPECT_EQ(dialogs_->Errors().size(), 1u);
  EXPECT_EQ(dialogs_->PendingAnswers(), 1u) << "no question before the refusal";
}

TEST_F(PluginPresets, ApplyingRescalesToThePictureAndMovesKeysToTheTime) {
  Load();
  // "size" scales by the picture height when a preset is applied.
  file_->RegisterScaleBasedProperty("size");
  // A composition of 960 x 540 carries the instance.
  auto project = std::make_shared<project::Project>();
  // The instance's picture is 960 x 540, half of the 1920 x 1080 the preset was saved at.
  auto composition = project::CompositionAsset::Create(L"Half", project::AudioVideoSettings(960, 540, 25, 250));
  project->Assets().Add(composition);
  manager_->SetCurrentUIProject(project);
  auto instance = NewInstance(composition->ID());
  auto& own = *instance->Properties();
  // Own keys at 0, 3000 and 6000, so the effect of applying from time 2000 can be seen on both
  // sides.
  own.KeyFrames("pos")->Set(0, P(1, 1));
  own.KeyFrames("pos")->Set(3000, P(3, 3));
  own.KeyFrames("pos")->Set(6000, P(6, 6));
  const zytl::ZyID picked = project::NewObjectID();
  own.SetStaticValue("layer", PropertyValue(picked));

  // Saved at 1920 x 1080.
  auto values = file_->Properties()->Copy();
  values->KeyFrames("pos")->Set(0, P(400, 200));
  values->KeyFrames("pos")->Set(1000, P(800, 400));
  values->SetStaticValue("size", PropertyValue(100.0f));
  values->SetStaticValue("amount", PropertyValue(80.0f));
  values->SetStaticValue("layer", PropertyValue(project::NewObjectID()));
  // The preset holds "pos" keys at 0 and 1000, size 100, amount 80 and another layer.
  WritePreset("half.kvpp", PresetText(kRdn, "Half", 1920, 1080, *values, true));
  // A size of nothing reads as the default.
  values->KeyFrames("pos")->Clear();
  values->SetStaticValue("pos", PropertyValue(P(40, 20)));
  // The second preset has a 0 x 0 size and a still position of (40, 20).
  WritePreset("zero.kvpp", PresetText(kRdn, "Zero", 0, 0, *values, false));
  file_->UpdatePresetList();
  ASSERT_EQ(Names(), (std::vector<std::string>{"Preset", "Half (Animated)", "Zero"}));

  // Another reason than the user's own choice applies nothing.
  Select(*instance, 1);
  // Reason 1 applies nothing: all three own keys stay.
  Change(*instance, "pluginPreset", 1, 2000);
  EXPECT_EQ(own.KeyFrames("pos")->Count(), 3);

  const size_t before = callbacks_.Calls().size();
  // Applied with reason 0 at 2000: the preset keys 0 and 1000 move to 2000 and 3000, and the own
  // keys from 2000 on are replaced. Points halve, so (400, 200) becomes (200, 100) and (800, 400)
  // becomes (400, 200).
  Change(*instance, "pluginPreset", 0, 2000);
  EXPECT_EQ(own.KeyFrames("pos")->Locations(), (std::vector<int>{0, 2000, 3000}));
  EXPECT_EQ(boost::get<Point2D>(own.KeyFrames("pos")->Get(0)->Value()), P(1, 1)) << "keys before the time stay";
  EXPECT_EQ(boost::get<Point2D>(own.KeyFrames("pos")->Get(2000)->Value()), P(200, 100));
  EXPECT_EQ(boost::get<Point2D>(own.KeyFrames("pos")->Get(3000)->Value()), P(400, 200));
  // A size of 100 times 540 / 1080 gives 50. The plain amount keeps its 80.
  EXPECT_EQ(project::StaticValueAs<float>(own, "size"), 50.0f) << "scale-based: by the height";
  EXPECT_EQ(project::StaticValueAs<float>(own, "amount"), 80.0f);
  EXPECT_EQ(project::StaticValueAs<zytl::ZyID>(own, "layer"), picked) << "layers are not the preset's";
  EXPECT_EQ(Selection(*instance), 1);
  const std::vector<std::string> calls = callbacks_.Calls();
  std::vector<std::string> transactions;
  for (size_t i = before; i < calls.size(); ++i)
    if (calls[i].find("Transaction") != std::string::npos) transactions.push_back(calls[i]);
  // The whole application is one transaction, named after the listed preset name and closed last.
  EXPECT_EQ(transactions, (std::vector<std::string>{"BeginTransaction(Set Preset: Half (Animated))", "EndTransaction()"}));
  EXPECT_EQ(calls.back(), "EndTransaction()");

  Select(*instance, 2);
  // The 0 x 0 preset, applied at time 0, scales (40, 20) to (20, 10), the same halving as the
  // other preset.
  Change(*instance, "pluginPreset", 0, 0);
  // A still value on an animated property is written as a key at the time.
  EXPECT_EQ(boost::get<Point2D>(own.ValueAtTime("pos", false, 0)), P(20, 10));
  // That value replaced the key at 0, so the key times are unchanged.
  EXPECT_EQ(own.KeyFrames("pos")->Locations(), (std::vector<int>{0, 2000, 3000}));
}

// A number in a preset file that is not finite is refused as text that is
// no number is: applying the preset raises the reader's error and writes
// nothing into the instance.
TEST_F(PluginPresets, NonFiniteNumbersOfAPresetNeverReachTheInstance) {
  Load();
  auto values = file_->Properties()->Copy();
  values->SetStaticValue("amount", PropertyValue(77.0f));
  const std::string good = PresetText(kRdn, "Odd", 1920, 1080, *values, false);
  // "<f>77</f>" is 9 characters long, so `at + 9` resumes just past it when splicing in another
  // number.
  const size_t at = good.find("<f>77</f>");
  ASSERT_NE(at, std::string::npos) << good;
  auto& own = *instance_->Properties();
  // "1e39" is finite as text but beyond the float range.
  for (const char* number : {"nan", "inf", "-inf", "1e39"}) {
    SCOPED_TRACE(number);
    // Listing reads names only: the file is offered.
    WritePreset("odd.kvpp", good.substr(0, at) + "<f>" + number + "</f>" + good.substr(at + 9));
    file_->UpdatePresetList();
    ASSERT_EQ(Names(), (std::vector<std::string>{"Preset", "Odd"}));
    // Resets the amount each round, so an application that leaked would show as a value other than
    // 25.
    own.SetStaticValue("amount", PropertyValue(25.0f));
    Select(*instance_, 1);
    EXPECT_THROW(Change(*instance_, "pluginPreset", 0), project::XmlParseException);
    EXPECT_EQ(project::StaticValueAs<float>(own, "amount"), 25.0f);
    // No keys were written for the amount either.
    EXPECT_FALSE(own.KeyFrames("amount") && !own.KeyFrames("amount")->IsEmpty());
  }
  // The same file with a finite number applies.
  WritePreset("odd.kvpp", good);
  // After the file is restored, the same selection applies normally.
  Change(*instance_, "pluginPreset", 0);
  EXPECT_EQ(project::StaticValueAs<float>(own, "amount"), 77.0f);
}

// Dialogs that note whether a GL context was current while they ran.
class ContextNotingDialogs : public ScriptedDialogs {
 public:
  // Records which GL context is current while the name is being asked, then answers from the
  // script.
  std::optional<std::string> GetText(const std::string& title, const std::string& label) override {
    contextDuringDialog = platform::CurrentGLContextHandle();
    return ScriptedDialogs::GetText(title, label);
  }
  // Starts as a non-null value, so a recorded null shows the dialog ran with no context current.
  platform::EglContextHandle contextDuringDialog = reinterpret_cast<platform::EglContextHandle>(1);
};

TEST_F(PluginPresets, SavingFollowsTheAnswersAndReleasesTheContext) {
  auto noting = std::make_shared<ContextNotingDialogs>();
  // Replaces SetUp's dialogs. SetUp's earlier dialogs stay remembered for TearDown.
  dialogs_ = noting;
  SetDialogs(dialogs_);
  Load();
  const platform::EglContextHandle before = platform::CurrentGLContextHandle();

  // Cancelled or empty: nothing at all.
  dialogs_->AddText(std::nullopt);
  // A cancelled name returns -1. The context is released during the dialog and is current again
  // afterwards.
  EXPECT_EQ(file_->SavePreset(instance_.get()), -1);
  EXPECT_EQ(noting->contextDuringDialog, nullptr);
  EXPECT_EQ(platform::CurrentGLContextHandle(), before);
  dialogs_->AddText("");
  // An empty name also returns -1 and does not create the folder.
  EXPECT_EQ(file_->SavePreset(instance_.get()), -1);
  EXPECT_FALSE(fs::exists(Folder()));

  instance_->Properties()->SetStaticValue("amount", PropertyValue(75.0f));
  instance_->Properties()->SetStaticValue("layer", PropertyValue(project::NewObjectID()));
  dialogs_->AddText("a/b");
  // A fixed umask makes the expected modes of 0755 and 0644 predictable.
  const mode_t umaskBefore = ::umask(022);
  EXPECT_EQ(file_->SavePreset(instance_.get()), 1);
  ::umask(umaskBefore);
  // The slash in the name is stored as "%2F", both in the file name and in the Name element.
  const std::string path = Folder() + "/a%2Fb.kvpp";
  ASSERT_TRUE(fs::exists(path));
  // Private to the user: no other local user may replace what reaches the
  // plug-in as parameter values.
  EXPECT_EQ(fs::status(Folder()).permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", "a/b"}));
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("isAnimated=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find("<Name>a%2Fb</Name>"), std::string::npos) << text;
  EXPECT_NE(text.find("Width=\"1920\""), std::string::npos) << text;
  const PresetContent saved = ReadPresetContent(text);
  EXPECT_EQ(project::StaticValueAs<float>(*saved.properties, "amount"), 75.0f);
  // The picked layer is not saved. The layer value in the file is null.
  EXPECT_TRUE(project::StaticValueAs<zytl::ZyID>(*saved.properties, "layer").IsNull()) << "no layer is saved";

  // Overwrite: No keeps the file, Yes replaces it.
  instance_->Properties()->SetStaticValue("amount", PropertyValue(10.0f));
  dialogs_->AddText("a/b");
  dialogs_->AddYesNo(false);
  // Answering No to overwriting returns -1 and leaves the file byte-for-byte unchanged.
  EXPECT_EQ(file_->SavePreset(instance_.get()), -1);
  EXPECT_EQ(ReadFile(path), text);
  dialogs_->AddText("a/b");
  dialogs_->AddYesNo(true);
  // Answering Yes rewrites the file with the new amount and returns the entry's index, 1.
  EXPECT_EQ(file_->SavePreset(instance_.get()), 1);
  EXPECT_EQ(project::StaticValueAs<float>(*ReadPresetContent(ReadFile(path)).properties, "amount"), 10.0f);
  EXPECT_EQ(dialogs_->Shown()[dialogs_->Shown().size() - 1], "question: Preset already exists.\nDo you want to override it?");

  // Animated: found by its file although it is listed with a mark.
  instance_->Properties()->KeyFrames("size")->Set(500, PropertyValue(3.0f));
  dialogs_->AddText("Moving");
  // A key on "size" makes the preset animated. It is listed with the mark at index 2.
  EXPECT_EQ(file_->SavePreset(instance_.get()), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", "a/b", "Moving (Animated)"}));

  // A file that cannot be written is said so, with the system's reason.
  dialogs_->AddText(std::string(300, 'x'));
  EXPECT_EQ(file_->SavePreset(instance_.get()), -1);
  EXPECT_EQ(dialogs_->Errors(), std::vector<std::string>{"Error: Unable to save preset!\nFile name too long"});
  // The failure uses up the name answer and asks nothing more.
  EXPECT_EQ(dialogs_->PendingAnswers(), 0u);
}

// A link planted at a preset's name, in the preset folder or the legacy
// one, is replaced by the preset; what it points to is never written.
TEST_F(PluginPresets, ALinkAtAPresetsNameIsReplacedNeverFollowed) {
  const std::string programData = dir_.Path() + "/programdata";
  ScopedEnv env("PENDREL_PROGRAM_DATA", programData.c_str());
  // The legacy preset folder exists before loading, so saves also write a copy there.
  const std::string legacyFolder = programData + "/Torvenix/Lorrix Express/PluginPresets/" + kRdn;
  fs::create_directories(legacyFolder);
  Load();
  fs::create_directories(Folder());
  // A file outside the preset folders that the links point at.
  const std::string victim = dir_.Write("home/.bashrc", "precious");
  const std::string main = Folder() + "/Evil.kvpp";
  const std::string legacy = legacyFolder + "/Evil.kvpp";
  fs::create_symlink(victim, main);
  fs::create_symlink(victim, legacy);
  // A preset kept private by its owner stays private when saved over.
  const std::string own = WritePreset("Own.kvpp", Named("Own"));
  ASSERT_EQ(::chmod(own.c_str(), 0600), 0);

  instance_->Properties()->SetStaticValue("amount", PropertyValue(25.0f));
  dialogs_->AddText("Evil");
  dialogs_->AddYesNo(true);
  // Yes answers the overwrite question the existing link causes.
  EXPECT_GT(file_->SavePreset(instance_.get()), 0);
  dialogs_->AddText("Own");
  dialogs_->AddYesNo(true);
  EXPECT_GT(file_->SavePreset(instance_.get()), 0);
  EXPECT_TRUE(dialogs_->Errors().empty());

  // The target is untouched, and both link paths are now regular files holding the saved amount.
  EXPECT_EQ(ReadFile(victim), "precious");
  for (const std::string& path : {main, legacy}) {
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    EXPECT_EQ(project::StaticValueAs<float>(*ReadPresetContent(ReadFile(path)).properties, "amount"), 25.0f) << path;
  }
  EXPECT_EQ(fs::status(own).permissions(), static_cast<fs::perms>(0600));
  EXPECT_EQ(project::StaticValueAs<float>(*ReadPresetContent(ReadFile(own)).properties, "amount"), 25.0f);
}

TEST_F(PluginPresets, SavingCopiesIntoTheLegacyFolderUnlessDeclined) {
  const std::string programData = dir_.Path() + "/programdata";
  ScopedEnv env("PENDREL_PROGRAM_DATA", programData.c_str());
  const std::string express = programData + "/Torvenix/Lorrix Express/PluginPresets";
  // Only this legacy root exists. The other one must not be created.
  fs::create_directories(express);
  Load();
  dialogs_->AddText("Fresh");
  EXPECT_EQ(file_->SavePreset(instance_.get()), 1);
  const std::string legacy = express + "/" + kRdn + "/Fresh.kvpp";
  // A save writes a copy into the existing legacy root.
  EXPECT_TRUE(fs::exists(legacy));
  EXPECT_FALSE(fs::exists(programData + "/Torvenix/Lorrix Pro")) << "a missing root stays missing";

  // A legacy copy of the name exists: No writes the main file only.
  const std::string old = ReadFile(legacy);
  // Only the main file is removed, so the next save finds the legacy copy alone.
  fs::remove(Folder() + "/Fresh.kvpp");
  instance_->Properties()->SetStaticValue("amount", PropertyValue(1.0f));
  dialogs_->AddText("Fresh");
  dialogs_->AddYesNo(false);
  // Declining the legacy question still writes the main file and returns 1.
  EXPECT_EQ(file_->SavePreset(instance_.get()), 1);
  EXPECT_EQ(dialogs_->Shown().back(), "question: Lorrix Preset already exists.\nDo you want to override it?");
  EXPECT_EQ(ReadFile(legacy), old);
  EXPECT_NE(ReadFile(Folder() + "/Fresh.kvpp"), old);
}

TEST_F(PluginPresets, DeletingFollowsTheAnswersAndLeavesTheSelection) {
  const std::string programData = dir_.Path() + "/programdata";
  ScopedEnv env("PENDREL_PROGRAM_DATA", programData.c_str());
  Load();
  WritePreset("gone.kvpp", Named("Gone"));
  WritePreset("kept.kvpp", Named("Kept"));
  // The sibling application's copies: one of this plug-in, one of another.
  const std::string legacy = programData + "/Torvenix/Lorrix Express/PluginPresets/" + kRdn;
  fs::create_directories(legacy);
  // A legacy copy owned by this plug-in, named like "Gone".
  const std::string ownCopy = dir_.Write("programdata/Torvenix/Lorrix Express/PluginPresets/" + std::string(kRdn) +
                                             "/gone.kvpp",
                                         Named("Gone"));
  // A legacy file named like "Kept" but owned by another plug-in.
  const std::string foreignCopy =
      dir_.Write("programdata/Torvenix/Lorrix Express/PluginPresets/" + std::string(kRdn) + "/kept.kvpp",
                 PresetXml("org.pendrel.tests.Other", "<Name>Kept</Name>"));
  file_->UpdatePresetList();
  ASSERT_EQ(Names(), (std::vector<std::string>{"Preset", "Gone", "Kept"}));

  // Nothing selected: no question.
  EXPECT_FALSE(file_->DeletePreset(instance_.get()));
  EXPECT_TRUE(dialogs_->Shown().empty());

  Select(*instance_, 1);
  dialogs_->AddYesNo(false);
  // A reason-0 change of the delete control asks for confirmation. No keeps the file and the
  // selection.
  Change(*instance_, "pluginPresetDelete", 0);
  EXPECT_TRUE(fs::exists(Folder() + "/gone.kvpp"));
  EXPECT_EQ(Selection(*instance_), 1);
  EXPECT_EQ(dialogs_->Shown().back(),
            "question: Are you sure you want to delete the 'Gone' preset?\nYou cannot undo this action.");

  dialogs_->AddYesNo(true);
  // Yes removes the main file and the own legacy copy, resets the selection to 0 and rebuilds the
  // list.
  Change(*instance_, "pluginPresetDelete", 0);
  EXPECT_FALSE(fs::exists(Folder() + "/gone.kvpp"));
  EXPECT_FALSE(fs::exists(ownCopy));
  EXPECT_EQ(Selection(*instance_), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Preset", "Kept"}));

  Select(*instance_, 1);
  dialogs_->AddYesNo(true);
  // Deleting through the direct call returns true and leaves the other plug-in's legacy file of
  // the same name.
  EXPECT_TRUE(file_->DeletePreset(instance_.get()));
  EXPECT_TRUE(fs::exists(foreignCopy)) << "another plug-in's file of the same name";
  EXPECT_EQ(Names(), std::vector<std::string>{"Preset"});

  // A selection beyond the list asks nothing.
  Select(*instance_, 5);
  const size_t shown = dialogs_->Shown().size();
  EXPECT_FALSE(file_->DeletePreset(instance_.get()));
  EXPECT_EQ(dialogs_->Shown().size(), shown);
}

TEST_F(PluginPresets, AReverseDomainNameLeadingOutOfTheFolderGetsNoPresets) {
  // Each name would lead out of the presets folder, or into a nested one, if joined as a path.
  for (const char* rdn : {"..", ".", "../escaped", "a/b"}) {
    SCOPED_TRACE(rdn);
    // The temporary directory is rebuilt empty for each name.
    fs::remove_all(dir_.Path());
    fs::create_directories(dir_.Path());
    // Files a careless join would find and touch.
    dir_.Write("escaped/x.kvpp", PresetXml(rdn, "<Name>Outside</Name>"));
    dir_.Write("presets/x.kvpp", PresetXml(rdn, "<Name>Outside</Name>"));
    dir_.Write("presets/a/b/x.kvpp", PresetXml(rdn, "<Name>Outside</Name>"));
    Load(2000, rdn);
    // No preset is listed from any of the planted files.
    EXPECT_EQ(Names(), std::vector<std::string>{"Preset"});

    dialogs_->AddText("Evil");
    EXPECT_EQ(file_->SavePreset(instance_.get()), -1);
    // Saving is refused before the name is asked: the text answer stays queued and an error is
    // shown.
    EXPECT_EQ(dialogs_->PendingAnswers(), 1u) << "no name is asked";
    EXPECT_FALSE(dialogs_->Errors().empty());

    // The lists are forced in directly, so deleting has an entry to try.
    file_->GlobalPluginProperties()->SetStaticValue("pluginPreset", PropertyValue(std::wstring(L"Preset|Outside")));
    file_->GlobalPluginProperties()->SetStaticValue("pluginPresetFilePaths", PropertyValue(std::wstring(L"|x.kvpp")));
    Select(*instance_, 1);
    dialogs_->AddYesNo(true);
    EXPECT_FALSE(file_->DeletePreset(instance_.get()));
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir_.Path()))
      if (e.is_regular_file()) left.push_back(e.path().filename().string());
    // All three planted files remain, and no preset was written under the name.
    EXPECT_EQ(left.size(), 3u);
    EXPECT_FALSE(fs::exists(dir_.Path() + "/presets/" + rdn + "/Evil.kvpp"));

    // Fresh dialogs for the next name, then the same release order as TearDown.
    dialogs_ = std::make_shared<ScriptedDialogs>();
    SetDialogs(dialogs_);
    instance_.reset();
    file_.reset();
    manager_.reset();
  }
}

TEST_F(PluginPresets, AListedFileNameIsOnlyEverAPlainName) {
  Load();
  dir_.Write("victim.kvpp", Named("Victim"));
  WritePreset("mine.kvpp", Named("Mine"));
  // The forced file entry climbs out of the preset folder toward a file in the temporary
  // directory.
  file_->GlobalPluginProperties()->SetStaticValue("pluginPreset", PropertyValue(std::wstring(L"Preset|Victim")));
  file_->GlobalPluginProperties()->SetStaticValue("pluginPresetFilePaths",
                                                  PropertyValue(std::wstring(L"|../../victim.kvpp")));
  Select(*instance_, 1);
  dialogs_->AddYesNo(true);
  // Deletion is refused and the file outside stays.
  EXPECT_FALSE(file_->DeletePreset(instance_.get()));
  EXPECT_TRUE(fs::exists(dir_.Path() + "/victim.kvpp"));
  file_->SetPreset(nullptr, instance_.get(), 1, 0);  // nothing read from outside
}

}  // namespace
}  // namespace kavo::pendrel
