/*
 * Runs the plug-in load and reports its end to the application on every path, logging and
 * rethrowing any failure.
 */
#include "engine/manager/LoadTask.h"

#include <exception>

#include "platform/text/Utf.h"

namespace kavo::pendrel {

bool RunLoadTask(const std::function<void()>& load, const std::function<void(const std::wstring&)>& logError,
                 project::AbstractPluginManager::Callbacks* callbacks) {
  try {
    load();
  } catch (const std::exception& e) {
    logError(L"Plugin loading failed due to exception: " + kavo::platform::Utf8ToWide(e.what()));
    if (callbacks != nullptr) callbacks->PluginsLoaded();
    // The bare throw rethrows the caught object unchanged, so the task's future stores the
    // original exception.
    throw;
  } catch (...) {
    logError(L"Plugin loading failed due to an unknown exception");
    if (callbacks != nullptr) callbacks->PluginsLoaded();
    throw;
  }
  if (callbacks != nullptr) callbacks->PluginsLoaded();
  return true;
}

}  // namespace kavo::pendrel
