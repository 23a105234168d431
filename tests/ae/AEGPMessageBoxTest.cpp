// The plug-in message box through the KV suite's table, answered by
// scripted dialogs: the buttons shown, Escape, and a refusal off the
// user-interface thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AE_GeneralPlug.h"
#include "ae/host/AESuiteDispatcher.h"
#include "foundation/dialogs/ScriptedDialogs.h"

namespace {

namespace ae = kavo::pendrel;

using MessageBoxFn = int32_t (*)(const char*, const char*, int32_t, int32_t);

struct MessageBoxCase {
  int32_t buttons, icon;
  int answer;  // scripted press, or ScriptedDialogs::kPressEscape
  int32_t expected;
};

TEST(AEGPMessageBox, PressedButtonsAndEscape) {
  const void* table = nullptr;
  ASSERT_EQ(ae::AcquireSuite(kAEGPKVSuite, 1, &table), 0);
  const auto box = reinterpret_cast<MessageBoxFn>(static_cast<void* const*>(table)[0]);
  auto dialogs = std::make_shared<ae::ScriptedDialogs>();
  const auto before = ae::SetDialogs(dialogs);
  const MessageBoxCase cases[] = {
      {3, 3, ae::ScriptedDialogs::kPressEscape, 2},
      {8, 1, ae::ScriptedDialogs::kPressEscape, 8},
      {3, 2, 1, 1},
      {11, 4, 8, 8},
      // Neither No nor OK: Escape closes the box without a button.
      {1, 0, ae::ScriptedDialogs::kPressEscape, 0},
  };
  for (const MessageBoxCase& c : cases) {
    dialogs->AddButton(c.answer);
    EXPECT_EQ(box("Plug-in", "Go on?", c.buttons, c.icon), c.expected) << c.buttons;
  }
  EXPECT_EQ(dialogs->Shown().front(), "buttons: Plug-in / Go on? / 3 / 3");
  EXPECT_EQ(dialogs->Shown().size(), 5u);
  // No box can be shown (off the user-interface thread): 0, nothing shown.
  dialogs->RefuseBoxes(true);
  dialogs->AddButton(1);
  EXPECT_EQ(box("Plug-in", "Go on?", 3, 3), 0);
  EXPECT_EQ(dialogs->Shown().size(), 5u);
  ae::SetDialogs(before);
}

}  // namespace
