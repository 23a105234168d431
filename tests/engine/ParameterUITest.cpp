// A native plug-in builds its parameters while it answers message 2: every
// creator of the host table makes one property of the file's property set and
// one node of its control tree, as the application then reads them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/host/params/ComboBoxItems.h"
#include "foundation/ui/ComboBoxNode.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/xml/XmlDocument.h"
#include "tests/engine/support/EngineFixtures.h"
#include "tests/engine/support/TestPluginProbe.h"
#include "tests/project/PropertyValuePrinting.h"
#include "platform/text/Utf.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/ui/PluginUICustomControls.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::pendrel {
namespace {

using project::AbstractPluginUITreeNode;
using project::PropertyManager;
using project::PropertyValue;
using Node = AbstractPluginUITreeNode::Ptr;
using Build = std::function<void(KavoHost* h, tagKavoAPI* api)>;

// Each variant lives in a folder of its own name, e.g. "testplugin" gives
// <dir>/testplugin/testplugin.kvpl.
std::string VariantPath(const std::string& variant) {
  return std::string(PENDREL_TESTPLUGINS_DIR) + "/" + variant + "/" + variant + ".kvpl";
}

// Loads a test plug-in variant whose message 2 runs `build` through the
// table it is handed, as the plug-in's own code would.
class BuiltPlugin {
 public:
  // The order matters: the library is opened first, throwing dlerror's text if that fails, then
  // the plug-in's test state is reset and Notify is installed with this object as user data, and
  // only then is the PluginFile built, so the message 2 it sends during loading already reaches
  // build_.
  explicit BuiltPlugin(Build build, const std::string& variant = "testplugin")
      : build_(std::move(build)), handle_(dlopen(VariantPath(variant).c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) throw std::runtime_error(dlerror());
    reinterpret_cast<KvTestResetProc>(dlsym(handle_, KVTEST_RESET_SYMBOL))();
    setHooks_ = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle_, KVTEST_SET_HOOKS_SYMBOL));
    setHooks_(nullptr, &BuiltPlugin::Notify, this);
    file_ = std::make_unique<PluginFile>(platform::Utf8ToWide(VariantPath(variant)), nullptr);
    file_->UI();
  }
  // Teardown runs in reverse: the file goes first while hooks still point here, then the hooks are
  // cleared so no later call reaches a destroyed object, and only then is the library closed.
  ~BuiltPlugin() {
    file_.reset();
    setHooks_(nullptr, nullptr, nullptr);
    dlclose(handle_);
  }
  PluginFile& File() { return *file_; }
  PropertyManager& Properties() { return *file_->Properties(); }

 private:
  // Only the property query message runs build_, and only when one was given; the plug-in's own
  // result is passed back unchanged, so the hook never alters what the file sees.
  static int Notify(void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
    auto* self = static_cast<BuiltPlugin*>(user);
    if (message == KAVO_MSG_QUERY_PROPERTIES && self->build_) self->build_(h, api);
    return result;
  }

  Build build_;
  void* handle_;
  KvTestSetHooksProc setHooks_;
  std::unique_ptr<PluginFile> file_;
};

// Depth-first and pre-order: each child is compared before its subtree, and the first match wins;
// nullptr means no node of that name anywhere below from.
Node FindNode(const Node& from, const std::string& name) {
  for (const Node& child : from->Children()) {
    if (child->Name() == name) return child;
    if (Node found = FindNode(child, name)) return found;
  }
  return nullptr;
}

// Null either when no node has the name or when the node is of another class, so callers assert on
// the pointer before using it.
template <class T>
std::shared_ptr<T> NodeAs(BuiltPlugin& plugin, const std::string& name) {
  return std::dynamic_pointer_cast<T>(FindNode(plugin.File().UI(), name));
}

// A translation catalogue of a few words in the plug-in's own context.
class WordTranslator : public QTranslator {
 public:
  // Only the plug-in's own context is translated; any other context or unknown word gives an empty
  // QString.
  QString translate(const char* context, const char* text, const char*, int) const override {
    if (std::string(context) != "Effect_TestPlugin") return QString();
    // Built once on first use and shared by later calls.
    static const std::map<std::string, QString> words = {
        {"Strength", QString::fromUtf8("St\xC3\xA4rke")}, {"px", "pixels"}, {"Low", "Tief"},
        {"High", "Hoch"}, {"Hello", "Hallo"}, {"Colours", "Farben"}};
    auto it = words.find(text);
    return it == words.end() ? QString() : it->second;
  }
};

class TranslationScope {
 public:
  // The application is created before the translator is installed, since installTranslator works
  // on the running application; the destructor removes the translator before the members are
  // destroyed.
  TranslationScope() : app_(argc_, argv_) { QCoreApplication::installTranslator(&translator_); }
  ~TranslationScope() { QCoreApplication::removeTranslator(&translator_); }

 private:
  // argc and argv are members declared before app_, so they are initialised before the application
  // and outlive it, as QCoreApplication keeps a reference to its argc.
  int argc_ = 1;
  char arg0_[8] = "test";
  char* argv_[2] = {arg0_, nullptr};
  QCoreApplication app_;
  WordTranslator translator_;
};

