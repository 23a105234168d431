#pragma once
// The category tree of the application's plug-in browser.
#include <memory>
#include <vector>

#include "siblings/project/plugins/AbstractPlugin.h"
#include "siblings/project/plugins/PluginTreeNodes.h"

namespace kavo::pendrel {

// Sorts `plugins` by category path, then name (both by UTF-16 code units)
// and returns a root "Root" with one category node per path part and one
// plug-in node per plug-in; the path "Hidden" keeps a plug-in out.
std::shared_ptr<project::AbstractPluginTreeNode> BuildCategoryTree(
    std::vector<std::shared_ptr<project::AbstractPlugin>>& plugins);

}  // namespace kavo::pendrel
