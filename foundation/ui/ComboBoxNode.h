#pragma once
// A combo-box node, for every plug-in host, that keeps its own copy of the
// item values: the plug-in's array may be gone long before the application
// reads the tree.
#include <string>
#include <utility>
#include <vector>

#include "siblings/project/ui/PluginUIPickers.h"

namespace kavo::pendrel::params {

namespace detail {
// Constructed before the node base, so the base can point at the copy.
struct ComboBoxValueStore {
  explicit ComboBoxValueStore(std::vector<int> v) : values(std::move(v)) {}
  std::vector<int> values;
};
}  // namespace detail

class ComboBoxNode : private detail::ComboBoxValueStore, public project::PluginUIComboBox {
 public:
  ComboBoxNode(const Ptr& parent, std::wstring label, std::string name, int flags, std::wstring items,
               std::vector<int> values)
      : detail::ComboBoxValueStore(std::move(values)),
        project::PluginUIComboBox(parent, std::move(label), std::move(name), flags, std::move(items),
                                  detail::ComboBoxValueStore::values.data()) {}

  // One value per item, in item order.
  const std::vector<int>& ItemValues() const { return detail::ComboBoxValueStore::values; }
};

}  // namespace kavo::pendrel::params