// One call per creator in the host table, with a group around the four sliders, then a check of
// every property and node they produce.
TEST(ParameterUI, EveryControlKindBuildsItsPropertyAndNode) {
  // Installed before the plug-in loads, so labels, units, items and editor texts pass through
  // WordTranslator as they are created.
  TranslationScope translations;
  // The item text "Low||High" splits into three entries with an empty middle one, so three values
  // are read, and index 2 selects 30 as the default.
  static const int kItemValues[] = {10, 20, 30};
  std::vector<int> results;
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    tagKavoExtendedAPI* ext = api->extensionAPI;
    results = {
        api->BeginGroup(h, u"Colours"),
        api->CreateFloatSlider(h, u"Strength", u"px", "strength", 0x1, -2.0f, 8.0f, 1.5f, 2),
        api->CreateFloatSliderWithDisplayRange(h, u"Mix", u"%", "mix", 0x0, 0.0f, 100.0f, 10.0f, 90.0f, 50.0f, 1),
        api->CreateIntSlider(h, u"Count", nullptr, "count", 0x1, 1, 9, 3),
        api->CreateIntSliderWithDisplayRange(h, u"Steps", u"px", "steps", 0x0, 0, 50, 5, 25, 7),
        api->EndGroup(h),
        api->CreateCheckBox(h, u"Invert", "invert", 0x1, true),
        api->CreateComboBox(h, u"Mode", "mode", 0x1, u"Low||High", kItemValues, 2),
        api->CreatePoint(h, u"Centre", "centre", 0x1, 0.25f, 0.75f),
        api->CreatePoint3D(h, u"Target", "target", 0x0, 1.0f, 2.0f, 3.0f),
        api->CreateAngle(h, u"Turn", "turn", 0x1, false, 45.0f),
        api->CreateColorPicker(h, u"Tint", "tint", 0x1, 0.1f, 0.2f, 0.3f),
        api->CreateLayerPicker(h, u"Source", "source", 0x0),
        api->CreateOrientation(h, u"Tilt", "tilt", 0x1, 10.0f, 20.0f, 30.0f),
        api->CreateButton(h, u"Reset", "reset", 0x0),
        api->CreateLabel(h, u"Note", "note", 0x0, u"Hello"),
        api->CreateSingleLineEditor(h, u"Title", "title", 0x1, u"Hello"),
        api->CreateMultiLineEditor(h, u"Body", "body", 0x0, u"Line"),
        api->CreateSaveFilePathEditor(h, u"Save to", "saveTo", 0x0, u"*.txt", u"/tmp/out.txt"),
        api->CreateOpenFilePathEditor(h, u"Open", "openFrom", 0x0, u"*.png", u"/tmp/in.png"),
        api->CreateDirectoryPath(h, u"Folder", "folder", 0x0, u"/tmp"),
        api->CreateCustomUIControl(h, u"Curve", "curve", 0x0, u"Hello", 0.5, 1, 2, 3, 4),
        ext->CreateColorWheels(h, u"Wheels", "wheels", 0x0, "a", "b", "c", "d", "e", "f", "g", "h", "i"),
        ext->CreateColorWheelsV2(h, u"Wheels 2", "wheels2", 0x0, "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                 "10", "11", "12"),
        ext->CreateHistogram(h, u"Histogram", "histogram", 0x0, "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8",
                             "h9", "h10", "h11", "h12", "h13", "h14", "h15", "h16", "h17", "h18", "h19", "h20",
                             "h21", "h22", "h23", "h24", "h25"),
    };
  });
  // Every creator returned zero, i.e. accepted its control.
  EXPECT_EQ(results, std::vector<int>(results.size(), 0));
  PropertyManager& props = plugin.Properties();

  // Kind, default, type and node class of every property.
  const struct {
    const char* name;
    int kind;
    PropertyManager::Type type;
    AbstractPluginUITreeNode::NodeKind node;
  } expected[] = {
      {"strength", project::kFloat, PropertyManager::Animatable, AbstractPluginUITreeNode::KindSliderFloat},
      {"mix", project::kFloat, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindSliderFloat},
      {"count", project::kInt, PropertyManager::Animatable, AbstractPluginUITreeNode::KindSliderInt},
      {"steps", project::kInt, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindSliderInt},
      {"invert", project::kBool, PropertyManager::Animatable, AbstractPluginUITreeNode::KindCheckBox},
      {"mode", project::kInt, PropertyManager::Animatable, AbstractPluginUITreeNode::KindComboBox},
      {"centre", project::kPoint2D, PropertyManager::Animatable, AbstractPluginUITreeNode::KindPoint},
      {"target", project::kPoint3D, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindPoint3D},
      {"turn", project::kFloat, PropertyManager::Animatable, AbstractPluginUITreeNode::KindAngle},
      {"tint", project::kColor, PropertyManager::Animatable, AbstractPluginUITreeNode::KindColorPicker},
      {"source", project::kID, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindLayerPicker},
      {"tilt", project::kOrientation3D, PropertyManager::Animatable, AbstractPluginUITreeNode::KindOrientation},
      {"reset", project::kBool, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindButton},
      {"note", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindLabel},
      {"title", project::kWString, PropertyManager::Animatable, AbstractPluginUITreeNode::KindString},
      {"body", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindMultiLineString},
      {"saveTo", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindFilePicker},
      {"openFrom", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindFilePicker},
      {"folder", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindDirectoryPicker},
      {"curve", project::kWString, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindCustomControl},
      {"wheels", project::kBool, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindColorWheels},
      {"wheels2", project::kBool, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindColorWheels},
      {"histogram", project::kBool, PropertyManager::NotAnimatable, AbstractPluginUITreeNode::KindHistogram},
  };
  // For each row: the property exists, its default holds the expected variant alternative, its
  // type matches, and a node of the expected kind has the same name.
  for (const auto& e : expected) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(props.HasProperty(e.name));
    EXPECT_EQ(props.DefaultValue(e.name).which(), e.kind);
    EXPECT_EQ(props.PropertyType(e.name), e.type);
    const Node node = FindNode(plugin.File().UI(), e.name);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->NodeType(), e.node);
  }

  // Defaults and ranges as created.
  EXPECT_EQ(props.DefaultValue("strength"), PropertyValue(1.5f));
  // A slider's range comes from its minimum and maximum arguments, not from the display range.
  EXPECT_EQ(props.Range("strength"), project::PropertyValueRange(PropertyValue(-2.0f), PropertyValue(8.0f)));
  EXPECT_EQ(props.Range("mix"), project::PropertyValueRange(PropertyValue(0.0f), PropertyValue(100.0f)));
  EXPECT_EQ(props.DefaultValue("count"), PropertyValue(3));
  EXPECT_EQ(props.Range("steps"), project::PropertyValueRange(PropertyValue(0), PropertyValue(50)));
  EXPECT_EQ(props.DefaultValue("invert"), PropertyValue(true));
  // A combo box stores the value at the chosen index, not the index itself.
  EXPECT_EQ(props.DefaultValue("mode"), PropertyValue(30));
  EXPECT_EQ(props.DefaultValue("centre"), PropertyValue(project::Point2D(0.25f, 0.75f)));
  EXPECT_EQ(props.DefaultValue("target"), PropertyValue(project::Point3D(1.0f, 2.0f, 3.0f)));
  // The colour picker adds an alpha of 1.
  EXPECT_EQ(props.DefaultValue("tint"), PropertyValue(project::KavoColor(0.1f, 0.2f, 0.3f, 1.0f, false)));
  // A layer picker starts from an empty ID.
  EXPECT_EQ(props.DefaultValue("source"), PropertyValue(zytl::ZyID()));
  EXPECT_EQ(props.DefaultValue("tilt"), PropertyValue(project::Orientation3D(10.0f, 20.0f, 30.0f)));
  EXPECT_EQ(props.DefaultValue("reset"), PropertyValue(false));
  // Editor texts are translated like labels; paths and custom texts are not.
  EXPECT_EQ(props.DefaultValue("note"), PropertyValue(std::wstring(L"Hallo")));
  EXPECT_EQ(props.DefaultValue("title"), PropertyValue(std::wstring(L"Hallo")));
  EXPECT_EQ(props.DefaultValue("curve"), PropertyValue(std::wstring(L"Hello")));
  EXPECT_EQ(props.DefaultValue("saveTo"), PropertyValue(std::wstring(L"/tmp/out.txt")));
  EXPECT_EQ(props.DefaultValue("folder"), PropertyValue(std::wstring(L"/tmp")));

  // The group holds the four sliders; the rest follow it at the same level.
  const Node group = FindNode(plugin.File().UI(), "strength")->ParentNode();
  EXPECT_EQ(group->NodeType(), AbstractPluginUITreeNode::KindGroup);
  EXPECT_EQ(group->Label(), L"Farben");
  // Four children: EndGroup returned to the root, so the controls after it are siblings of the
  // group.
  EXPECT_EQ(group->Children().size(), 4u);
  EXPECT_EQ(group->ParentNode(), plugin.File().UI());
  EXPECT_EQ(FindNode(plugin.File().UI(), "invert")->ParentNode(), plugin.File().UI());
  // After the build the file's current node is back at the root.
  EXPECT_EQ(plugin.File().CurrentUINode(), plugin.File().UI());

  // Node details.
  auto strength = NodeAs<project::PluginUISliderFloat>(plugin, "strength");
  // Both the label and the units went through the translator: "Strength" and "px" became the
  // catalogue entries.
  EXPECT_EQ(strength->Label(), L"St\u00e4rke");
  EXPECT_EQ(strength->Units(), L"pixels");
  EXPECT_EQ(strength->Flags(), 0x1);
  // Without a display range, the display bounds equal the slider's minimum and maximum.
  EXPECT_EQ(strength->DisplayMinimum(), -2.0f);
  EXPECT_EQ(strength->DisplayMaximum(), 8.0f);
  auto mix = NodeAs<project::PluginUISliderFloat>(plugin, "mix");
  EXPECT_EQ(mix->Units(), L"%");
  EXPECT_EQ(mix->DisplayMinimum(), 10.0f);
  EXPECT_EQ(mix->DisplayMaximum(), 90.0f);
  EXPECT_EQ(mix->Decimals(), 1);
  auto count = NodeAs<project::PluginUISliderInt>(plugin, "count");
  // Null units read as empty.
  EXPECT_EQ(count->Units(), L"");
  auto steps = NodeAs<project::PluginUISliderInt>(plugin, "steps");
  EXPECT_EQ(steps->DisplayMinimum(), 5);
  EXPECT_EQ(steps->DisplayMaximum(), 25);
  auto mode = NodeAs<params::ComboBoxNode>(plugin, "mode");
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->Items(), L"Tief||Hoch");
  EXPECT_EQ(mode->ItemValues(), (std::vector<int>{10, 20, 30}));
  // A combo box property does not interpolate between keyframes.
  EXPECT_FALSE(props.KeyFrames("mode")->CanTemporallyInterpolate());
  auto turn = NodeAs<project::PluginUIAngle>(plugin, "turn");
  EXPECT_EQ(turn->Minimum(), 0.0f);
  // A single-turn angle is bounded to 0..359.9.
  EXPECT_EQ(turn->Maximum(), 359.9f);
  EXPECT_FALSE(turn->IsMultiTurn());
  auto target = NodeAs<project::PluginUIPoint3D>(plugin, "target");
  // For a 3D point the property range equals the node's bounds.
  EXPECT_EQ(props.Range("target"),
            project::PropertyValueRange(PropertyValue(target->Minimum()), PropertyValue(target->Maximum())));
  EXPECT_TRUE(target->Flag());
  auto centre = NodeAs<project::PluginUIPoint>(plugin, "centre");
  EXPECT_EQ(props.Range("centre"),
            project::PropertyValueRange(PropertyValue(centre->Minimum()), PropertyValue(centre->Maximum())));
  auto saveTo = NodeAs<project::PluginUIFilePicker>(plugin, "saveTo");
  EXPECT_EQ(saveTo->PickerMode(), project::PluginUIFilePicker::Save);
  EXPECT_EQ(saveTo->Filter(), L"*.txt");
  EXPECT_EQ(NodeAs<project::PluginUIFilePicker>(plugin, "openFrom")->PickerMode(), project::PluginUIFilePicker::Open);
  auto curve = NodeAs<project::PluginUICustomControl>(plugin, "curve");
  EXPECT_EQ(curve->Real(), 0.5);
  EXPECT_EQ(curve->Integers(), (std::array<int, 4>{1, 2, 3, 4}));

  // Colour wheels: the middle name of each group of three serves twice.
  EXPECT_EQ(NodeAs<project::PluginUIColorWheels>(plugin, "wheels")->Names().Names,
            (std::array<std::string, 12>{"a", "b", "b", "c", "d", "e", "e", "f", "g", "h", "h", "i"}));
  // The second form takes twelve names and keeps them in order.
  EXPECT_EQ(NodeAs<project::PluginUIColorWheels>(plugin, "wheels2")->Names().Names,
            (std::array<std::string, 12>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  // Twenty-five names are split into five groups of five in order; only the first and last groups
  // are checked.
  const auto& histogram = NodeAs<project::PluginUIHistogram>(plugin, "histogram")->Names();
  EXPECT_EQ(histogram[0].Names, (std::array<std::string, 5>{"h1", "h2", "h3", "h4", "h5"}));
  EXPECT_EQ(histogram[4].Names, (std::array<std::string, 5>{"h21", "h22", "h23", "h24", "h25"}));

  // The picker gets its hidden companion right after it.
  const auto& top = plugin.File().UI()->Children();
  // Each occurrence of the picker at top level must be followed directly by its companion
  // checkbox.
  for (size_t i = 0; i + 1 < top.size(); ++i) {
    if (top[i]->Name() != "source") continue;
    EXPECT_EQ(top[i + 1]->Name(), "source:IgnoreInvisible");
    EXPECT_EQ(top[i + 1]->NodeType(), AbstractPluginUITreeNode::KindCheckBox);
  }
}

// Flags travel to the node unchanged; 0x20 turns off notifications and 0x80 turns off
// serialisation, while 0x2 and 0x100 affect neither.
TEST(ParameterUI, ControlFlagsReachTheNodeAndSwitchNotificationsAndSerialisation) {
  const struct {
    const char* what;
    int flags;
    bool notifications;
    bool serialized;
  } cases[] = {{"none", 0x0, true, true},
               {"hidden", 0x2, true, true},
               {"notifications off", 0x20, false, true},
               {"serialisation off", 0x80, true, false},
               {"both and more", 0x20 | 0x80 | 0x2 | 0x100, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
      EXPECT_EQ(api->CreateCheckBox(h, u"Box", "box", c.flags, false), 0);
      EXPECT_EQ(api->CreatePoint(h, u"P", "point", c.flags, 0, 0), 0);
      // 0x10 is added so the picker makes no companion, keeping the set to the three names checked
      // below.
      EXPECT_EQ(api->CreateLayerPicker(h, u"L", "layer", c.flags | 0x10), 0);
      // A button keeps notifications and serialisation whatever it is given.
      EXPECT_EQ(api->CreateButton(h, u"Go", "go", c.flags | 0x1), 0);
    });
    PropertyManager& props = plugin.Properties();
    for (const char* name : {"box", "point", "layer"}) {
      EXPECT_EQ(props.AreNotificationsEnabled(name), c.notifications) << name;
      EXPECT_EQ(props.IsSerializationEnabled(name), c.serialized) << name;
    }
    EXPECT_EQ(NodeAs<project::PluginUICheckBox>(plugin, "box")->Flags(), c.flags);
    // The button's node keeps the given flags, yet its property still notifies, serialises and is
    // not animatable.
    EXPECT_EQ(NodeAs<project::PluginUIButton>(plugin, "go")->Flags(), c.flags | 0x1);
    EXPECT_TRUE(props.AreNotificationsEnabled("go"));
    EXPECT_TRUE(props.IsSerializationEnabled("go"));
    EXPECT_EQ(props.PropertyType("go"), PropertyManager::NotAnimatable);
  }
}

