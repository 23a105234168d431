// After Effects-style parameters: add_param into properties and controls,
// checkout and check-in of values, keyframes, arbitrary data, and the other
// interaction callbacks.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "engine/manager/PluginManager.h"
#include "foundation/dialogs/ScriptedDialogs.h"
#include "foundation/ui/ComboBoxNode.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/ui/PluginUICustomControls.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"
#include "siblings/project/ui/PluginUISliders.h"
#include "tests/ae/AETestSupport.h"
#include "tests/project/PropertyValuePrinting.h"
#include "tests/support/TempDir.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;
using pendrel::test::CopyAETestPlugin;
using pendrel::test::TempDir;
using pendrel::test::WidePath;
using Node = project::AbstractPluginUITreeNode;
using project::PropertyManager;
using project::PropertyValue;

// Renderer built with both base arguments null, whose IsRenderAborted answers a flag fixed at
// construction; the progress tests hand it to a call to stand for a render that was or was not
// cancelled.
class AbortedRenderer : public kavo::lumo::lib::Renderer {
 public:
  explicit AbortedRenderer(bool aborted) : Renderer(nullptr, nullptr), aborted_(aborted) {}
  bool IsRenderAborted() const override { return aborted_; }

 private:
  // Set once by the constructor and never changed, so every abort query on one object gives the
  // same answer.
  bool aborted_;
};

// The application's callbacks, refusing property edits on request.
class Callbacks : public project::SimpleCallbacks {
 public:
  // Starts false. When set, SetPropertyValue throws before SimpleCallbacks sees the edit, so the
  // key is neither stored nor counted among the recorded calls.
  bool refuse = false;
  void SetPropertyValue(project::AbstractPluginInstance* instance, const zytl::ZyID& objectID,
                        const std::string& name, int time, const PropertyValue& value, bool makeKey,
                        bool bit3) override {
    // The exception is what InsertKeyframe turns into -1 and what SetKeyframeValue swallows in the
    // keyframe test.
    if (refuse) throw std::runtime_error("refused");
    SimpleCallbacks::SetPropertyValue(instance, objectID, name, time, value, makeKey, bit3);
  }
};

// A copy of one of the parameter test plug-ins (its globals are this
// test's), a manager whose project has a 1920 x 1080 layer carrying the
// effect instance, and the instance with the plug-in's properties.
class ParamsFixture {
 public:
  // The initializer list relies on the declaration order of the members below: dir_ exists before
  // path_ copies the plug-in into it, and callbacks_ exists before manager_ is given its address.
  explicit ParamsFixture(const char* plugin = "ae_params")
      : path_(CopyAETestPlugin(plugin, dir_.File(std::string(plugin) + ".aex"))),
        manager_(ae::PluginManager::Create(nullptr, WidePath(dir_.File("none")), L"", L"Host", 2000, &callbacks_, 0,
                                           ae::PluginManager::LogNothing, false, false, nullptr)),
        file_(std::make_unique<ae::AEPluginFile>(WidePath(path_), manager_.get())) {
    // Waits for the manager's plug-in loading before the project is built and the file's
    // properties are copied into the instance at the end.
    manager_->WaitOnPluginLoad();
    project_ = std::make_shared<project::Project>(L"Params");
    // The 1920 x 1080 size of this image, and so of the layer, is what point checkouts measure
    // from, e.g. a stored (0, 0) is read as the pixel (960, 540).
    auto image = project::ImageAsset::Create(L"Input", 1920, 1080, L"");
    project_->Assets().Add(image);
    auto composition =
        project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(1920, 1080, 25.0, 50));
    project_->Assets().Add(composition);
    auto layer = project::AssetLayer::Create(L"Input", image, 0, 50);
    composition->AddLayer(layer);
    // The project is made the manager's current one; the linear-colour check later changes its
    // settings through Project().
    manager_->SetCurrentUIProject(project_);
    // The instance gets a copy of the file's properties, so values a test sets through Values()
    // leave the defaults read through File().Properties() unchanged.
    instance_ = std::make_unique<project::EffectInstance>(project::AbstractPluginInstance::KindEffect, zytl::ZyID(),
                                                          nullptr, manager_.get(), layer->ID(), composition->ID(),
                                                          file_->Properties()->Copy());
  }
  ~ParamsFixture() {
    // The instance's values go back to the plug-in before it unloads.
    instance_.reset();
    // Resetting file_ here also unloads the plug-in while project_ is still alive; left to the
    // implicit order, project_ would be destroyed before file_.
    file_.reset();
  }

  ae::AEPluginFile& File() { return *file_; }
  project::EffectInstance& Instance() { return *instance_; }
  // The instance's values, as opposed to File().Properties(), which holds the defaults built by
  // the set-up.
  PropertyManager& Values() { return *instance_->Properties(); }
  Callbacks& AppCallbacks() { return callbacks_; }
  project::Project& Project() { return *project_; }
  ae::PluginManager& Manager() { return *manager_; }

  // The plug-in's exported function `name`.
  template <class F>
  F Export(const char* name) {
    // RTLD_NOLOAD yields a handle only for a library already loaded, here by file_. The dlclose
    // below gives back just this extra reference, so the function pointer stays usable while file_
    // keeps the plug-in loaded.
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto f = reinterpret_cast<F>(dlsym(handle, name));
    EXPECT_NE(f, nullptr) << name;
    dlclose(handle);
    return f;
  }
  // A count kept by the plug-in of its values still allocated; tests compare it before and after
  // to see that every copy was released.
  int LiveValues() { return Export<int (*)()>("AEParamsLiveValues")(); }
  // Room for 64 results; the export reports how many it wrote and the vector is cut to that count.
  std::vector<int> SetupResults() {
    std::vector<int> out(64);
    out.resize(static_cast<size_t>(Export<int (*)(int*, int)>("AEParamsResults")(out.data(), 64)));
    return out;
  }

  // The callbacks a call hands the plug-in.
  PF_InteractCallbacks Inter() {
    PF_InData in;
    std::memset(&in, 0, sizeof in);
    file_->BuildInteractCallbacks(in);
    return in.inter;
  }

 private:
  TempDir dir_;
  std::string path_;
  Callbacks callbacks_;
  std::shared_ptr<ae::PluginManager> manager_;
  std::unique_ptr<ae::AEPluginFile> file_;
  std::shared_ptr<project::Project> project_;
  std::unique_ptr<project::EffectInstance> instance_;
};

// An all-zero record, so fields a callback leaves alone compare predictably afterwards.
PF_ParamDef Zeroed() {
  PF_ParamDef def;
  std::memset(&def, 0, sizeof def);
  return def;
}

