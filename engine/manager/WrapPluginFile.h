#pragma once
// Offers a loaded native plug-in file to the application through the
// plug-in interface of its kind.
#include <memory>

namespace kavo::project {
class AbstractPlugin;
}

namespace kavo::pendrel {

class PluginFile;

// The adapter of the file's kind holding the file; empty when there is no
// adapter for that kind.
std::shared_ptr<project::AbstractPlugin> WrapPluginFile(const std::shared_ptr<PluginFile>& file);

}  // namespace kavo::pendrel