// Only a float slider whose units are exactly "px" is recorded: upper case, a trailing space, null
// units or an int slider all leave it out.
TEST(ParameterUI, OnlyAFloatSliderInPixelsIsScaleBased) {
  const struct {
    const char* name;
    const char16_t* units;
    bool floatSlider;
    bool scaleBased;
  } cases[] = {{"px", u"px", true, true},       {"upper", u"PX", true, false},
               {"spaced", u"px ", true, false}, {"none", nullptr, true, false},
               {"intPx", u"px", false, false}};
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    for (const auto& c : cases) {
      const int result = c.floatSlider ? api->CreateFloatSlider(h, u"S", c.units, c.name, 0, 0, 1, 0, 2)
                                       : api->CreateIntSlider(h, u"S", c.units, c.name, 0, 0, 1, 0);
      EXPECT_EQ(result, 0) << c.name;
    }
  });
  const std::vector<std::string>& scaleBased = plugin.File().ScaleBasedProperties();
  for (const auto& c : cases) {
    const bool found = std::find(scaleBased.begin(), scaleBased.end(), c.name) != scaleBased.end();
    EXPECT_EQ(found, c.scaleBased) << c.name;
  }
}

// Decimals below zero become 0 and above three become 3, e.g. -2 gives 0 and 7 gives 3.
TEST(ParameterUI, SliderDecimalsAreClampedIntoZeroToThree) {
  const struct {
    int given;
    int node;
  } cases[] = {{-2, 0}, {0, 0}, {2, 2}, {3, 3}, {7, 3}};
  // Names are built from the given count, e.g. -2 gives "d-2".
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    for (const auto& c : cases)
      api->CreateFloatSlider(h, u"S", nullptr, ("d" + std::to_string(c.given)).c_str(), 0, 0, 1, 0, c.given);
  });
  for (const auto& c : cases)
    EXPECT_EQ(NodeAs<project::PluginUISliderFloat>(plugin, "d" + std::to_string(c.given))->Decimals(), c.node)
        << c.given;
}

