#pragma once
// A node of a plug-in's control tree: a group or one control bound to a
// property by name. Children are kept in the order they were appended.
#include <memory>
#include <string>
#include <vector>

namespace kavo::project {

class AbstractPluginUITreeNode : public std::enable_shared_from_this<AbstractPluginUITreeNode> {
 public:
  enum NodeKind : int {
    KindRoot = 0,
    KindGroup,
    KindButton,
    KindCheckBox,
    KindColorPicker,
    KindDirectoryPicker,
    KindLabel,
    KindLayerPicker,
    KindMultiLineString,
    KindOrientation,
    KindString,
    KindSliderFloat,
    KindSliderInt,
    KindFilePicker,
    KindComboBox,
    KindPreset,
    KindPoint,
    KindPoint3D,
    KindAngle,
    KindCustomControl,
    KindColorWheels,
    KindHistogram
  };

  using Ptr = std::shared_ptr<AbstractPluginUITreeNode>;
  using ChildList = std::vector<Ptr>;

  // Does not append itself to `parent`: the builder of the tree does.
  AbstractPluginUITreeNode(const Ptr& parent, std::wstring label, std::string name, int flags);
  virtual ~AbstractPluginUITreeNode();

  virtual NodeKind NodeType() const = 0;

  Ptr ParentNode() const { return parent_.lock(); }
  const std::wstring& Label() const { return label_; }
  const std::string& Name() const { return name_; }
  int Flags() const { return flags_; }
  ChildList& Children() { return children_; }
  const ChildList& Children() const { return children_; }
  void AppendChild(const Ptr& child) { children_.push_back(child); }

 protected:
  AbstractPluginUITreeNode(const AbstractPluginUITreeNode& other);
  AbstractPluginUITreeNode& operator=(const AbstractPluginUITreeNode&) = delete;

 private:
  std::weak_ptr<AbstractPluginUITreeNode> parent_;
  std::wstring label_;
  std::string name_;
  int flags_;
  ChildList children_;
};

}  // namespace kavo::project
