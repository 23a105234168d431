/*
 * Defines the tree node base's empty virtual destructor out of line.
 */
#include "siblings/project/plugins/PluginTreeNodes.h"

namespace kavo::project {

AbstractPluginTreeNode::~AbstractPluginTreeNode() = default;

}  // namespace kavo::project
