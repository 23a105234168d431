#pragma once
// A control tree as lines of "label [key] kind 0xflags", children indented
// two spaces below their parent, for comparing whole trees at once.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text/Utf.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::pendrel::ofxtest {

inline std::string ControlLine(const std::string& label, const std::string& key,
                               project::AbstractPluginUITreeNode::NodeKind kind, int flags, int depth = 0) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%02x", flags);
  return std::string(static_cast<size_t>(depth) * 2, ' ') + label + " [" + key + "] " + std::to_string(kind) +
         " 0x" + hex;
}

inline void DescribeControls(const project::AbstractPluginUITreeNode& node, int depth, std::vector<std::string>& out) {
  for (const auto& child : node.Children()) {
    out.push_back(ControlLine(platform::WideToUtf8(child->Label()), child->Name(), child->NodeType(), child->Flags(),
                              depth));
    DescribeControls(*child, depth + 1, out);
  }
}

inline std::vector<std::string> ControlTree(const project::AbstractPluginUITreeNode& root) {
  std::vector<std::string> out;
  DescribeControls(root, 0, out);
  return out;
}

}  // namespace kavo::pendrel::ofxtest
