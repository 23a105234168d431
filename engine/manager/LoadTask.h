#pragma once
// The body of the manager's background load task.
#include <functional>
#include <string>

#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::pendrel {

// Runs `load`, then tells the application that loading has finished. When
// `load` throws, the failure is logged through `logError` and the
// application is still told, so that it never waits forever; the exception
// is then passed on, so that every later wait for the load rethrows it.
bool RunLoadTask(const std::function<void()>& load, const std::function<void(const std::wstring&)>& logError,
                 project::AbstractPluginManager::Callbacks* callbacks);

}  // namespace kavo::pendrel
