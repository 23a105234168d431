#pragma once
// The application's callbacks behind a plug-in call, for the host callbacks
// that forward to it.
#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"

namespace kavo::pendrel::hostapi {

// Null without a call record, a manager or application callbacks.
inline project::AbstractPluginManager::Callbacks* CallbacksOf(KavoHost* h) noexcept {
  return h && h->manager ? h->manager->HostCallbacks() : nullptr;
}

}  // namespace kavo::pendrel::hostapi