TEST(AEParams, SetupMakesThePropertiesOfTheTable) {
  ParamsFixture f;
  PropertyManager& p = *f.File().Properties();
  // Every add_param of the set-up answered 0; then the refused indices
  // (10^9, -5, an index already used, a null definition) answered 516.
  std::vector<int> results = f.SetupResults();
  // 27 results: 23 accepted definitions followed by the 4 refused calls.
  ASSERT_EQ(results.size(), 27u);
  for (size_t i = 0; i < 23; ++i) EXPECT_EQ(results[i], PF_Err_NONE) << i;
  for (size_t i = 23; i < 27; ++i) EXPECT_EQ(results[i], PF_Err_BAD_CALLBACK_PARAM) << i;
  // Valid indices therefore run from 0 to 23, which is why index 24 has no property name below.
  EXPECT_EQ(f.File().NumberOfParams(), 24) << "the input layer and 23 definitions; refused ones store nothing";

  // The most negative finite float; Gain gave no lower limit and gets this one as its minimum.
  const float lowest = std::numeric_limits<float>::lowest();
  struct Row {
    const char* key;
    PropertyValue value;
    PropertyValue min, max;  // both int 0: no explicit range
    PropertyManager::Type type;
  } rows[] = {
      {"1", zytl::ZyID(), 0, 0, PropertyManager::NotAnimatable},
      {"1:IgnoreInvisible", false, 0, 0, PropertyManager::NotAnimatable},
      {"2", 10, 0, 100, PropertyManager::Animatable},
      {"5", 1.5f, -10.0f, 10.0f, PropertyManager::Animatable},
      {"6", -90.25f, -32768.0f, 32767.0f, PropertyManager::Animatable},
      {"7", true, 0, 0, PropertyManager::NotAnimatable},
      {"10", project::KavoColor(1.0f, 0.2f, 0.0f, 1.0f, false), 0, 0, PropertyManager::Animatable},
      {"11", project::Point2D(0.0f, 0.0f), 0, 0, PropertyManager::Animatable},
      {"12", project::Point2D(-640.0f, 360.0f), 0, 0, PropertyManager::Animatable},
      {"14", 2, 0, 0, PropertyManager::Animatable},
      {"15", 0.5f, lowest, 4.0f, PropertyManager::Animatable},
      // The percentages go through single precision: 50 % is not quite the centre.
      {"17", project::Point3D(static_cast<float>((50 * static_cast<double>(0.01f) - 0.5) * 1280), 360.0f, 100.0f), 0,
       0, PropertyManager::Animatable},
      {"20", std::wstring(), 0, 0, PropertyManager::NotAnimatable},
      {"24", false, 0, 0, PropertyManager::Animatable},
      {"25", std::wstring(L"[Placeholder]"), 0, 0, PropertyManager::NotAnimatable},
      {"26", 3, 0, 10, PropertyManager::Animatable},
  };
  // For "17" the expected x is (50 × 0.01f − 0.5) × 1280: 0.01f as a double is just under 0.01, so
  // the product is about −1.43e−5 rather than 0. Rows whose min and max are both int 0 skip the
  // range check.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    ASSERT_TRUE(p.HasProperty(r.key));
    EXPECT_EQ(p.DefaultValue(r.key), r.value);
    EXPECT_EQ(p.PropertyType(r.key), r.type);
    if (r.min != PropertyValue(0) || r.max != PropertyValue(0)) {
      EXPECT_EQ(p.Range(r.key).Minimum(), r.min);
      EXPECT_EQ(p.Range(r.key).Maximum(), r.max);
    }
  }
  // The arbitrary-data parameter holds the plug-in's value under a handler.
  const auto arb = boost::get<project::CustomProperty>(p.DefaultValue("23"));
  EXPECT_NE(arb.GetHandler(), nullptr);
  EXPECT_NE(arb.Data(), nullptr);
  // A popup holds its value from key to key.
  EXPECT_FALSE(p.KeyFrames("14")->CanTemporallyInterpolate());
  EXPECT_TRUE(p.KeyFrames("2")->CanTemporallyInterpolate());
  // Group bounds, a data-less parameter without its own control and an
  // unknown kind have no property.
  for (const char* none : {"13", "16", "18", "19", "21", "22", "27", "28"}) EXPECT_FALSE(p.HasProperty(none)) << none;
  const std::vector<std::string> names = p.PropertyNames();
  EXPECT_EQ(names.size(), std::size(rows) + 1) << "the table and the arbitrary data";

  // Index and property name, both ways: an id of 0 became the index; the
  // duplicate id 5 moved to 6 and 7 in the stored definitions too.
  struct Name {
    int index;
    const char* name;
  } map[] = {{1, "1"}, {2, "2"}, {3, "5"}, {4, "6"}, {5, "7"}, {6, "10"}, {15, "19"}, {23, "27"}};
  // A property name is the definition's id as decimal text, so once ids skip or are moved, index
  // and name differ, e.g. index 15 is named "19".
  for (const Name& n : map) {
    EXPECT_EQ(f.File().GetPropertyNameFromIndex(n.index), n.name);
    EXPECT_EQ(f.File().GetIndexFromPropertyName(n.name), n.index) << n.name;
  }
  EXPECT_EQ(f.File().GetIndexFromPropertyName("99"), -1);
  EXPECT_EQ(f.File().GetIndexFromPropertyName("05"), -1) << "exact text only";
  // Out of range on either side gives the empty name, and an unknown name gives -1, rather than an
  // exception.
  EXPECT_EQ(f.File().GetPropertyNameFromIndex(24), "");
  EXPECT_EQ(f.File().GetPropertyNameFromIndex(-1), "");
  // Scale-based names start out unregistered; registering "5" is what makes the query true.
  EXPECT_FALSE(f.File().IsScaleBasedProperty("5"));
  f.File().RegisterScaleBasedProperty("5");
  EXPECT_TRUE(f.File().IsScaleBasedProperty("5"));
}

