#pragma once
// The common road of every control creator: make sure the file's properties
// exist, create the control's property (and what belongs with it) in one
// protected step, then build and append its node(s) to the current node.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/values/PropertyValue.h"
#include "siblings/project/values/PropertyValueRange.h"

struct KavoHost;

namespace kavo::project {
class AbstractPluginUITreeNode;
}

namespace kavo::pendrel::params {

using UINodePtr = std::shared_ptr<project::AbstractPluginUITreeNode>;
using NodeList = std::vector<UINodePtr>;

struct PropertyRequest {
  project::PropertyValue defaultValue;
  std::optional<project::PropertyValueRange> range;
  project::PropertyManager::Type type = project::PropertyManager::NotAnimatable;
  // Apply the notification (0x20) and serialisation (0x80) bits.
  bool applyFlags = true;
};

// Animatable exactly when the plug-in set bit 0x1.
project::PropertyManager::Type TypeFromFlags(int flags);

// 0 on success. -1 without a host, file or name, outside the call that
// initialises the file's properties, when the default or range holds a
// number that is NaN or infinite, when the property (or
// anything `createMore` adds) cannot be created - then no node is added -
// and when building or appending the nodes fails, by which time the
// property exists and stays. Never throws.
int CreateControl(KavoHost* h, const char* name, int flags, const PropertyRequest& request,
                  const std::function<void(project::PropertyManager& properties)>& createMore,
                  const std::function<NodeList(const UINodePtr& parent, project::PropertyManager& properties)>&
                      makeNodes) noexcept;

}  // namespace kavo::pendrel::params