// The index must lie inside the item list and values must be given; a null item text is accepted
// and, as the checks below expect, yields a single item with value 7.
TEST(ParameterUI, ComboBoxKeepsItsOwnValuesAndRefusesAnIndexOutsideItsItems) {
  const struct {
    const char* name;
    const char16_t* items;
    bool withValues;
    int index;
    int result;
    int def;
  } cases[] = {{"first", u"A|B|C", true, 0, 0, 7},   {"last", u"A|B|C", true, 2, 0, 9},
               {"negative", u"A|B|C", true, -1, -1, 0}, {"past", u"A|B|C", true, 3, -1, 0},
               {"null values", u"A|B", false, 0, -1, 0}, {"null items", nullptr, true, 0, 0, 7},
               {"one item", u"A", true, 1, -1, 0}};
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    for (const auto& c : cases) {
      // The plug-in's array lives only for the call; the host must not keep it.
      std::vector<int> values = {7, 8, 9};
      EXPECT_EQ(api->CreateComboBox(h, u"C", c.name, 0, c.items, c.withValues ? values.data() : nullptr, c.index),
                c.result)
          << c.name;
      std::fill(values.begin(), values.end(), -99);
    }
  });
  PropertyManager& props = plugin.Properties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = NodeAs<params::ComboBoxNode>(plugin, c.name);
    // A refused combo box leaves neither a property nor a node.
    if (c.result != 0) {
      EXPECT_FALSE(props.HasProperty(c.name));
      EXPECT_FALSE(node);
      continue;
    }
    ASSERT_TRUE(node);
    // The default is the value at the index, e.g. "last" with index 2 gives 9.
    EXPECT_EQ(props.DefaultValue(c.name), PropertyValue(c.def));
    const size_t items = params::SplitItems(node->Items()).size();
    ASSERT_EQ(node->ItemValues().size(), items);
    EXPECT_EQ(node->Values()[0], 7);
    // With three items the last value is 9; with one item first and last are both 7.
    EXPECT_EQ(node->Values()[items - 1], items == 3 ? 9 : 7);
  }
}

