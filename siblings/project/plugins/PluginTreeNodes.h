/*
 * Each node owns its children through shared pointers and reports its kind through NodeType.
 * Category nodes keep whatever type they were built with. Plug-in nodes hold only a weak pointer
 * to their plug-in.
 */
#pragma once
// Nodes of the plug-in category tree the engine builds for the application:
// the root (type 0), categories (1) and plug-ins (2).
#include <memory>
#include <string>
#include <vector>

namespace kavo::project {

class AbstractPlugin;

class AbstractPluginTreeNode {
 public:
  using ChildList = std::vector<std::shared_ptr<AbstractPluginTreeNode>>;

  explicit AbstractPluginTreeNode(std::wstring name = std::wstring()) : name_(std::move(name)) {}
  virtual ~AbstractPluginTreeNode();
  virtual int NodeType() const = 0;
  // Returns the list by reference, so callers add and remove children in place.
  virtual ChildList& Children() { return children_; }
  virtual const ChildList& Children() const { return children_; }

  const std::wstring& Name() const { return name_; }
  void SetName(std::wstring name) { name_ = std::move(name); }

 private:
  std::wstring name_;
  ChildList children_;
};

class PluginTreeCategoryNode : public AbstractPluginTreeNode {
 public:
  enum : int { RootNode = 0, CategoryNode = 1 };
  // The type defaults to CategoryNode; the root passes RootNode. The value is stored unchecked.
  explicit PluginTreeCategoryNode(std::wstring name = std::wstring(), int type = CategoryNode)
      : AbstractPluginTreeNode(std::move(name)), type_(type) {}
  int NodeType() const override { return type_; }

 private:
  int type_;
};

class PluginTreePluginNode : public AbstractPluginTreeNode {
 public:
  enum : int { PluginNode = 2 };
  PluginTreePluginNode(std::wstring name, std::weak_ptr<AbstractPlugin> plugin)
      : AbstractPluginTreeNode(std::move(name)), plugin_(std::move(plugin)) {}
  int NodeType() const override { return PluginNode; }
  // Null once the plug-in is gone, because the tree never keeps plug-ins alive.
  std::shared_ptr<AbstractPlugin> Plugin() const { return plugin_.lock(); }

 private:
  std::weak_ptr<AbstractPlugin> plugin_;
};

}  // namespace kavo::project
