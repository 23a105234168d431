/*
 * Defines the empty virtual destructors of the plug-in manager, its callbacks and the render
 * manager.
 */
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/AbstractRenderManager.h"

namespace kavo::project {

AbstractPluginManager::Callbacks::~Callbacks() = default;
AbstractPluginManager::~AbstractPluginManager() = default;
AbstractRenderManager::~AbstractRenderManager() = default;

}  // namespace kavo::project