// Flags 0x4 or 0x10 suppress the companion; otherwise a checkbox named <picker>:IgnoreInvisible
// follows, with a false default, a fixed label and the picker's flags plus 0x2.
TEST(ParameterUI, LayerPickerGetsAHiddenCompanionUnlessAskedNotTo) {
  const struct {
    const char* name;
    int flags;
    bool companion;
  } cases[] = {{"plain", 0x0, true}, {"animFlag", 0x1, true}, {"no4", 0x4, false}, {"no10", 0x10, false}};
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    for (const auto& c : cases) EXPECT_EQ(api->CreateLayerPicker(h, u"Layer", c.name, c.flags), 0);
  });
  PropertyManager& props = plugin.Properties();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string companion = std::string(c.name) + ":IgnoreInvisible";
    EXPECT_EQ(props.PropertyType(c.name), PropertyManager::NotAnimatable);
    EXPECT_EQ(props.HasProperty(companion), c.companion);
    auto box = NodeAs<project::PluginUICheckBox>(plugin, companion);
    EXPECT_EQ(static_cast<bool>(box), c.companion);
    if (!box) continue;
    EXPECT_EQ(props.DefaultValue(companion), PropertyValue(false));
    EXPECT_EQ(props.PropertyType(companion), PropertyManager::NotAnimatable);
    EXPECT_EQ(box->Label(), L"Ignore Invisible Layers");
    EXPECT_EQ(box->Flags(), c.flags | 0x2);
  }
}