// One line per node: depth, kind, label, property name, state value, and
// the kind's own numbers.
void Describe(const Node::Ptr& node, int depth, std::vector<std::string>& out) {
  // Two spaces of indent per depth, then the node's kind, label, property name in brackets and
  // flags; the branches below add numbers only for the node types they recognise, taking the first
  // cast that succeeds.
  std::string line = std::string(static_cast<size_t>(depth) * 2, ' ') + std::to_string(node->NodeType()) + " " +
                     kavo::platform::WideToUtf8(node->Label()) + " [" + node->Name() + "] " +
                     std::to_string(node->Flags());
  if (const auto c = std::dynamic_pointer_cast<project::PluginUICustomControl>(node)) {
    for (int v : c->Integers()) line += " " + std::to_string(v);
  } else if (const auto s = std::dynamic_pointer_cast<project::PluginUISliderInt>(node)) {
    line += " " + kavo::platform::WideToUtf8(s->Units()) + " " + std::to_string(s->Minimum()) + ".." +
            std::to_string(s->Maximum()) + " " + std::to_string(s->DisplayMinimum()) + ".." +
            std::to_string(s->DisplayMaximum());
  } else if (const auto s = std::dynamic_pointer_cast<project::PluginUISliderFloat>(node)) {
    // %g keeps the float limits short, so the lowest float prints as -3.40282e+38, as the expected
    // tree shows.
    auto num = [](float v) {
      char b[32];
      std::snprintf(b, sizeof b, "%g", v);
      return std::string(b);
    };
    line += " " + kavo::platform::WideToUtf8(s->Units()) + " " + num(s->Minimum()) + ".." + num(s->Maximum()) + " " +
            num(s->DisplayMinimum()) + ".." + num(s->DisplayMaximum()) + " p" + std::to_string(s->Decimals());
  } else if (const auto c = std::dynamic_pointer_cast<kavo::pendrel::params::ComboBoxNode>(node)) {
    line += " " + kavo::platform::WideToUtf8(c->Items());
    for (int v : c->ItemValues()) line += " " + std::to_string(v);
  } else if (const auto a = std::dynamic_pointer_cast<project::PluginUIAngle>(node)) {
    line += " " + std::to_string(static_cast<int>(a->Minimum())) + ".." + std::to_string(static_cast<int>(a->Maximum())) +
            (a->IsMultiTurn() ? " multi" : "");
  } else if (const auto p = std::dynamic_pointer_cast<project::PluginUIPoint3D>(node)) {
    line += p->Flag() ? " flag" : "";
  }
  out.push_back(line);
  // Children are written right after their parent, one level deeper, so the lines read as the tree
  // in pre-order.
  for (const Node::Ptr& child : node->Children()) Describe(child, depth + 1, out);
}

TEST(AEParams, SetupBuildsTheControlTree) {
  ParamsFixture f;
  std::vector<std::string> tree;
  Describe(f.File().UI(), 0, tree);
  // Groups carry an empty property name and nest their children one level deeper; an empty units
  // string leaves a double space, as in the Amount line; Gain's open minimum prints as the lowest
  // float on both its range and display range.
  const std::vector<std::string> want = {
      "0  [] 0",
      "  7 Source [1] 0",
      "  3 Ignore Invisible Layers [1:IgnoreInvisible] 2",
      "  12 Count [2] 2 items 0..100 0..50",
      "  11 Amount [5] 0  -10..10 0..2 p2",
      "  18 Turn [6] 0 -32768..32767 multi",
      "  3 Enabled [7] 0",
      "  4 Tint [10] 0",
      "  16 Centre [11] 1024",
      "  16 Corner [12] 1024",
      "  1 Advanced [] 0",
      "    14 Mode [14] 0 One|Two|Three 1 2 3",
      "    11 Gain [15] 0 dB -3.40282e+38..4 -3.40282e+38..4 p3",
      "    1 Inner [] 0",
      "      17 Light [17] 1024 flag",
      "    19 Meter [20] 0 300 40 500 40",
      "  19 Curve [23] 0 0 0 0 0",
      "  2 Reset all [24] 0",
      "  6 Mask [Path] [25] 0",
      "  19 Size [26] 2 120 20 120 20",
  };
  EXPECT_EQ(tree, want);
  EXPECT_EQ(f.File().CurrentUINode(), f.File().UI()) << "a group end at the root stays at the root";
}

TEST(AEParams, CheckoutGivesTheValuesAtTimes) {
  ParamsFixture f;
  PropertyManager& v = f.Values();
  // Keys of 4 at 0 ms and 8 at 1000 ms; halfway between them at 250 ms the linear value is 4 + 4 ×
  // 250 / 1000 = 5.
  v.KeyFrames("2")->Set(0, 4);
  v.KeyFrames("2")->Set(1000, 8);
  v.SetStaticValue("5", -2.25f);
  v.SetStaticValue("6", 45.5f);
  v.SetStaticValue("7", false);
  v.SetStaticValue("10", project::KavoColor(1.0f, 0.5f, 0.0f, 0.25f, false));
  v.SetStaticValue("11", project::Point2D(0.0f, 0.0f));
  v.SetStaticValue("12", project::Point2D(100.0f, 40.0f));
  v.SetStaticValue("14", 3);
  v.SetStaticValue("15", 0.125f);
  v.SetStaticValue("17", project::Point3D(10.0f, 20.0f, 30.0f));
  ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
  const PF_InteractCallbacks inter = f.Inter();

  // The checkout time is time / scale seconds with a time step of 1, so (250, 1000) and (6, 24)
  // both ask for 0.25 s.
  auto checkout = [&](int index, A_long time, A_u_long scale) {
    PF_ParamDef def = Zeroed();
    EXPECT_EQ(inter.checkout_param(prog.Ref(), index, time, 1, scale, &def), PF_Err_NONE) << index;
    return def;
  };
  // A slider between its keys at 250 ms, given three ways.
  EXPECT_EQ(checkout(2, 250, 1000).u.sd.value, 5);
  EXPECT_EQ(checkout(2, 6, 24).u.sd.value, 5);
  // Past the last key the slider holds that key's value, 8.
  EXPECT_EQ(checkout(2, 2000, 1000).u.sd.value, 8);
  EXPECT_EQ(checkout(2, 0, 0).u.sd.value, 4) << "a zero scale reads time 0";
  // 16.16 fixed point.
  EXPECT_EQ(checkout(3, 0, 1).u.fd.value, -147456);
  EXPECT_EQ(checkout(4, 0, 1).u.ad.value, static_cast<PF_Fixed>(45.5 * 65536));
  EXPECT_EQ(checkout(5, 0, 1).u.bd.value, 0);
  // Colour bytes, alpha always 255.
  const PF_Pixel c = checkout(6, 0, 1).u.cd.value;
  EXPECT_EQ(c.alpha, 255);
  EXPECT_EQ(c.red, 255);
  EXPECT_EQ(c.green, 127);
  EXPECT_EQ(c.blue, 0);
  // Points in layer pixels from the top-left corner (1920 x 1080 layer).
  PF_ParamDef centre = checkout(7, 0, 1);
  EXPECT_EQ(centre.u.td.x_value, 960 * 65536);
  EXPECT_EQ(centre.u.td.y_value, 540 * 65536);
  PF_ParamDef corner = checkout(8, 0, 1);
  EXPECT_EQ(corner.u.td.x_value, 1060 * 65536);
  EXPECT_EQ(corner.u.td.y_value, 500 * 65536);
  EXPECT_EQ(checkout(10, 0, 1).u.pd.value, 3);
  EXPECT_EQ(checkout(11, 0, 1).u.fs_d.value, 0.125);
  // The 3D point follows the same rule in doubles: (10, 20, 30) becomes (960 + 10, 540 − 20) with
  // z negated to −30.
  const PF_ParamDef light = checkout(13, 0, 1);
  EXPECT_EQ(light.u.point3d_d.x_value, 970.0);
  EXPECT_EQ(light.u.point3d_d.y_value, 520.0);
  EXPECT_EQ(light.u.point3d_d.z_value, -30.0);
  // The copy is the stored definition with its uu word cleared.
  const PF_ParamDef amount = checkout(3, 0, 1);
  EXPECT_EQ(amount.uu.change_flags, 0);
  EXPECT_STREQ(amount.name, "Amount");
  EXPECT_EQ(amount.u.fd.dephault, 98304);
  // A layer parameter: its definition alone for now.
  const PF_ParamDef layer = checkout(1, 0, 1);
  EXPECT_EQ(layer.param_type, PF_Param_LAYER);
  EXPECT_EQ(layer.u.ld.data, nullptr);

  // At half scale, points scale too.
  tagKavoRenderContext2D context;
  std::memset(&context, 0, sizeof context);
  context.renderScaleX = 0.5f;
  context.renderScaleY = 0.5f;
  prog.renderContext = &context;
  centre = checkout(7, 0, 1);
  EXPECT_EQ(centre.u.td.x_value, 480 * 65536);
  EXPECT_EQ(centre.u.td.y_value, 270 * 65536);
  // Cleared again so the colour check below is read without a render context.
  prog.renderContext = nullptr;

  // In a linear project the colour is read in linear light, then shown in
  // display space: the same bytes for values stored in display space.
  f.Project().Settings().SetUseLinearColor(true);
  EXPECT_EQ(checkout(6, 0, 1).u.cd.value.green, 127);
}

