#pragma once
// "AEGP KV Suite": this host's own suite; its first function shows a modal
// message box for a plug-in.
#include <cstdint>

namespace kavo::pendrel {

// Buttons: 1 Yes, 2 No, 8 OK; icon: 1 information, 2 warning, 3 question,
// 4 critical (low byte). The pressed button, 0 for any other close and when
// no box can be shown on this thread (refused, logged).
int32_t PluginMessageBox(const char* title, const char* text, int32_t buttons, int32_t icon);

}  // namespace kavo::pendrel