// 0x200 records a picker in the parenting chain only for the kind_behavior variant; 0x4000 sets
// the attachment, and a later picker with that bit replaces it.
TEST(ParameterUI, PickerBitsRecordParentingChainAndAttachment) {
  const struct {
    const char* variant;
    size_t chainLength;
  } cases[] = {{"kind_behavior", 2}, {"testplugin", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variant);
    BuiltPlugin plugin(
        [&](KavoHost* h, tagKavoAPI* api) {
          // The plug-in's texts are gone once it returns: the file keeps copies.
          std::string names[] = {"parent", "other", "first", "second"};
          EXPECT_EQ(api->CreateLayerPicker(h, u"P", names[0].c_str(), 0x200), 0);
          EXPECT_EQ(api->CreateLayerPicker(h, u"O", names[1].c_str(), 0x200 | 0x10), 0);
          EXPECT_EQ(api->CreateLayerPicker(h, u"F", names[2].c_str(), 0x4000), 0);
          EXPECT_EQ(api->CreateLayerPicker(h, u"S", names[3].c_str(), 0x4000 | 0x10), 0);
          // Overwriting the names after the calls shows the file holds its own copies of the
          // texts.
          for (std::string& name : names) name.assign(name.size(), '#');
        },
        c.variant);
    const std::vector<const char*>& chain = plugin.File().ParentingChainLayerPickers();
    ASSERT_EQ(chain.size(), c.chainLength);
    if (c.chainLength) {
      EXPECT_STREQ(chain[0], "parent");
      EXPECT_STREQ(chain[1], "other");
    }
    // A later picker with the bit replaces the attachment.
    EXPECT_EQ(plugin.File().GetControlLayerAttachement(), "second");
  }
}

// A single-turn angle is held to 0..359.9, while a multi-turn angle uses the degree bounds of
// PropertyValueRange and keeps a default of 720.
TEST(ParameterUI, AngleRangeDependsOnMultiTurn) {
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    EXPECT_EQ(api->CreateAngle(h, u"A", "single", 0, false, 90.0f), 0);
    EXPECT_EQ(api->CreateAngle(h, u"A", "multi", 0, true, 720.0f), 0);
  });
  PropertyManager& props = plugin.Properties();
  EXPECT_EQ(props.Range("single"), project::PropertyValueRange(PropertyValue(0.0f), PropertyValue(359.9f)));
  const project::PropertyValueRange multi(project::PropertyValueRange::Min::Degrees(),
                                          project::PropertyValueRange::Max::Degrees());
  EXPECT_EQ(props.Range("multi"), multi);
  auto node = NodeAs<project::PluginUIAngle>(plugin, "multi");
  EXPECT_TRUE(node->IsMultiTurn());
  EXPECT_EQ(PropertyValue(node->Minimum()), multi.Minimum());
  EXPECT_EQ(PropertyValue(node->Maximum()), multi.Maximum());
  EXPECT_EQ(props.DefaultValue("multi"), PropertyValue(720.0f));
}

// Two groups open and close with result 0; each EndGroup once the root is current returns -2 and
// leaves the current node at the root.
TEST(ParameterUI, GroupsNestAndEndGroupAtTheRootIsRefused) {
  std::vector<int> results;
  Node inner;
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    results.push_back(api->BeginGroup(h, u"Outer"));
    results.push_back(api->BeginGroup(h, nullptr));
    // Captured while the second, unnamed group is current.
    inner = h->pluginFile->CurrentUINode();
    results.push_back(api->CreateCheckBox(h, u"In", "in", 0, false));
    results.push_back(api->EndGroup(h));
    results.push_back(api->EndGroup(h));
    results.push_back(api->EndGroup(h));
    results.push_back(api->EndGroup(h));
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, -2, -2}));
  EXPECT_EQ(plugin.File().CurrentUINode(), plugin.File().UI());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->Label(), L"");  // a null label reads as empty
  EXPECT_EQ(inner->ParentNode()->Label(), L"Outer");
  EXPECT_EQ(inner->ParentNode()->ParentNode(), plugin.File().UI());
  EXPECT_EQ(FindNode(plugin.File().UI(), "in")->ParentNode(), inner);
}

