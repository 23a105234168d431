/*
 * Stamps out one node class per simple control kind with a single macro, so the classes differ
 * only in their name and the kind that NodeType reports.
 */
#pragma once
// Controls that need nothing beyond their label, property name and flags.
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

// The copy constructor is private, so only the class itself can copy a node. Copy assignment is
// already deleted in the base.
#define KAVO_PROJECT_SIMPLE_UI_NODE(ClassName, Kind)                                             \
  class ClassName : public AbstractPluginUITreeNode {                                           \
   public:                                                                                      \
    ClassName(const Ptr& parent, std::wstring label, std::string name, int flags)               \
        : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags) {}         \
    ~ClassName() override = default;                                                            \
    NodeKind NodeType() const override { return Kind; }                                         \
                                                                                                \
   private:                                                                                     \
    ClassName(const ClassName& other) : AbstractPluginUITreeNode(other) {}                      \
  };

// Nine classes, each tied to one NodeKind. The macro is undefined after the last use so its name
// does not reach files that include this header.
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIButton, KindButton)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUICheckBox, KindCheckBox)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIColorPicker, KindColorPicker)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIDirectoryPicker, KindDirectoryPicker)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUILabel, KindLabel)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUILayerPicker, KindLayerPicker)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIMultiLineString, KindMultiLineString)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIOrientation, KindOrientation)
KAVO_PROJECT_SIMPLE_UI_NODE(PluginUIString, KindString)

#undef KAVO_PROJECT_SIMPLE_UI_NODE

}  // namespace kavo::project
