/*
 * Holds the control nodes whose data goes beyond one property: a plug-in-drawn area carrying
 * plug-in values, colour wheels naming twelve properties, and a histogram naming five sets of
 * five. Each class only stores what its constructor gets and returns it through getters, and each
 * reports its kind through NodeType.
 */
#pragma once
// Controls the application draws itself: a plug-in-drawn area, colour
// wheels and histograms, bound to several properties by name.
#include <array>
#include <string>

#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

// The double and the four ints are kept exactly as given, and Real and Integers return them
// unchanged.
class PluginUICustomControl : public AbstractPluginUITreeNode {
 public:
  // The double and the four ints are the plug-in's, passed on unread.
  PluginUICustomControl(const Ptr& parent, std::wstring label, std::string name, int flags, double d, int i1,
                        int i2, int i3, int i4)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags), d_(d), i_{i1, i2, i3, i4} {}
  NodeKind NodeType() const override { return KindCustomControl; }
  double Real() const { return d_; }
  const std::array<int, 4>& Integers() const { return i_; }

 private:
  double d_;
  std::array<int, 4> i_;
};

class PluginUIColorWheels : public AbstractPluginUITreeNode {
 public:
  // Wrapping the array in a struct lets the names be passed by value and moved into names_ in one
  // step.
  struct PropertyNames {
    // Twelve names, kept in the order given.
    std::array<std::string, 12> Names;
  };
  PluginUIColorWheels(const Ptr& parent, std::wstring label, std::string name, int flags, PropertyNames names)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags), names_(std::move(names)) {}
  NodeKind NodeType() const override { return KindColorWheels; }
  const PropertyNames& Names() const { return names_; }

 private:
  PropertyNames names_;
};

class PluginUIHistogram : public AbstractPluginUITreeNode {
 public:
  struct PropertyNames {
    std::array<std::string, 5> Names;
  };
  // Takes all five name sets as one array, moved in whole.
  PluginUIHistogram(const Ptr& parent, std::wstring label, std::string name, int flags,
                    std::array<PropertyNames, 5> names)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags), names_(std::move(names)) {}
  // Copies n1 through n5 into names_[0] through names_[4] in that order, giving 25 names in all.
  PluginUIHistogram(const Ptr& parent, std::wstring label, std::string name, int flags, const PropertyNames& n1,
                    const PropertyNames& n2, const PropertyNames& n3, const PropertyNames& n4,
                    const PropertyNames& n5)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags), names_{n1, n2, n3, n4, n5} {}
  NodeKind NodeType() const override { return KindHistogram; }
  const std::array<PropertyNames, 5>& Names() const { return names_; }

 private:
  std::array<PropertyNames, 5> names_;
};

}  // namespace kavo::project
