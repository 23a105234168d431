/*
 * Holds controls that carry data beyond a label and property name: a file picker's mode and
 * filter, a combo box's item texts and values, a preset's two property names, and the bounds of 2D
 * and 3D points. Every constructor forwards the common fields to the base and stores the rest
 * without checking it.
 */
#pragma once
// Controls that pick a file, an item, a preset or a position.
#include "foundation/zytl/matl/ZyVector.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::project {

class PluginUIFilePicker : public AbstractPluginUITreeNode {
 public:
  // The values are spelled out so each mode keeps its integer value.
  enum Mode : int { Save = 0, Open = 1 };
  PluginUIFilePicker(const Ptr& parent, std::wstring label, std::string name, int flags, Mode mode,
                     std::wstring filter)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        mode_(mode), filter_(std::move(filter)) {}
  NodeKind NodeType() const override { return KindFilePicker; }
  Mode PickerMode() const { return mode_; }
  const std::wstring& Filter() const { return filter_; }

 private:
  Mode mode_;
  std::wstring filter_;
};

// The node keeps only the values pointer and never copies or frees the array, so the array must
// stay valid for as long as the node is read. A null pointer is stored as given.
class PluginUIComboBox : public AbstractPluginUITreeNode {
 public:
  // `items`: the item texts joined with "|"; `values`: the plug-in's value
  // of each item, owned by the plug-in.
  PluginUIComboBox(const Ptr& parent, std::wstring label, std::string name, int flags, std::wstring items,
                   const int* values)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        items_(std::move(items)), values_(values) {}
  NodeKind NodeType() const override { return KindComboBox; }
  const std::wstring& Items() const { return items_; }
  const int* Values() const { return values_; }

 private:
  std::wstring items_;
  const int* values_;
};

// Names two further properties, the save and delete properties, besides the node's own name.
class PluginUIPreset : public AbstractPluginUITreeNode {
 public:
  PluginUIPreset(const Ptr& parent, std::wstring label, std::string name, int flags, std::string saveName,
                 std::string deleteName)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        saveName_(std::move(saveName)), deleteName_(std::move(deleteName)) {}
  NodeKind NodeType() const override { return KindPreset; }
  const std::string& SavePropertyName() const { return saveName_; }
  const std::string& DeletePropertyName() const { return deleteName_; }

 private:
  std::string saveName_;
  std::string deleteName_;
};

// The minimum and maximum are stored without any check that one lies below the other.
class PluginUIPoint : public AbstractPluginUITreeNode {
 public:
  using Point = zytl::matl::ZyPoint<2, float>;
  PluginUIPoint(const Ptr& parent, std::wstring label, std::string name, int flags, const Point& minimum,
                const Point& maximum)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags), min_(minimum), max_(maximum) {}
  NodeKind NodeType() const override { return KindPoint; }
  const Point& Minimum() const { return min_; }
  const Point& Maximum() const { return max_; }

 private:
  Point min_, max_;
};

// Like the 2D point but with three components. The extra flag is stored and returned unread.
class PluginUIPoint3D : public AbstractPluginUITreeNode {
 public:
  using Point = zytl::matl::ZyPoint<3, float>;
  PluginUIPoint3D(const Ptr& parent, std::wstring label, std::string name, int flags, const Point& minimum,
                  const Point& maximum, bool flag)
      : AbstractPluginUITreeNode(parent, std::move(label), std::move(name), flags),
        min_(minimum), max_(maximum), flag_(flag) {}
  NodeKind NodeType() const override { return KindPoint3D; }
  const Point& Minimum() const { return min_; }
  const Point& Maximum() const { return max_; }
  bool Flag() const { return flag_; }

 private:
  Point min_, max_;
  bool flag_;
};

}  // namespace kavo::project
