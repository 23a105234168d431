#pragma once
// Dialogs answered from a script, in order, for tests and hosts without a
// screen. Every question asked is recorded; a question the script has no
// answer left for reads as cancelled (No).
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/dialogs/Dialogs.h"

namespace kavo::pendrel {

class ScriptedDialogs : public Dialogs {
 public:
  // Answers for GetText (nothing: cancelled) and AskYesNo.
  void AddText(std::optional<std::string> answer);
  void AddYesNo(bool answer);

  std::optional<std::string> GetText(const std::string& title, const std::string& label) override;
  bool AskYesNo(const std::string& text) override;
  void ShowCritical(const std::string& text) override;
  // Opening records "progress: TITLE / LABEL"; the dialog reads as cancelled
  // once its value reaches the scripted one.
  std::unique_ptr<ProgressDialog> OpenProgress(const ProgressDialogOptions& options) override;
  void CancelProgressAt(int value);

  // The titled boxes record "information: TITLE / TEXT", "warning: ...",
  // "error: ..." (also an error) and "ask: ..." (answered from AddYesNo).
  // While refused, as without a QApplication or off its thread, they show
  // and record nothing.
  bool CanShowBoxes() const override;
  bool ShowInformation(const std::string& title, const std::string& text) override;
  // Records "message: TITLE / TEXT".
  bool ShowMessage(const std::string& title, const std::string& text) override;
  bool ShowWarning(const std::string& title, const std::string& text) override;
  bool ShowError(const std::string& title, const std::string& text) override;
  std::optional<bool> AskQuestion(const std::string& title, const std::string& text) override;
  // Records "buttons: TITLE / TEXT / BUTTONS / ICON"; answers the next
  // AddButton answer, kPressEscape giving the escape button; 0 without one.
  std::optional<int> ShowButtonBox(const std::string& title, const std::string& text, int buttons, int icon,
                                   int escapeButton) override;
  static constexpr int kPressEscape = -1;
  void AddButton(int answer);
  void RefuseBoxes(bool refuse);
  // Value and maximum of the last progress dialog, also after it closed;
  // (-1, -1) when none was opened.
  std::pair<int, int> LastProgress() const;

  // Everything shown, in order: "text: TITLE / LABEL", "question: TEXT",
  // "critical: TEXT", the titled boxes above.
  std::vector<std::string> Shown() const;
  // The critical messages only.
  std::vector<std::string> Errors() const;
  // Answers still unused.
  size_t PendingAnswers() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::string>> texts_;
  std::deque<bool> answers_;
  std::deque<int> buttons_;
  std::vector<std::string> shown_;
  std::vector<std::string> errors_;
  std::optional<int> cancelAt_;
  bool refuseBoxes_ = false;
  std::shared_ptr<std::pair<int, int>> lastProgress_;
  friend class ScriptedProgress;

  bool Box(const char* kind, const std::string& title, const std::string& text);
};

}  // namespace kavo::pendrel
