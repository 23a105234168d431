/*
 * Shows a plug-in's modal button box through the current dialogs service and returns the button
 * pressed, or 0 when no box can be shown or anything throws.
 */
#include "ae/host/AEGPMessageBox.h"

#include <cstdio>
#include <exception>
#include <string>

#include "foundation/dialogs/Dialogs.h"

namespace kavo::pendrel {

int32_t PluginMessageBox(const char* title, const char* text, int32_t buttons, int32_t icon) {
  try {
    // Escape presses No when No is offered, otherwise OK, otherwise nothing; with Yes and No
    // together, Escape answers No.
    const int escape = (buttons & Dialogs::kBoxNo) != 0   ? Dialogs::kBoxNo
                       : (buttons & Dialogs::kBoxOk) != 0 ? Dialogs::kBoxOk
                                                          : 0;
    const std::string t = title != nullptr ? title : "";
    const std::string x = text != nullptr ? text : "";
    const std::optional<int> pressed = CurrentDialogs()->ShowButtonBox(t, x, buttons, icon, escape);
    if (!pressed) {
      // Off the user-interface thread a modal box cannot run.
      std::fprintf(stderr, "Plug-in message box refused here: %s\n", t.c_str());
      return 0;
    }
    return *pressed;
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace kavo::pendrel
