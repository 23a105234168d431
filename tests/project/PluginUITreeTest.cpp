/*
 * Tests the plug-in UI node tree. Every control class reports the NodeKind, parent, flags, label
 * and name it was constructed with. Groups nest through AppendChild, and parents are held weakly,
 * so releasing the outside references frees the whole tree. Richer controls keep their extra
 * arguments. Constructing a node with a parent does not add it to that parent's children;
 * AppendChild is a separate step the caller must take.
 */
#include <gtest/gtest.h>

#include "siblings/project/ui/PluginUICustomControls.h"
#include "siblings/project/ui/PluginUINode.h"
#include "siblings/project/ui/PluginUIPickers.h"
#include "siblings/project/ui/PluginUISimpleControls.h"
#include "siblings/project/ui/PluginUISliders.h"

namespace kavo::project {
namespace {

using Ptr = AbstractPluginUITreeNode::Ptr;

// Each simple control takes parent, label, name and flags, in that order.
TEST(PluginUITree, SimpleControlsKeepTheirArgumentsAndParent) {
  const Ptr root = PluginUINode::CreateRoot();
  const std::vector<std::pair<Ptr, AbstractPluginUITreeNode::NodeKind>> nodes = {
      {std::make_shared<PluginUIButton>(root, L"Go", "go", 1), AbstractPluginUITreeNode::KindButton},
      {std::make_shared<PluginUICheckBox>(root, L"On", "on", 2), AbstractPluginUITreeNode::KindCheckBox},
      {std::make_shared<PluginUIColorPicker>(root, L"C", "c", 3), AbstractPluginUITreeNode::KindColorPicker},
      {std::make_shared<PluginUIDirectoryPicker>(root, L"D", "d", 4), AbstractPluginUITreeNode::KindDirectoryPicker},
      {std::make_shared<PluginUILabel>(root, L"L", "l", 5), AbstractPluginUITreeNode::KindLabel},
      {std::make_shared<PluginUILayerPicker>(root, L"P", "p", 6), AbstractPluginUITreeNode::KindLayerPicker},
      {std::make_shared<PluginUIMultiLineString>(root, L"M", "m", 7), AbstractPluginUITreeNode::KindMultiLineString},
      {std::make_shared<PluginUIOrientation>(root, L"O", "o", 8), AbstractPluginUITreeNode::KindOrientation},
      {std::make_shared<PluginUIString>(root, L"S", "s", 9), AbstractPluginUITreeNode::KindString},
  };
  // Flags run 1 to 9 in the order of nodes, so each node is checked against its own value and a
  // mix-up between nodes shows.
  int flags = 1;
  for (const auto& n : nodes) {
    EXPECT_EQ(n.first->NodeType(), n.second);
    EXPECT_EQ(n.first->ParentNode(), root);
    EXPECT_EQ(n.first->Flags(), flags++);
    EXPECT_TRUE(n.first->Children().empty());
  }
  EXPECT_EQ(nodes[0].first->Label(), L"Go");
  EXPECT_EQ(nodes[0].first->Name(), "go");
  EXPECT_TRUE(root->Children().empty());  // appending is the builder's business
}

TEST(PluginUITree, GroupsNestAndParentsAreWeak) {
  Ptr root = PluginUINode::CreateRoot();
  EXPECT_EQ(root->NodeType(), AbstractPluginUITreeNode::KindRoot);
  EXPECT_EQ(root->ParentNode(), nullptr);
  // Creating the group sets its parent; AppendChild is still needed for the root to list it.
  Ptr group = PluginUINode::CreatePropertyGroup(root, L"Advanced");
  root->AppendChild(group);
  EXPECT_EQ(group->NodeType(), AbstractPluginUITreeNode::KindGroup);
  EXPECT_EQ(group->Label(), L"Advanced");
  EXPECT_EQ(group->ParentNode(), root);
  // After units and name come flags 1 and four range values. The fourth, 50, reads back as
  // DisplayMaximum, and the last argument, 2, as Decimals.
  auto slider = std::make_shared<PluginUISliderFloat>(group, L"Radius", L"px", "radius", 1, 0.0f, 100.0f, 0.0f,
                                                      50.0f, 2);
  group->AppendChild(slider);
  EXPECT_EQ(root->Children().front()->Children().front(), slider);
  EXPECT_EQ(slider->Units(), L"px");
  EXPECT_EQ(slider->DisplayMaximum(), 50.0f);
  EXPECT_EQ(slider->Decimals(), 2);

  // The tree owns downwards only: dropping the root frees everything.
  std::weak_ptr<AbstractPluginUITreeNode> weakRoot = root;
  std::weak_ptr<AbstractPluginUITreeNode> weakGroup = group;
  // Without weak parents the root and group would keep each other alive through the group's parent
  // pointer and the root's child list. Both must expire once all three outside references are
  // gone.
  group.reset();
  root.reset();
  slider.reset();
  EXPECT_TRUE(weakRoot.expired());
  EXPECT_TRUE(weakGroup.expired());
}

TEST(PluginUITree, RicherControlsKeepTheirExtras) {
  const Ptr root = PluginUINode::CreateRoot();
  const int values[] = {10, 20, 30};
  // Items keep the '|'-separated list exactly as given.
  PluginUIComboBox combo(root, L"Mode", "mode", 0, L"A|B|C", values);
  EXPECT_EQ(combo.Items(), L"A|B|C");
  EXPECT_EQ(combo.Values(), values);
  PluginUIFilePicker picker(root, L"File", "file", 0, PluginUIFilePicker::Open, L"*.cube");
  EXPECT_EQ(picker.PickerMode(), PluginUIFilePicker::Open);
  PluginUIPoint3D p3(root, L"P", "p", 0, {-1, -2, -3}, {1, 2, 3}, true);
  EXPECT_EQ(p3.Maximum(), (zytl::matl::ZyPoint<3, float>(1, 2, 3)));
  PluginUIAngle angle(root, L"A", "a", 0, 0.0f, 359.9f, false);
  EXPECT_EQ(angle.Maximum(), 359.9f);
  // A preset control takes flags 0x40 and the names of its save and delete properties.
  PluginUIPreset preset(root, L"", "pluginPreset", 0x40, "pluginPresetSave", "pluginPresetDelete");
  EXPECT_EQ(preset.DeletePropertyName(), "pluginPresetDelete");
  PluginUIColorWheels::PropertyNames wheelNames;
  // A colour wheel control takes twelve property names; the last, index 11, is read back.
  for (int i = 0; i < 12; ++i) wheelNames.Names[i] = "w" + std::to_string(i);
  PluginUIColorWheels wheels(root, L"W", "w", 0, wheelNames);
  EXPECT_EQ(wheels.Names().Names[11], "w11");
  PluginUIHistogram::PropertyNames h;
  h.Names = {"a", "b", "c", "d", "e"};
  // A histogram takes five name sets; Names()[4] is the fifth, and its fifth name is "e".
  PluginUIHistogram histogram(root, L"H", "h", 0, h, h, h, h, h);
  EXPECT_EQ(histogram.Names()[4].Names[4], "e");
  // After 0.5 come four integers, and Integers()[3] is the last of them, 4.
  PluginUICustomControl custom(root, L"X", "x", 0, 0.5, 1, 2, 3, 4);
  EXPECT_EQ(custom.Integers()[3], 4);
}

}  // namespace
}  // namespace kavo::project
