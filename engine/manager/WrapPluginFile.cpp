#include "engine/manager/WrapPluginFile.h"

namespace kavo::pendrel {

// The six adapters are not part of the engine yet, so no kind can be offered.
std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>&) { return nullptr; }

}  // namespace kavo::pendrel
