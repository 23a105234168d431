/*
 * Plays back queued answers for the Dialogs interface and records every call as a line of text in
 * shown_. All state sits behind one mutex taken by each ScriptedDialogs method, so a test may
 * script and inspect from other threads. Questions take their answers from the front of separate
 * queues for texts, yes/no answers and buttons. An empty queue gives the cancelled answer. Titled
 * boxes go through Box, which honours RefuseBoxes before recording anything.
 */
#include "foundation/dialogs/ScriptedDialogs.h"

#include <utility>

namespace kavo::pendrel {

// Its value and maximum live in a pair shared with the owner's lastProgress_, so LastProgress
// still reads them after this object is destroyed. Its methods take no lock.
class ScriptedProgress : public ProgressDialog {
 public:
  ScriptedProgress(std::shared_ptr<std::pair<int, int>> state, std::optional<int> cancelAt)
      : state_(std::move(state)), cancelAt_(cancelAt) {}
  void SetValue(int value) override { state_->first = value; }
  int Value() const override { return state_->first; }
  void SetMaximum(int maximum) override { state_->second = maximum; }
  int Maximum() const override { return state_->second; }
  // Cancelled once the value reaches the threshold captured at opening. With a threshold of 50,
  // SetValue(49) reads as not cancelled and SetValue(50) as cancelled. Without a threshold it
  // never reads as cancelled.
  bool WasCancelled() const override { return cancelAt_ && state_->first >= *cancelAt_; }

 private:
  std::shared_ptr<std::pair<int, int>> state_;
  std::optional<int> cancelAt_;
};

void ScriptedDialogs::AddText(std::optional<std::string> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  texts_.push_back(std::move(answer));
}

void ScriptedDialogs::AddYesNo(bool answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(answer);
}

std::optional<std::string> ScriptedDialogs::GetText(const std::string& title, const std::string& label) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back("text: " + title + " / " + label);
  if (texts_.empty()) return std::nullopt;
  std::optional<std::string> answer = std::move(texts_.front());
  texts_.pop_front();
  return answer;
}

bool ScriptedDialogs::AskYesNo(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back("question: " + text);
  if (answers_.empty()) return false;
  const bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedDialogs::ShowCritical(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back("critical: " + text);
  errors_.push_back(text);
}

std::unique_ptr<ProgressDialog> ScriptedDialogs::OpenProgress(const ProgressDialogOptions& options) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back("progress: " + options.title + " / " + options.label);
  // Each opening replaces the shared pair, so LastProgress follows the newest dialog. The cancel
  // threshold is copied now, so a later CancelProgressAt affects only dialogs opened after it.
  lastProgress_ = std::make_shared<std::pair<int, int>>(0, options.maximum);
  return std::make_unique<ScriptedProgress>(lastProgress_, cancelAt_);
}

void ScriptedDialogs::CancelProgressAt(int value) {
  std::lock_guard<std::mutex> lock(mutex_);
  cancelAt_ = value;
}

std::pair<int, int> ScriptedDialogs::LastProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!lastProgress_) return {-1, -1};
  return *lastProgress_;
}

bool ScriptedDialogs::CanShowBoxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !refuseBoxes_;
}

bool ScriptedDialogs::Box(const char* kind, const std::string& title, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A refused box records nothing, so Shown lists only boxes that would have appeared.
  if (refuseBoxes_) return false;
  shown_.push_back(std::string(kind) + ": " + title + " / " + text);
  return true;
}

bool ScriptedDialogs::ShowInformation(const std::string& title, const std::string& text) {
  return Box("information", title, text);
}

bool ScriptedDialogs::ShowMessage(const std::string& title, const std::string& text) {
  return Box("message", title, text);
}

bool ScriptedDialogs::ShowWarning(const std::string& title, const std::string& text) {
  return Box("warning", title, text);
}

bool ScriptedDialogs::ShowError(const std::string& title, const std::string& text) {
  if (!Box("error", title, text)) return false;
  // Box released the mutex when it returned. std::mutex is not recursive, so the lock is taken
  // again here rather than around the Box call.
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(text);
  return true;
}

std::optional<bool> ScriptedDialogs::AskQuestion(const std::string& title, const std::string& text) {
  if (!Box("ask", title, text)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  // Shares the AskYesNo queue, so yes/no answers are used in the order either kind of question is
  // asked.
  if (answers_.empty()) return false;
  const bool answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<int> ScriptedDialogs::ShowButtonBox(const std::string& title, const std::string& text, int buttons,
                                                  int icon, int escapeButton) {
  // The button and icon numbers are appended to the text. For example, buttons 3 and icon 2 record
  // "buttons: T / X / 3 / 2".
  if (!Box("buttons", title, text + " / " + std::to_string(buttons) + " / " + std::to_string(icon))) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  if (buttons_.empty()) return 0;
  const int answer = buttons_.front();
  buttons_.pop_front();
  // A scripted kPressEscape (-1) returns the caller's escapeButton. Any other scripted value is
  // returned unchanged.
  return answer == kPressEscape ? escapeButton : answer;
}

void ScriptedDialogs::AddButton(int answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  buttons_.push_back(answer);
}

void ScriptedDialogs::RefuseBoxes(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseBoxes_ = refuse;
}

std::vector<std::string> ScriptedDialogs::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

std::vector<std::string> ScriptedDialogs::Errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}

size_t ScriptedDialogs::PendingAnswers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return texts_.size() + answers_.size();
}

}  // namespace kavo::pendrel