// A control whose name is taken or missing is refused with -1 and adds no node; the first checkbox
// named "taken" stays as it was.
TEST(ParameterUI, AControlWhosePropertyCannotBeMadeAddsNoNode) {
  static const int kValues[] = {1, 2};
  size_t childrenBefore = 0;
  size_t childrenAfter = 0;
  std::vector<int> results;
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    tagKavoExtendedAPI* ext = api->extensionAPI;
    EXPECT_EQ(api->CreateCheckBox(h, u"Taken", "taken", 0, false), 0);
    // Occupying the companion's name makes the later "src" picker fail as a whole: picker and
    // companion are made in one step, so neither is kept.
    EXPECT_EQ(api->CreateCheckBox(h, u"Taken", "src:IgnoreInvisible", 0, false), 0);
    childrenBefore = h->pluginFile->CurrentUINode()->Children().size();
    results = {
        api->CreateFloatSlider(h, u"S", nullptr, "taken", 0, 0, 1, 0, 0),
        api->CreateIntSlider(h, u"S", nullptr, "taken", 0, 0, 1, 0),
        api->CreateComboBox(h, u"C", "taken", 0, u"A|B", kValues, 1),
        api->CreateLabel(h, u"L", "taken", 0, u"x"),
        api->CreateButton(h, u"B", "taken", 0),
        ext->CreateColorWheels(h, u"W", "taken", 0, "", "", "", "", "", "", "", "", ""),
        // The companion is created in the same protected step as the picker.
        api->CreateLayerPicker(h, u"Src", "src", 0),
        // No name: nothing to bind a control to.
        api->CreateCheckBox(h, u"Nameless", nullptr, 0, false),
        api->CreateLayerPicker(h, u"Nameless", nullptr, 0),
    };
    childrenAfter = h->pluginFile->CurrentUINode()->Children().size();
  });
  EXPECT_EQ(results, std::vector<int>(results.size(), -1));
  EXPECT_EQ(childrenAfter, childrenBefore);
  EXPECT_EQ(plugin.Properties().DefaultValue("taken"), PropertyValue(false));
}

// Any NaN or infinite default or range is refused with -1 and leaves no property or node; display
// bounds are exempt since they are not stored.
TEST(ParameterUI, NonFiniteDefaultsAndRangesAreRefusedSoPresetsReadBack) {
  // Written into a preset as "nan" or "inf", such a default made the whole
  // preset unreadable.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  size_t childrenBefore = 0;
  size_t childrenAfter = 0;
  std::vector<int> results;
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    childrenBefore = h->pluginFile->CurrentUINode()->Children().size();
    results = {
        api->CreateFloatSlider(h, u"S", nullptr, "nanDefault", 0, 0, 1, nan, 2),
        api->CreateFloatSlider(h, u"S", nullptr, "infDefault", 0, 0, 1, inf, 2),
        api->CreateFloatSlider(h, u"S", nullptr, "infMin", 0, -inf, 1, 0, 2),
        api->CreateFloatSliderWithDisplayRange(h, u"S", nullptr, "nanMax", 0, 0, nan, 0, 1, 0, 2),
        api->CreateAngle(h, u"A", "angle", 0, true, -inf),
        api->CreatePoint(h, u"P", "point", 0, 0, nan),
        api->CreatePoint3D(h, u"P", "point3", 0, 0, 0, inf),
        api->CreateColorPicker(h, u"C", "colour", 0, nan, 0, 0),
    };
    childrenAfter = h->pluginFile->CurrentUINode()->Children().size();
    // Display bounds are not stored: they may be anything.
    EXPECT_EQ(api->CreateFloatSliderWithDisplayRange(h, u"S", nullptr, "fine", 0, 0, 1, -inf, nan, 0.5f, 2), 0);
  });
  EXPECT_EQ(results, std::vector<int>(results.size(), -1));
  EXPECT_EQ(childrenAfter, childrenBefore);
  for (const char* name : {"nanDefault", "infDefault", "infMin", "nanMax", "angle", "point", "point3", "colour"})
    EXPECT_FALSE(plugin.Properties().HasProperty(name)) << name;

  // The set is written into a Preset document, turned into text, parsed back and rebuilt from its
  // PropertyManager child, so an accepted control survives the round trip.
  project::XmlDocument document;
  project::XmlNode root = document.CreateRoot("Preset");
  plugin.Properties().Serialize(document, root);
  const auto reread = project::XmlDocument::FromString(document.ToString());
  const auto copy = PropertyManager::CreateFromXml(reread.Root().ChildNode("PropertyManager"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->StaticValue("fine"), PropertyValue(0.5f));
}