// Indices 3, 4 and 5 are stored under names "5", "6" and "7", since their ids clashed; each
// checkout must read its own name's value, e.g. 3.0 becomes 3 × 65536.
TEST(AEParams, DuplicateIdsCheckOutTheirOwnValues) {
  ParamsFixture f;
  f.Values().SetStaticValue("5", 3.0f);
  f.Values().SetStaticValue("6", 30.0f);
  f.Values().SetStaticValue("7", true);
  ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
  const PF_InteractCallbacks inter = f.Inter();
  PF_ParamDef def = Zeroed();
  ASSERT_EQ(inter.checkout_param(prog.Ref(), 3, 0, 1, 1, &def), PF_Err_NONE);
  EXPECT_EQ(def.u.fd.value, 3 * 65536);
  ASSERT_EQ(inter.checkout_param(prog.Ref(), 4, 0, 1, 1, &def), PF_Err_NONE);
  EXPECT_EQ(def.u.ad.value, 30 * 65536);
  ASSERT_EQ(inter.checkout_param(prog.Ref(), 5, 0, 1, 1, &def), PF_Err_NONE);
  EXPECT_EQ(def.u.bd.value, 1);
}

TEST(AEParams, CheckoutRefusesBadIndicesAndWrongValues) {
  ParamsFixture f;
  ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
  const PF_InteractCallbacks inter = f.Inter();
  // One before the first index, one past the last (24), a large index and INT_MIN are all refused
  // with the same code.
  for (int index : {-1, 24, 1000000000, std::numeric_limits<int>::min()}) {
    PF_ParamDef def = Zeroed();
    // A sentinel that a refused call must leave untouched.
    def.ui_width = 77;
    EXPECT_EQ(inter.checkout_param(prog.Ref(), index, 0, 1, 1, &def), PF_Err_BAD_CALLBACK_PARAM) << index;
    EXPECT_EQ(def.ui_width, 77) << "record untouched";
  }
  EXPECT_EQ(inter.checkout_param(prog.Ref(), 2, 0, 1, 1, nullptr), PF_Err_BAD_CALLBACK_PARAM);
  PF_ParamDef def = Zeroed();
  // A null effect reference gives a different code from a null record.
  EXPECT_EQ(inter.checkout_param(nullptr, 2, 0, 1, 1, &def), PF_Err_INVALID_INDEX);

  // An instance whose properties hold other types, or none: 512, nothing
  // thrown into the plug-in.
  auto odd = std::make_shared<PropertyManager>();
  odd->CreateProperty("2", PropertyValue(2.5f));
  odd->CreateProperty("23", PropertyValue(7));
  project::PluginInstance instance(project::AbstractPluginInstance::KindEffect, zytl::ZyID(), nullptr, &f.Manager(),
                                   odd);
  ae::PFProg other(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &instance);
  EXPECT_EQ(inter.checkout_param(other.Ref(), 2, 0, 1, 1, &def), PF_Err_INTERNAL_STRUCT_DAMAGED) << "wrong type";
  EXPECT_EQ(inter.checkout_param(other.Ref(), 3, 0, 1, 1, &def), PF_Err_INTERNAL_STRUCT_DAMAGED) << "missing";
  // Index 19 is the arbitrary parameter, whose name "23" holds an int here.
  EXPECT_EQ(inter.checkout_param(other.Ref(), 19, 0, 1, 1, &def), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_TRUE(other.arbitraryDataIDs.empty()) << "a failed arbitrary checkout holds nothing";
  // A call with no instance at all is refused the same way.
  ae::PFProg none(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), nullptr);
  EXPECT_EQ(inter.checkout_param(none.Ref(), 2, 0, 1, 1, &def), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

TEST(AEParams, ArbitraryCheckoutsLiveUntilTheirCheckin) {
  ParamsFixture f;
  // Baseline of the plug-in's live values, which already includes the defaults held by the file
  // and the instance.
  const int before = f.LiveValues();
  const PF_InteractCallbacks inter = f.Inter();
  {
    ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
    PF_ParamDef first = Zeroed(), second = Zeroed();
    ASSERT_EQ(inter.checkout_param(prog.Ref(), 19, 0, 1, 1, &first), PF_Err_NONE);
    ASSERT_EQ(inter.checkout_param(prog.Ref(), 19, 0, 1, 1, &second), PF_Err_NONE);
    // Each arbitrary checkout is numbered in the unused field, counting up within this call.
    EXPECT_EQ(first.unused, 1);
    EXPECT_EQ(second.unused, 2);
    ASSERT_NE(first.u.arb_d.value, nullptr);
    ASSERT_NE(second.u.arb_d.value, nullptr);
    EXPECT_NE(first.u.arb_d.value, second.u.arb_d.value) << "each checkout its own copy";
    EXPECT_EQ(f.LiveValues(), before + 2);

    EXPECT_EQ(inter.checkin_param(prog.Ref(), &first), PF_Err_NONE);
    EXPECT_EQ(f.LiveValues(), before + 1);
    // The second value is still the plug-in's to read (ASan would object).
    const float* values = reinterpret_cast<const float*>(static_cast<const char*>(*second.u.arb_d.value) + 4);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[3], 4.0f);
    EXPECT_EQ(inter.checkin_param(prog.Ref(), &first), PF_Err_NONE) << "a second check-in does nothing";
    EXPECT_EQ(f.LiveValues(), before + 1);
    PF_ParamDef slider = Zeroed();
    // Checking in a non-arbitrary parameter is accepted and has nothing to release; a null record
    // is refused.
    ASSERT_EQ(inter.checkout_param(prog.Ref(), 2, 0, 1, 1, &slider), PF_Err_NONE);
    EXPECT_EQ(inter.checkin_param(prog.Ref(), &slider), PF_Err_NONE);
    EXPECT_EQ(inter.checkin_param(prog.Ref(), nullptr), PF_Err_BAD_CALLBACK_PARAM);
  }
  // Destroying the PFProg at the end of the block released the second copy, which was never
  // checked in.
  EXPECT_EQ(f.LiveValues(), before) << "the call's end releases what was not checked in";
}

using SetPrintSize = void (*)(long long);

// One plug-in turns its value into text itself; for the other the host writes the raw bytes as
// Base64 text.
TEST(AEParams, ArbitraryValuesBecomeTextAndBack) {
  struct Case {
    const char* plugin;
    bool prints;
  } cases[] = {{"ae_arb_print", true}, {"ae_arb_flat", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plugin);
    ParamsFixture f(c.plugin);
    const auto value = boost::get<project::CustomProperty>(f.Values().StaticValue("1"));
    const auto handler = value.GetHandler();
    ASSERT_NE(handler, nullptr);
    const std::string text = handler->ToText(value.Data()).ToStdString();
    if (c.prints) {
      EXPECT_EQ(text, "1 2 3 4");
    } else {
      // The four floats 1, 2, 3, 4 as little-endian bytes.
      EXPECT_EQ(text, "Base64:AACAPwAAAEAAAEBAAACAQA==");
    }
    // Reading the text back must give a value equal to the original, for both kinds of text.
    void* back = handler->FromText(project::XmlString(text));
    ASSERT_NE(back, nullptr);
    const project::CustomProperty again(handler, back);
    EXPECT_EQ(again, value);
    // Other text: scanned by the printing plug-in, refused by the other.
    void* scanned = handler->FromText(project::XmlString("5 6 7 8"));
    EXPECT_EQ(scanned != nullptr, c.prints);
    const project::CustomProperty other(handler, scanned);
    EXPECT_NE(other, value);
    EXPECT_EQ(handler->FromText(project::XmlString("Base64:!!")), nullptr) << "not Base64";
    EXPECT_EQ(handler->FromText(project::XmlString("Base64:AAAA")), nullptr) << "the wrong size: refused by the plug-in";

    // Sizes the host does not take: the empty text, nothing allocated.
    f.Export<SetPrintSize>("AEParamsSetPrintSize")(0xFFFFFFFFll);
    EXPECT_EQ(handler->ToText(value.Data()).ToStdString(), "");
    f.Export<SetPrintSize>("AEParamsSetPrintSize")(-1);
  }
}

TEST(AEParams, ArbitraryHandlerOperations) {
  ParamsFixture f("ae_arb_print");
  const int before = f.LiveValues();
  PF_ParamDef def;
  // Index 1 of this plug-in is its arbitrary parameter.
  ASSERT_TRUE(f.File().ParamDefinition(1, def));
  // A borrowing value: it points at the definition's data, so no new plug-in value is made and the
  // live count stays the same.
  const project::CustomProperty borrowed = f.File().ToCustomPropertyValue(def.u.arb_d);
  EXPECT_FALSE(borrowed.OwnsData());
  EXPECT_EQ(f.LiveValues(), before);
  {
    // An owning copy, which makes one plug-in value (live count + 1) and gives it back when it
    // leaves this block.
    const project::CustomProperty copy = f.File().CreateCustomPropertyCopyFromValue(def.u.arb_d);
    EXPECT_TRUE(copy.OwnsData());
    EXPECT_EQ(copy.GetHandler(), borrowed.GetHandler()) << "one handler per id";
    EXPECT_EQ(copy, borrowed);
    EXPECT_EQ(f.LiveValues(), before + 1);
    void* made = copy.GetHandler()->CreateDefault();
    void* scanned = copy.GetHandler()->FromText(project::XmlString("3 4 5 6"));
    // Halfway between the default and 3 4 5 6 gives 2 3 4 5, e.g. (1 + 3) / 2 = 2, so the default
    // holds 1 2 3 4.
    void* half = copy.GetHandler()->Interpolate(made, scanned, 0.5f);
    EXPECT_EQ(copy.GetHandler()->ToText(half).ToStdString(), "2 3 4 5");
    // Values made directly through the handler are the caller's to dispose of; after these and the
    // copy are gone the count is back to the baseline.
    for (void* v : {made, scanned, half}) copy.GetHandler()->Dispose(v);
  }
  EXPECT_EQ(f.LiveValues(), before);
}

TEST(AEParams, InsertKeyframeDirectlyAndThroughTheApplication) {
  ParamsFixture f;
  ae::PFProg prog(PF_Cmd_USER_CHANGED_PARAM, &f.Manager(), &f.File(), &f.Instance());
  const auto keys = f.Values().KeyFrames("2");
  keys->Set(1000, 20);
  keys->Set(3000, 40);
  // Time is given as a value and a scale, here 2000 / 1000 = 2 s. The answer is the new key's
  // position among the sorted keys, and its value is interpolated: halfway between 20 and 40 gives
  // 30.
  EXPECT_EQ(f.File().InsertKeyframe(prog, 2, {2000, 1000}), 1);
  EXPECT_EQ(keys->Locations(), (std::vector<int>{1000, 2000, 3000}));
  EXPECT_EQ(boost::get<int>(keys->Get(2000)->Value()), 30) << "the value there";
  // An existing key's position is returned without adding a key; a key at 0 then becomes position
  // 0, so later positions shift by one.
  EXPECT_EQ(f.File().InsertKeyframe(prog, 2, {3000, 1000}), 2) << "an existing key: nothing added";
  EXPECT_EQ(keys->Count(), 3);
  EXPECT_EQ(f.File().InsertKeyframe(prog, 2, {0, 1000}), 0);
  EXPECT_EQ(keys->Count(), 4);

  // The key index-th key gets the stream's value, by the parameter's type.
  AEGP_StreamValue2 sv;
  std::memset(&sv, 0, sizeof sv);
  sv.val.one_d = 17.9;
  // Key position 1 is now the key at 1000 ms; for an int slider 17.9 is stored as 17.
  f.File().SetKeyframeValue(prog, 2, 1, &sv);
  EXPECT_EQ(boost::get<int>(keys->Get(1000)->Value()), 17);
  f.File().SetKeyframeValue(prog, 2, 9, &sv);
  EXPECT_EQ(keys->Count(), 4) << "past the last key: nothing";
  f.Values().KeyFrames("10")->Set(500, project::KavoColor());
  // AEGP_ColorVal lists alpha first, so {0.5, 1.0, 0.25, 0.0} is stored as KavoColor(1.0, 0.25,
  // 0.0, 0.5), red first and alpha last.
  sv.val.color = AEGP_ColorVal{0.5, 1.0, 0.25, 0.0};
  f.File().SetKeyframeValue(prog, 6, 0, &sv);
  EXPECT_EQ(boost::get<project::KavoColor>(f.Values().KeyFrames("10")->Get(500)->Value()),
            project::KavoColor(1.0f, 0.25f, 0.0f, 0.5f, false));
  f.Values().KeyFrames("11")->Set(0, project::Point2D());
  // Written to "11" unchanged, without the layer-pixel conversion that checkouts apply.
  sv.val.two_d = AEGP_TwoDVal{3.5, -2.0};
  f.File().SetKeyframeValue(prog, 7, 0, &sv);
  EXPECT_EQ(boost::get<project::Point2D>(f.Values().KeyFrames("11")->Get(0)->Value()), project::Point2D(3.5f, -2.0f));

  // With an active link the application takes the edits.
  project::EditLink link;
  f.Instance().SetEditLink(&link);
  // With the keys at 0, 1000, 2000 and 3000 ms, a key at 2500 ms takes position 3.
  EXPECT_EQ(f.File().InsertKeyframe(prog, 2, {2500, 1000}), 3);
  sv.val.one_d = 99;
  f.File().SetKeyframeValue(prog, 2, 0, &sv);
  std::vector<std::string> edits;
  // Only the SetPropertyValue calls are kept; each records the name "2", the time, that a key is
  // made, and a 0 for the last flag.
  for (const std::string& call : f.AppCallbacks().Calls())
    if (call.rfind("SetPropertyValue", 0) == 0) edits.push_back(call);
  ASSERT_EQ(edits.size(), 2u);
  EXPECT_NE(edits[0].find(", 2, 2500, key, 0)"), std::string::npos) << edits[0];
  EXPECT_NE(edits[1].find(", 2, 0, key, 0)"), std::string::npos) << edits[1];
  EXPECT_EQ(keys->Count(), 5) << "the application's callbacks set the key";
  EXPECT_EQ(boost::get<int>(keys->Get(0)->Value()), 99);

  // The application refuses: -1, and SetKeyframeValue swallows it.
  f.AppCallbacks().refuse = true;
  EXPECT_EQ(f.File().InsertKeyframe(prog, 2, {500, 1000}), -1);
  f.File().SetKeyframeValue(prog, 2, 0, &sv);
  EXPECT_EQ(keys->Count(), 5);
  // The instance must not keep a pointer to link, which is destroyed before the fixture.
  f.Instance().SetEditLink(nullptr);
}

TEST(AEParams, ProgressDuringARenderIsAbortOnly) {
  ParamsFixture f;
  // The scripted dialogs replace the global ones for this test; the previous ones go back at its
  // end.
  auto dialogs = std::make_shared<ae::ScriptedDialogs>();
  const auto previous = ae::SetDialogs(dialogs);
  const PF_InteractCallbacks inter = f.Inter();
  AbortedRenderer aborted(true), running(false);
  {
    ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
    // A render without a renderer is never cancelled; with a renderer, progress and abort both
    // pass on its abort state.
    EXPECT_EQ(inter.progress(prog.Ref(), 1, 10), PF_Err_NONE) << "no renderer";
    prog.renderer = &aborted;
    EXPECT_EQ(inter.progress(prog.Ref(), 1, 10), PF_Interrupt_CANCEL);
    EXPECT_EQ(inter.abort(prog.Ref()), PF_Interrupt_CANCEL);
    prog.renderer = &running;
    EXPECT_EQ(inter.progress(prog.Ref(), 2, 10), PF_Err_NONE);
    EXPECT_EQ(inter.abort(prog.Ref()), PF_Err_NONE);
    // A draw event is no interactive command either.
    ae::PFProg draw(PF_Cmd_EVENT, &f.Manager(), &f.File(), &f.Instance());
    draw.event = PF_Event_DRAW;
    draw.renderer = &aborted;
    EXPECT_EQ(inter.progress(draw.Ref(), 1, 10), PF_Interrupt_CANCEL);
  }
  EXPECT_TRUE(dialogs->Shown().empty());
  // Null effect references are refused with INVALID_INDEX.
  EXPECT_EQ(inter.abort(nullptr), PF_Err_INVALID_INDEX);
  EXPECT_EQ(inter.progress(nullptr, 1, 2), PF_Err_INVALID_INDEX);
  ae::SetDialogs(previous);
}

TEST(AEParams, ProgressOfAnInteractiveCallShowsADialog) {
  ParamsFixture f;
  auto dialogs = std::make_shared<ae::ScriptedDialogs>();
  const auto previous = ae::SetDialogs(dialogs);
  const PF_InteractCallbacks inter = f.Inter();
  {
    // A user parameter change is interactive, so progress opens a dialog, and the scripted dialog
    // reports a cancel once progress reaches 15.
    ae::PFProg prog(PF_Cmd_USER_CHANGED_PARAM, &f.Manager(), &f.File(), &f.Instance());
    dialogs->CancelProgressAt(15);
    EXPECT_EQ(inter.progress(prog.Ref(), 3, 10), PF_Err_NONE);
    EXPECT_EQ(dialogs->LastProgress(), std::make_pair(3, 10));
    EXPECT_EQ(inter.progress(prog.Ref(), 5, 20), PF_Err_NONE);
    EXPECT_EQ(dialogs->LastProgress(), std::make_pair(5, 20));
    EXPECT_EQ(inter.progress(prog.Ref(), 15, 20), PF_Interrupt_CANCEL) << "the user cancelled";
    // Three progress calls within one call share one dialog.
    EXPECT_EQ(dialogs->Shown(), (std::vector<std::string>{"progress: Params / Params"})) << "one dialog per call";
  }
  EXPECT_EQ(dialogs->LastProgress(), std::make_pair(20, 20)) << "finished when the call ends";
  {
    // A key event too; a new call, a new dialog.
    ae::PFProg prog(PF_Cmd_EVENT, &f.Manager(), &f.File(), &f.Instance());
    // A key-down event counts as interactive as well; the new PFProg opens the second dialog.
    prog.event = PF_Event_KEYDOWN;
    EXPECT_EQ(inter.progress(prog.Ref(), 1, 4), PF_Err_NONE);
    EXPECT_EQ(dialogs->Shown().size(), 2u);
  }
  // Without widgets on this thread (the Qt dialogs, no application): no
  // dialog; as abort.
  ae::SetDialogs(nullptr);
  {
    AbortedRenderer aborted(true);
    ae::PFProg prog(PF_Cmd_USER_CHANGED_PARAM, &f.Manager(), &f.File(), &f.Instance());
    EXPECT_EQ(inter.progress(prog.Ref(), 1, 4), PF_Err_NONE);
    // No dialog is made, and with an aborted renderer progress cancels just as during a render.
    EXPECT_EQ(prog.progressDialog, nullptr);
    prog.renderer = &aborted;
    EXPECT_EQ(inter.progress(prog.Ref(), 2, 4), PF_Interrupt_CANCEL);
  }
  ae::SetDialogs(previous);
}

TEST(AEParams, OtherCallbacks) {
  ParamsFixture f;
  const PF_InteractCallbacks inter = f.Inter();
  ae::PFProg prog(PF_Cmd_SMART_RENDER, &f.Manager(), &f.File(), &f.Instance());
  PF_CustomUIInfo info;
  std::memset(&info, 0, sizeof info);
  info.events = 3;
  info.comp_ui_width = 640;
  info.preview_ui_alignment = 8;
  // The file keeps a byte-for-byte copy of the registered info, which CustomUIInfo returns.
  EXPECT_EQ(inter.register_ui(prog.Ref(), &info), PF_Err_NONE);
  const PF_CustomUIInfo kept = f.File().CustomUIInfo();
  EXPECT_EQ(std::memcmp(&kept, &info, sizeof info), 0);
  EXPECT_EQ(inter.register_ui(prog.Ref(), nullptr), PF_Err_BAD_CALLBACK_PARAM);
  PF_LayerAudio audio = nullptr;
  // Layer audio is not served: every audio call answers with the same error, and audio stays null.
  EXPECT_EQ(inter.checkout_layer_audio(prog.Ref(), 0, 0, 1, 1, 0, 2, 2, 1, &audio), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(inter.checkin_layer_audio(prog.Ref(), audio), PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_EQ(inter.get_audio_data(prog.Ref(), audio, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            PF_Err_INTERNAL_STRUCT_DAMAGED);
  // add_param after the set-up appends like the set-up's own.
  PF_ParamDef def = Zeroed();
  def.param_type = PF_Param_CHECKBOX;
  std::strcpy(def.name, "Late");
  def.uu.id = 0;
  // The record is passed by pointer, yet the host stores its own copy and moves the id there.
  EXPECT_EQ(inter.add_param(prog.Ref(), 24, &def), PF_Err_NONE);
  EXPECT_EQ(def.uu.id, 0) << "the plug-in's own record is not written";
  // Its id 0 became 24, which "Reset" uses, as do 25 and 26: 27 is free
  // (the unknown kind registered it without a property).
  EXPECT_TRUE(f.File().Properties()->HasProperty("27"));
  EXPECT_EQ(f.File().GetPropertyNameFromIndex(24), "27");
  // A second definition at an index already in use is refused, as in the set-up.
  EXPECT_EQ(inter.add_param(prog.Ref(), 24, &def), PF_Err_BAD_CALLBACK_PARAM);
}

// A NaN or infinite default, or a limit that stays NaN or infinite, is
// refused before anything is stored, as the native host's parameter creation
// refuses it.
// The other numeric types hold integers and fixed-point numbers: even at
// their extremes every default and limit stored is a finite number.
TEST(AEParams, IntegerAndFixedPointTypesStoreFiniteNumbersAtTheirExtremes) {
  // The extreme values of A_long; read as 16.16 fixed point, hi is just under 32768, still a
  // finite number.
  constexpr A_long lo = std::numeric_limits<A_long>::min(), hi = std::numeric_limits<A_long>::max();
  struct Case {
    const char* name;
    PF_ParamType type;
    void (*fill)(PF_ParamDef&);
  } cases[] = {
      {"slider", PF_Param_SLIDER,
       [](PF_ParamDef& d) {
         d.u.sd.valid_min = d.u.sd.slider_min = lo;
         d.u.sd.valid_max = d.u.sd.slider_max = d.u.sd.dephault = hi;
       }},
      {"fixed slider", PF_Param_FIX_SLIDER,
       [](PF_ParamDef& d) {
         d.u.fd.valid_min = d.u.fd.slider_min = d.u.fd.dephault = lo;
         d.u.fd.valid_max = d.u.fd.slider_max = hi;
       }},
      {"angle", PF_Param_ANGLE, [](PF_ParamDef& d) { d.u.ad.dephault = hi; }},
      {"point", PF_Param_POINT,
       [](PF_ParamDef& d) {
         d.u.td.x_dephault = lo;
         d.u.td.y_dephault = hi;
       }},
      {"colour", PF_Param_COLOR, [](PF_ParamDef& d) { d.u.cd.dephault = PF_Pixel{255, 255, 255, 255}; }},
      {"checkbox", PF_Param_CHECKBOX, [](PF_ParamDef& d) { d.u.bd.dephault = 1; }},
  };
  ParamsFixture f;
  const PF_InteractCallbacks inter = f.Inter();
  // Index -1 appends; ids start above 950 to keep clear of the ids the plug-in's set-up uses.
  ae::PFProg prog(PF_Cmd_PARAMS_SETUP, &f.Manager(), &f.File(), &f.Instance());
  A_long id = 950;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PF_ParamDef def = Zeroed();
    def.param_type = c.type;
    def.uu.id = ++id;
    std::strcpy(def.name, "Number");
    c.fill(def);
    ASSERT_EQ(inter.add_param(prog.Ref(), -1, &def), PF_Err_NONE);
    const std::string key = std::to_string(id);
    ASSERT_TRUE(f.File().Properties()->HasProperty(key));
    // Each stored default and both range limits must be finite numbers, whatever the type turns
    // the extremes into.
    EXPECT_TRUE(project::PropertyValueIsFinite(f.File().Properties()->DefaultValue(key)));
    const project::PropertyValueRange range = f.File().Properties()->Range(key);
    EXPECT_TRUE(project::PropertyValueIsFinite(range.Minimum()));
    EXPECT_TRUE(project::PropertyValueIsFinite(range.Maximum()));
  }
}

TEST(AEParams, NonFiniteNumbersAreRefused) {
  const float nanF = std::numeric_limits<float>::quiet_NaN(), infF = std::numeric_limits<float>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    PF_ParamType type;
    float dephault, min, max;  // float slider: its valid range
    double x, y, z;            // 3D point
    PF_Err answer;
    // The float slider's slider range, when it differs from its valid one.
    float sliderMin = 0.0f, sliderMax = 0.0f;
    bool ownSlider = false;
  } cases[] = {
      {"finite slider", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0, PF_Err_NONE},
      {"NaN slider default", PF_Param_FLOAT_SLIDER, nanF, -1.0f, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"infinite slider default", PF_Param_FLOAT_SLIDER, -infF, -1.0f, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"NaN slider minimum", PF_Param_FLOAT_SLIDER, 0.5f, nanF, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"NaN slider maximum", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, nanF, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"minimum at plus infinity", PF_Param_FLOAT_SLIDER, 0.5f, infF, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"maximum at minus infinity", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, -infF, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM},
      // Infinite limits on their own sides stand for none: the float range.
      {"unbounded slider", PF_Param_FLOAT_SLIDER, 0.5f, -infF, infF, 0, 0, 0, PF_Err_NONE},
      {"NaN slider-range minimum", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM, nanF,
       1.0f, true},
      {"NaN slider-range maximum", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0, PF_Err_BAD_CALLBACK_PARAM, -1.0f,
       nanF, true},
      {"slider-range minimum at plus infinity", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0,
       PF_Err_BAD_CALLBACK_PARAM, infF, 1.0f, true},
      {"slider-range maximum at minus infinity", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0,
       PF_Err_BAD_CALLBACK_PARAM, -1.0f, -infF, true},
      {"slider range open on its own sides", PF_Param_FLOAT_SLIDER, 0.5f, -1.0f, 1.0f, 0, 0, 0, PF_Err_NONE, -infF,
       infF, true},
      {"finite point", PF_Param_POINT_3D, 0, 0, 0, 50, 50, -100, PF_Err_NONE},
      {"NaN point x", PF_Param_POINT_3D, 0, 0, 0, nan, 50, 0, PF_Err_BAD_CALLBACK_PARAM},
      {"infinite point z", PF_Param_POINT_3D, 0, 0, 0, 50, 50, -inf, PF_Err_BAD_CALLBACK_PARAM},
      {"point y past the float range", PF_Param_POINT_3D, 0, 0, 0, 50, 1e300, 0, PF_Err_BAD_CALLBACK_PARAM},
  };
  ParamsFixture f;
  const PF_InteractCallbacks inter = f.Inter();
  ae::PFProg prog(PF_Cmd_PARAMS_SETUP, &f.Manager(), &f.File(), &f.Instance());
  // Ids from 901 on, each case its own, so a refused case can be checked by its name staying
  // absent.
  A_long id = 900;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PF_ParamDef def = Zeroed();
    def.param_type = c.type;
    def.uu.id = ++id;
    const std::string key = std::to_string(id);
    std::strcpy(def.name, "Number");
    // Without ownSlider the slider range is the valid range, so one bad limit reaches both.
    if (c.type == PF_Param_FLOAT_SLIDER) {
      def.u.fs_d.dephault = c.dephault;
      def.u.fs_d.valid_min = def.u.fs_d.slider_min = c.min;
      def.u.fs_d.valid_max = def.u.fs_d.slider_max = c.max;
      if (c.ownSlider) {
        def.u.fs_d.slider_min = c.sliderMin;
        def.u.fs_d.slider_max = c.sliderMax;
      }
    } else {
      def.u.point3d_d.x_value = c.x;
      def.u.point3d_d.y_value = c.y;
      def.u.point3d_d.z_value = c.z;
    }
    // A refused definition must leave both the parameter count and the properties as they were.
    const int before = f.File().NumberOfParams();
    EXPECT_EQ(inter.add_param(prog.Ref(), -1, &def), c.answer);
    const bool added = c.answer == PF_Err_NONE;
    EXPECT_EQ(f.File().NumberOfParams(), before + (added ? 1 : 0));
    EXPECT_EQ(f.File().Properties()->HasProperty(key), added);
    if (added) {
      const PropertyValue value = f.File().Properties()->DefaultValue(key);
      if (c.type == PF_Param_FLOAT_SLIDER) {
        EXPECT_EQ(boost::get<float>(value), c.dephault);
        const project::PropertyValueRange range = f.File().Properties()->Range(key);
        // Infinite limits are stored clamped to the float range: −inf to +inf becomes lowest to
        // max, while finite limits such as −1 and 1 stay as given.
        EXPECT_EQ(boost::get<float>(range.Minimum()), std::max(c.min, std::numeric_limits<float>::lowest()));
        EXPECT_EQ(boost::get<float>(range.Maximum()), std::min(c.max, std::numeric_limits<float>::max()));
      } else {
        // Near rather than equal: the conversion goes through single precision, as with the Light
        // row in the set-up test; z is kept as given.
        const auto point = boost::get<project::Point3D>(value);
        // The middle of the 1280 x 720 frame.
        EXPECT_NEAR(point.x, 0.0f, 1e-3);
        EXPECT_NEAR(point.y, 0.0f, 1e-3);
        EXPECT_EQ(point.z, -100.0f);
      }
    }
  }
}

}  // namespace
