// The category tree the application shows: every listed plug-in under the
// categories of its "|"-separated path.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/manager/PluginCategoryTree.h"
#include "engine/manager/PluginManagerPrivate.h"
#include "platform/text/Utf.h"
#include "siblings/project/plugins/PluginTreeNodes.h"

namespace kavo::pendrel {

namespace {

// Ordinal over UTF-16 code units, as the application orders names: a
// character beyond U+FFFF (a surrogate pair) sorts before U+E000..U+FFFF.
int CompareUtf16(const std::wstring& a, const std::wstring& b) {
  const std::u16string x = kavo::platform::WideToUtf16(a);
  const std::u16string y = kavo::platform::WideToUtf16(b);
  return x.compare(y);
}

std::vector<std::wstring> SplitPath(const std::wstring& path) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t bar = path.find(L'|', start);
    parts.push_back(path.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start));
    if (bar == std::wstring::npos) break;
    start = bar + 1;
  }
  return parts;
}

}  // namespace

std::shared_ptr<project::AbstractPluginTreeNode> BuildCategoryTree(
    std::vector<std::shared_ptr<project::AbstractPlugin>>& plugins) {
  struct Keyed {
    std::wstring path;
    std::wstring name;
    std::shared_ptr<project::AbstractPlugin> plugin;
    std::size_t position;
  };
  std::vector<Keyed> sorted;
  sorted.reserve(plugins.size());
  for (const auto& plugin : plugins) sorted.push_back({plugin->CategoryPath(), plugin->Name(), plugin, sorted.size()});
  // Equal paths and names keep their registration order.
  std::sort(sorted.begin(), sorted.end(), [](const Keyed& a, const Keyed& b) {
    const int byPath = CompareUtf16(a.path, b.path);
    if (byPath != 0) return byPath < 0;
    const int byName = CompareUtf16(a.name, b.name);
    if (byName != 0) return byName < 0;
    return a.position < b.position;
  });

  auto root = std::make_shared<project::PluginTreeCategoryNode>(L"Root", project::PluginTreeCategoryNode::RootNode);
  for (const Keyed& entry : sorted) {
    if (entry.path == L"Hidden") continue;
    std::shared_ptr<project::AbstractPluginTreeNode> current = root;
    for (const std::wstring& part : SplitPath(entry.path)) {
      // The first child of that name, whatever its kind: a plug-in named like
      // a category part takes that category's plug-ins below it.
      std::shared_ptr<project::AbstractPluginTreeNode> next;
      for (const auto& child : current->Children()) {
        if (child->Name() == part) {
          next = child;
          break;
        }
      }
      if (!next) {
        next = std::make_shared<project::PluginTreeCategoryNode>(part, project::PluginTreeCategoryNode::CategoryNode);
        current->Children().push_back(next);
      }
      current = next;
    }
    current->Children().push_back(std::make_shared<project::PluginTreePluginNode>(entry.name, entry.plugin));
  }
  plugins.clear();
  for (const Keyed& entry : sorted) plugins.push_back(entry.plugin);
  return root;
}

void PluginManager::BuildPluginCategoryTree() {
  std::lock_guard<std::recursive_mutex> lock(d_->registryMutex);
  d_->treeRoot = BuildCategoryTree(d_->plugins);
}

}  // namespace kavo::pendrel
