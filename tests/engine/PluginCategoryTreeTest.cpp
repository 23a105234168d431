// The category tree of the plug-in browser: order, categories, "Hidden".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginCategoryTree.h"
#include "siblings/project/plugins/Curves2DPlugin.h"

namespace kavo::pendrel {
namespace {

// Any plug-in will do; only its name and path count here.
class NamedPlugin : public project::Curves2DPlugin {
 public:
  // The base part gets a null first argument and zero; the tests only touch the two overrides
  // below, so the base is never used beyond construction.
  NamedPlugin(std::wstring path, std::wstring name)
      : Curves2DPlugin(nullptr, 0), path_(std::move(path)), name_(std::move(name)) {}
  std::wstring Name() const override { return name_; }
  // BuildCategoryTree splits this on "|" into nested categories, so each case's path decides where
  // the plug-in lands.
  std::wstring CategoryPath() const override { return path_; }

 private:
  std::wstring path_;
  std::wstring name_;
};

// "name(children)" for categories, "[name]" for plug-ins.
std::wstring Shape(const project::AbstractPluginTreeNode& node) {
  // A plug-in node can have children: when a later path part matches its name, as in "Fx|Blur"
  // after a plug-in named "Blur", the category's plug-ins hang under that plug-in, giving
  // "[Blur]([Gaussian])".
  if (node.NodeType() == project::PluginTreePluginNode::PluginNode && node.Children().empty()) {
    return L"[" + node.Name() + L"]";
  }
  std::wstring text = node.NodeType() == project::PluginTreePluginNode::PluginNode ? L"[" + node.Name() + L"]"
                                                                                     : node.Name();
  text += L"(";
  // Children print in stored order with one space between them, so the expected strings check the
  // sort order as well as the nesting.
  for (std::size_t i = 0; i < node.Children().size(); ++i) {
    if (i > 0) text += L" ";
    text += Shape(*node.Children()[i]);
  }
  return text + L")";
}

// Each case builds a fresh tree and compares its printed shape. Empty parts become categories with
// an empty name, so "A||B" prints "A((B([x])))". The UTF-16 case sorts "z" first, then U+1F600,
// whose high surrogate is below U+E000, and then U+E000.
TEST(PluginCategoryTree, Table) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> plugins;  // path, name
    std::wstring tree;
  } cases[] = {
      {"names within a category, then its sub-category",
       {{L"Blur|Fast", L"Z"}, {L"Blur", L"B"}, {L"Blur", L"A"}},
       L"Root(Blur([A] [B] Fast([Z])))"},
      {"empty parts", {{L"A||B", L"x"}, {L"|C", L"y"}}, L"Root(A((B([x]))) (C([y])))"},
      {"Hidden exactly; other spellings are categories",
       {{L"Hidden", L"h"}, {L"hidden", L"l"}, {L"Hidden|Sub", L"s"}},
       L"Root(Hidden(Sub([s])) hidden([l]))"},
      {"a plug-in named like a later category part takes its plug-ins",
       {{L"Fx", L"Blur"}, {L"Fx|Blur", L"Gaussian"}},
       L"Root(Fx([Blur]([Gaussian])))"},
      {"UTF-16 order: beyond U+FFFF before U+E000",
       {{L"C", L"\xe000"}, {L"C", L"\U0001F600"}, {L"C", L"z"}},
       L"Root(C([z] [\U0001F600] [\xe000]))"},
      {"nothing", {}, L"Root()"},
  };
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<project::AbstractPlugin>> plugins;
    for (const auto& [path, name] : c.plugins) plugins.push_back(std::make_shared<NamedPlugin>(path, name));
    // The vector is passed by reference and comes back reordered into tree order, which the next
    // test relies on.
    const auto root = BuildCategoryTree(plugins);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->NodeType(), project::PluginTreeCategoryNode::RootNode);
    EXPECT_EQ(Shape(*root), c.tree) << c.what;
    // The list comes back in tree order, hidden plug-ins included.
    EXPECT_EQ(plugins.size(), c.plugins.size()) << c.what;
  }
}

TEST(PluginCategoryTree, PluginNodesPointAtTheirPlugins) {
  std::vector<std::shared_ptr<project::AbstractPlugin>> plugins = {std::make_shared<NamedPlugin>(L"B", L"two"),
                                                                   std::make_shared<NamedPlugin>(L"A", L"one")};
  // Keep the "B" plug-in: category "A" sorts first, so after the build this plug-in is expected at
  // index 1.
  const auto second = plugins[0];
  const auto root = BuildCategoryTree(plugins);
  EXPECT_EQ(plugins[1], second);
  // Root child 1 is category "B", and its only child is the plug-in node for "two".
  const auto& node = root->Children()[1]->Children()[0];
  ASSERT_EQ(node->NodeType(), project::PluginTreePluginNode::PluginNode);
  EXPECT_EQ(std::static_pointer_cast<project::PluginTreePluginNode>(node)->Plugin(), second);
}

}  // namespace
}  // namespace kavo::pendrel
