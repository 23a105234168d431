/*
 * Holds numeric controls. Each one stores its value bounds and, for the sliders, separate display
 * bounds and a units text, all as given and without checks. The angle dial instead carries a
 * multi-turn switch.
 */
#pragma once
// Numeric controls: float and int sliders and the angle dial.
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

// Neither bound pair is checked, so the display range may lie inside or outside the value range.
// Decimals is stored as given.
class PluginUISliderFloat : public AbstractPluginUITreeNode {
 public:
  // Units comes between label and name, and both are wide strings, so swapping label and units
  // still compiles and silently shows the wrong text.
  PluginUISliderFloat(const Ptr& parent, std::wstring label, std::wstring units, std::string name, int flags,
                      float minimum, float maximum, float displayMinimum, float displayMaximum, int decimals)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        units_(std::move(units)), min_(minimum), max_(maximum), displayMin_(displayMinimum),
        displayMax_(displayMaximum), decimals_(decimals) {}
  NodeKind NodeType() const override { return KindSliderFloat; }
  const std::wstring& Units() const { return units_; }
  float Minimum() const { return min_; }
  float Maximum() const { return max_; }
  float DisplayMinimum() const { return displayMin_; }
  float DisplayMaximum() const { return displayMax_; }
  int Decimals() const { return decimals_; }

 private:
  std::wstring units_;
  float min_, max_, displayMin_, displayMax_;
  int decimals_;
};

// The same layout as the float slider in whole numbers, with no decimals. The same label and units
// order applies.
class PluginUISliderInt : public AbstractPluginUITreeNode {
 public:
  PluginUISliderInt(const Ptr& parent, std::wstring label, std::wstring units, std::string name, int flags,
                    int minimum, int maximum, int displayMinimum, int displayMaximum)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        units_(std::move(units)), min_(minimum), max_(maximum), displayMin_(displayMinimum),
        displayMax_(displayMaximum) {}
  NodeKind NodeType() const override { return KindSliderInt; }
  const std::wstring& Units() const { return units_; }
  int Minimum() const { return min_; }
  int Maximum() const { return max_; }
  int DisplayMinimum() const { return displayMin_; }
  int DisplayMaximum() const { return displayMax_; }

 private:
  std::wstring units_;
  int min_, max_, displayMin_, displayMax_;
};

// The minimum and maximum are stored unchecked beside the multi-turn switch, and IsMultiTurn
// returns that switch.
class PluginUIAngle : public AbstractPluginUITreeNode {
 public:
  PluginUIAngle(const Ptr& parent, std::wstring label, std::string name, int flags, float minimum, float maximum,
                bool multiTurn)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        min_(minimum), max_(maximum), multiTurn_(multiTurn) {}
  NodeKind NodeType() const override { return KindAngle; }
  float Minimum() const { return min_; }
  float Maximum() const { return max_; }
  bool IsMultiTurn() const { return multiTurn_; }

 private:
  float min_, max_;
  bool multiTurn_;
};

}  // namespace kavo::project
