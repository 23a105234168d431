/*
 * Tests the plug-in interfaces. It covers registering 2D plug-ins in a ZyList and finding them by
 * ID, and the defaults AbstractPlugin gives TestPlugin2D. It also covers the numeric mouse event
 * and cursor codes, the built-in Curves2DPlugin, translation through Qt, EffectInstance and
 * Transition seen as AbstractPluginInstance, and the plug-in tree nodes. Each test builds its own
 * objects; only TranslatesInItsOwnContext creates a QCoreApplication, and it installs and then
 * removes a translator around its checks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QTranslator>

#include "siblings/project/plugins/Curves2DPlugin.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/PluginTreeNodes.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/plugins/ZyList.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "tests/project/TestPlugin2D.h"

namespace kavo::project {
namespace {

// A linear search that returns the first plug-in whose ID matches, or nullptr when none does.
std::shared_ptr<AbstractPlugin> FindByID(const ZyList<std::shared_ptr<AbstractPlugin>>& list, const zytl::ZyID& id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p->ID() == id; });
  return it == list.end() ? nullptr : *it;
}

TEST(PluginInterfaces, A2DPluginIsRegisteredInAListAndFoundByID) {
  ZyList<std::shared_ptr<AbstractPlugin>> plugins;
  // The built-in plug-in is created with null callbacks and logging level 0, so it can sit in the
  // list beside test plug-ins.
  plugins.push_back(Curves2DPlugin::Create(nullptr, 0));
  plugins.push_back(std::make_shared<test::TestPlugin2D>("11111111-2222-3333-4444-555555555555", L"Blur"));
  plugins.push_back(std::make_shared<test::TestPlugin2D>("66666666-2222-3333-4444-555555555555", L"Glow"));

  // IDs parsed from the same text compare equal, so the third entry is found.
  const auto glow = FindByID(plugins, zytl::ZyID::FromString("66666666-2222-3333-4444-555555555555"));
  ASSERT_NE(glow, nullptr);
  EXPECT_EQ(glow->Name(), L"Glow");
  EXPECT_EQ(glow->Type(), AbstractPlugin::Type2D);
  // The Type2D answer agrees with the object's real class, so a cast to AbstractPlugin2D succeeds.
  EXPECT_NE(std::dynamic_pointer_cast<AbstractPlugin2D>(glow), nullptr);
  EXPECT_EQ(FindByID(plugins, Curves2DPlugin::PluginID()), plugins.front());
  // A default-constructed ZyID matches none of the three entries.
  EXPECT_EQ(FindByID(plugins, zytl::ZyID()), nullptr);
}

TEST(PluginInterfaces, DefaultsOfTheInterface) {
  test::TestPlugin2D plugin("11111111-2222-3333-4444-555555555555", L"Blur");
  // The default pixel data transform equals a default-constructed 4 x 4 float matrix.
  EXPECT_EQ(plugin.GetPixelDataTransform(nullptr, 0), (zytl::matl::ZyMatrix<4, 4, float>()));
  // The remaining calls show the defaults: About declines, the button name and control layer
  // attachment are empty, there is no overlay and no icon.
  EXPECT_FALSE(plugin.About(true));
  EXPECT_EQ(plugin.OptionsButtonName(), "");
  EXPECT_EQ(plugin.GetControlLayerAttachement(), "");
  EXPECT_EQ(plugin.ViewerOverlayMode(nullptr), AbstractPlugin::OverlayNone);
  EXPECT_EQ(plugin.Icon(), nullptr);
}

TEST(PluginInterfaces, MouseEventAndCursorCodesAreTheOnesTheHostsUse) {
  // Event types: 0 move, 1 button down, 2 button up.
  EXPECT_EQ(AbstractPlugin::MouseMove, 0);
  EXPECT_EQ(AbstractPlugin::MousePress, 1);
  EXPECT_EQ(AbstractPlugin::MouseRelease, 2);
  // Cursor shapes in Qt's numbering, including the busy cursor (16) the
  // After Effects host gives for its other cursors.
  const struct {
    AbstractPlugin::CursorShape shape;
    int code;
  } shapes[] = {{AbstractPlugin::ArrowCursor, 0},     {AbstractPlugin::CrossCursor, 2},
                {AbstractPlugin::SizeVerCursor, 5},   {AbstractPlugin::SizeHorCursor, 6},
                {AbstractPlugin::SizeBDiagCursor, 7}, {AbstractPlugin::SizeFDiagCursor, 8},
                {AbstractPlugin::SizeAllCursor, 9},   {AbstractPlugin::PointingHandCursor, 13},
                {AbstractPlugin::BusyCursor, 16},     {AbstractPlugin::OpenHandCursor, 17}};
  // Comparing each enumerator as an int pins the numbering.
  for (const auto& c : shapes) EXPECT_EQ(static_cast<int>(c.shape), c.code);
}

TEST(Curves2DPlugin, IsARegistrableBuiltIn2DEffect) {
  int callbacksStandIn = 0;
  auto* callbacks = reinterpret_cast<AbstractPluginManager::Callbacks*>(&callbacksStandIn);  // only stored
  // Create keeps the callbacks pointer and the logging level as given; the test only compares the
  // pointer back.
  const auto curves = Curves2DPlugin::Create(callbacks, 1);
  EXPECT_EQ(curves->Callbacks(), callbacks);
  EXPECT_EQ(curves->Logging(), 1u);
  EXPECT_EQ(curves->ID(), Curves2DPlugin::PluginID());
  EXPECT_FALSE(curves->ID().IsNull());
  EXPECT_EQ(curves->Type(), AbstractPlugin::Type2D);
  EXPECT_EQ(curves->Name(), L"Curves");
  // Key 65 with text "A" on a control named "curve" is not handled, so false comes back.
  EXPECT_FALSE(curves->CustomUIKeyEvent(nullptr, "curve", 0, AbstractPlugin::KeyPress, 65, "A"));
  // Its timeline property set has a "mix" property and its timeline UI tree has children.
  EXPECT_TRUE(curves->Properties(AbstractPlugin::LocationTimeline)->HasProperty("mix"));
  EXPECT_FALSE(curves->UI(AbstractPlugin::LocationTimeline)->Children().empty());

  AbstractPlugin2D::LayerChain layers;
  int g[4] = {7, 7, 7, 7};
  alignas(8) unsigned char textureBytes[256] = {};
  auto& texture = *reinterpret_cast<tagKavoTexture*>(textureBytes);  // never looked into
  EXPECT_EQ(curves->GetRenderGrowth(nullptr, layers, nullptr, texture, 10, 10, 1, 1, false, nullptr, 0, 0, 0, 0, 1,
                                    &g[0], &g[1], &g[2], &g[3]),
            0);
  EXPECT_EQ(g[0] + g[1] + g[2] + g[3], 0);
  // With these null and empty inputs, Render reports kRenderNotAvailable rather than drawing.
  EXPECT_EQ(curves->Render(nullptr, layers, nullptr, 0, texture, texture, 10, 10, 1, 0, 1, false, nullptr, nullptr,
                           nullptr, nullptr, nullptr, 0, 0, 0, 0, 1, 0, 0, 0, 0),
            Curves2DPlugin::kRenderNotAvailable);
}

// Answers only "Curves" in the context "Curves2DPlugin" with "Kurven". Any other text gets an
// empty QString, which leaves the source text in place.
class FixedTranslator : public QTranslator {
 public:
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (QString(context) == "Curves2DPlugin" && QString(source) == "Curves") return "Kurven";
    return QString();
  }
  // Reports itself as non-empty although it loads no catalogue.
  bool isEmpty() const override { return false; }
};

TEST(Curves2DPlugin, TranslatesInItsOwnContext) {
  // Before any application or translator exists, tr returns the source text.
  EXPECT_EQ(Curves2DPlugin::tr("Curves"), "Curves");  // no catalogue yet
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  // QCoreApplication keeps references to argc and argv, so both are locals that outlive it in this
  // scope.
  QCoreApplication app(argc, argv);
  FixedTranslator translator;
  ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
  EXPECT_EQ(Curves2DPlugin::tr("Curves"), "Kurven");
  // trUtf8 goes the same way as tr.
  EXPECT_EQ(Curves2DPlugin::trUtf8("Curves"), "Kurven");
  EXPECT_EQ(Curves2DPlugin::tr("Mix"), "Mix");
  // Name is translated when the plug-in is created, so one created after installation carries
  // "Kurven".
  EXPECT_EQ(Curves2DPlugin::Create(nullptr, 0)->Name(), L"Kurven");
  // Removed while both objects exist; the translator is declared after the application and is
  // destroyed first.
  QCoreApplication::removeTranslator(&translator);
}

TEST(PluginInstance, CarriesItsPluginsPropertiesStateAndBytes) {
  auto plugin = std::make_shared<test::TestPlugin2D>("11111111-2222-3333-4444-555555555555", L"Blur");
  const auto id = zytl::ZyID::FromString("aaaaaaaa-2222-3333-4444-555555555555");
  const auto layer = zytl::ZyID::FromString("bbbbbbbb-2222-3333-4444-555555555555");
  const auto composition = zytl::ZyID::FromString("cccccccc-2222-3333-4444-555555555555");
  // Arguments are kind, ID, plug-in, a null, the parent layer ID and the parent timeline ID.
  EffectInstance instance(AbstractPluginInstance::KindEffect, id, plugin, nullptr, layer, composition);
  AbstractPluginInstance& abstract = instance;

  EXPECT_EQ(abstract.Kind(), AbstractPluginInstance::KindEffect);
  EXPECT_EQ(abstract.ID(), id);
  EXPECT_EQ(instance.ParentID(), layer);
  EXPECT_EQ(instance.ParentTimelineID(), composition);
  EXPECT_EQ(abstract.Plugin(), plugin);
  // Its own copy of the plug-in's property set.
  ASSERT_NE(abstract.Properties(), plugin->Properties(AbstractPlugin::LocationTimeline));
  abstract.Properties()->SetStaticValue("strength", 80.0f);
  // The plug-in's own value stays at its default of 50 after the instance set 80, which shows the
  // two sets are separate.
  EXPECT_EQ(StaticValueAs<float>(*plugin->Properties(AbstractPlugin::LocationTimeline), "strength"), 50.0f);

  EXPECT_EQ(abstract.EditLink(), nullptr);
  // SetEditLink stores the link's address, so the link must live as long as the instance uses it.
  EditLink link(true);
  instance.SetEditLink(&link);
  ASSERT_NE(abstract.EditLink(), nullptr);
  EXPECT_TRUE(abstract.EditLink()->IsActive());

  // A property the plug-in declares starts in state 1.
  EXPECT_EQ(instance.PropertyState("strength"), 1);
  abstract.SetPropertyState("strength", 0);
  EXPECT_EQ(instance.PropertyState("strength"), 0);
  // Each PropertyChanged call is recorded with its name and reason, here reason 3, in
  // ReportedChanges.
  abstract.PropertyChanged("strength", 3);
  EXPECT_EQ(instance.ReportedChanges(), (std::vector<std::pair<std::string, ChangeReason>>{{"strength", 3}}));

  int data = 0;
  abstract.SetPluginInstanceData(&data);
  EXPECT_EQ(abstract.PluginInstanceData(), &data);

  XmlDocument doc;
  XmlNode node = doc.CreateRoot("Effect");
  // The bytes include 0, 0xfe and 0xff, none of which are text, and they must survive the trip
  // through XML text exactly.
  const unsigned char bytes[] = {0, 1, 2, 0xfe, 0xff};
  abstract.WriteInstanceBytes(doc, node, bytes, 5);
  const XmlDocument back = XmlDocument::FromString(doc.ToString());
  EXPECT_EQ(PluginInstance::ReadInstanceBytes(back.Root()), std::vector<unsigned char>(bytes, bytes + 5));
  // A node without instance bytes reads as an empty vector.
  EXPECT_TRUE(PluginInstance::ReadInstanceBytes(XmlDocument::FromString("<Effect/>").Root()).empty());
}

TEST(PluginInstance, TransitionKnowsItsClips) {
  const auto from = zytl::ZyID::FromString("aaaaaaaa-2222-3333-4444-555555555555");
  const auto to = zytl::ZyID::FromString("bbbbbbbb-2222-3333-4444-555555555555");
  // With no plug-in, the transition keeps its from and to clips, relative start 12 and length 30,
  // and has no properties.
  Transition t(zytl::ZyID(), nullptr, nullptr, from, to, 12, 30);
  EXPECT_EQ(t.Kind(), AbstractPluginInstance::KindTransition);
  EXPECT_EQ(t.FromObject(), from);
  EXPECT_EQ(t.ToObject(), to);
  EXPECT_EQ(t.RelativeStartFrame(), 12);
  EXPECT_EQ(t.Length(), 30);
  EXPECT_TRUE(t.Properties()->PropertyNames().empty());
}

TEST(PluginTree, NodeTypesAndWeakPlugins) {
  // Root, category and plug-in nodes report types 0, 1 and 2; a category made without a kind is a
  // category.
  auto root = std::make_shared<PluginTreeCategoryNode>(L"", PluginTreeCategoryNode::RootNode);
  auto category = std::make_shared<PluginTreeCategoryNode>(L"Blur");
  auto plugin = std::make_shared<test::TestPlugin2D>("11111111-2222-3333-4444-555555555555", L"Soft");
  auto leaf = std::make_shared<PluginTreePluginNode>(plugin->Name(), plugin);
  root->Children().push_back(category);
  category->Children().push_back(leaf);
  EXPECT_EQ(root->NodeType(), 0);
  EXPECT_EQ(category->NodeType(), 1);
  EXPECT_EQ(leaf->NodeType(), 2);
  // Goes through the const Children overload of the base class.
  EXPECT_EQ(static_cast<const AbstractPluginTreeNode&>(*root).Children().front()->Name(), L"Blur");
  EXPECT_EQ(leaf->Plugin(), plugin);
  // The leaf holds its plug-in weakly: once the last owner lets go, Plugin returns nullptr.
  plugin.reset();
  EXPECT_EQ(leaf->Plugin(), nullptr);
}

}  // namespace
}  // namespace kavo::project