// Null labels and null default texts become empty strings rather than failing the call.
TEST(ParameterUI, NullTextsReadAsEmpty) {
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    EXPECT_EQ(api->CreateLabel(h, nullptr, "label", 0, nullptr), 0);
    EXPECT_EQ(api->CreateSingleLineEditor(h, nullptr, "single", 0, nullptr), 0);
    EXPECT_EQ(api->CreateOpenFilePathEditor(h, nullptr, "open", 0, nullptr, nullptr), 0);
    EXPECT_EQ(api->CreateDirectoryPath(h, nullptr, "dir", 0, nullptr), 0);
    EXPECT_EQ(api->CreateCustomUIControl(h, nullptr, "custom", 0, nullptr, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(api->extensionAPI->CreateColorWheels(h, nullptr, "wheels", 0, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr),
              0);
  });
  PropertyManager& props = plugin.Properties();
  for (const char* name : {"label", "single", "open", "dir", "custom"}) {
    EXPECT_EQ(props.DefaultValue(name), PropertyValue(std::wstring())) << name;
    EXPECT_EQ(FindNode(plugin.File().UI(), name)->Label(), L"") << name;
  }
  EXPECT_EQ(NodeAs<project::PluginUIFilePicker>(plugin, "open")->Filter(), L"");
  EXPECT_EQ(NodeAs<project::PluginUIColorWheels>(plugin, "wheels")->Names().Names[0], "");
}

// Later calls (a render here) run on other threads while the application
// reads the set and the tree: every creator refuses them and changes nothing.
TEST(ParameterUI, CreatorsOutsidePropertyInitialisationChangeNothing) {
  static const int kValues[] = {1, 2};
  // The probe loads the plain variant; its hook gets &results as user data and fills it only
  // during a render.
  enginetest::Probe probe("testplugin");
  auto file = probe.Load();
  std::vector<int> results;
  auto hook = probe.SetNotifyHook(
      [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
        auto& out = *static_cast<std::vector<int>*>(user);
        tagKavoExtendedAPI* ext = api->extensionAPI;
        // The group is left open on purpose, so the current node differs from the root and any
        // late BeginGroup or EndGroup would show up as a change.
        if (message == KAVO_MSG_QUERY_PROPERTIES) {
          EXPECT_EQ(api->CreateCheckBox(h, u"On", "on", 0, true), 0);
          EXPECT_EQ(api->BeginGroup(h, u"Open group"), 0);
        } else if (message == KAVO_MSG_RENDER) {
          // Ten late calls, one per kind of change, each expected to return -1.
          out = {api->BeginGroup(h, u"Late"),
                 api->EndGroup(h),
                 api->CreateCheckBox(h, u"Late", "late1", 0, false),
                 api->CreateFloatSlider(h, u"Late", u"px", "late2", 0, 0, 1, 0, 2),
                 api->CreateIntSliderWithDisplayRange(h, u"Late", nullptr, "late3", 0, 0, 9, 0, 9, 1),
                 api->CreateComboBox(h, u"Late", "late4", 0, u"A|B", kValues, 0),
                 api->CreateLayerPicker(h, u"Late", "late5", 0x4000),
                 api->CreateLabel(h, u"Late", "late6", 0, u"x"),
                 api->CreateButton(h, u"Late", "late7", 0),
                 ext->CreateColorWheels(h, u"Late", "late8", 0, "", "", "", "", "", "", "", "", "")};
        }
        return result;
      },
      &results);
  // Snapshot of the tree and the property names after loading, compared after the render.
  const Node root = file->UI();
  const Node current = file->CurrentUINode();
  const std::vector<std::string> names = file->Properties()->PropertyNames();
  const size_t rootChildren = root->Children().size();
  const size_t currentChildren = current->Children().size();
  ASSERT_NE(current, root) << "the plug-in left its group open";

  auto instance = enginetest::MakeInstance();
  tagKavoRenderContext2D rc{};
  // The render message is what runs the late calls in the hook.
  ASSERT_EQ(file->Render(instance.get(), RenderContext2D, &rc, 0, true, nullptr, PluginFile::LayerChain()),
            KavoSuccess);
  ASSERT_EQ(results.size(), 10u);
  EXPECT_EQ(results, std::vector<int>(results.size(), -1));
  EXPECT_EQ(file->Properties()->PropertyNames(), names);
  EXPECT_EQ(file->CurrentUINode(), current);
  EXPECT_EQ(root->Children().size(), rootChildren);
  EXPECT_EQ(current->Children().size(), currentChildren);
  // Had it been accepted, "late2" would be scale-based, being a float slider in px.
  EXPECT_FALSE(file->IsScaleBasedProperty("late2"));
  // Had it been accepted, "late5" with 0x4000 would have set the attachment.
  EXPECT_EQ(file->GetControlLayerAttachement(), "");
}

// In this setup, setting the histogram view mode from the property query returns -12 instead of 0.
TEST(ParameterUI, HistogramViewModeNeedsTheApplicationsCallbacks) {
  int result = 0;
  BuiltPlugin plugin([&](KavoHost* h, tagKavoAPI* api) {
    result = api->extensionAPI->SetHistogramViewMode(h, "histogram", 2);
  });
  EXPECT_EQ(result, -12);
}

}  // namespace
}  // namespace kavo::pendrel
