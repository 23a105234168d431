#include "engine/host/params/ControlBuilder.h"

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/params/ControlFlags.h"
#include "engine/pluginfile/PluginFile.h"
#include "siblings/project/ui/AbstractPluginUITreeNode.h"

namespace kavo::pendrel::params {

project::PropertyManager::Type TypeFromFlags(int flags) {
  return (flags & kAnimatable) ? project::PropertyManager::Animatable : project::PropertyManager::NotAnimatable;
}

int CreateControl(KavoHost* h, const char* name, int flags, const PropertyRequest& request,
                  const std::function<void(project::PropertyManager& properties)>& createMore,
                  const std::function<NodeList(const UINodePtr& parent, project::PropertyManager& properties)>&
                      makeNodes) noexcept {
  // The tree and the property set grow only while the file builds them; a
  // creator called from a render or any later message would change them
  // under readers, without a lock.
  if (!h || !h->pluginFile || !name || !h->initializingProperties) return KavoErrorException;
  try {
    const std::shared_ptr<project::PropertyManager> properties = h->pluginFile->Properties();
    if (!properties) return KavoErrorException;
    // A NaN or infinite default would be saved into presets and projects
    // as text that never reads back.
    if (!project::PropertyValueIsFinite(request.defaultValue) ||
        (request.range && (!project::PropertyValueIsFinite(request.range->Minimum()) ||
                           !project::PropertyValueIsFinite(request.range->Maximum()))))
      return KavoErrorException;
    const std::string propertyName(name);
    if (request.range)
      properties->CreateProperty(propertyName, request.defaultValue, *request.range, request.type);
    else
      properties->CreateProperty(propertyName, request.defaultValue, request.type);
    if (createMore) createMore(*properties);

    if (request.applyFlags) {
      if (flags & kNoNotifications) properties->DisablePropertyNotifications(propertyName);
      if (flags & kNoSerialization) properties->DisablePropertySerialization(propertyName);
    }
    const UINodePtr parent = h->pluginFile->CurrentUINode();
    if (!parent) return KavoErrorException;
    // Built completely before the first is appended: a failure adds none.
    const NodeList nodes = makeNodes(parent, *properties);
    for (const UINodePtr& node : nodes)
      if (!node) return KavoErrorException;
    for (const UINodePtr& node : nodes) parent->AppendChild(node);
    return KavoSuccess;
  } catch (...) {
    return KavoErrorException;
  }
}

}  // namespace kavo::pendrel::params
