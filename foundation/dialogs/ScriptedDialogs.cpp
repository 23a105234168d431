#include "engine/dialogs/ScriptedDialogs.h"

#include <utility>

namespace kavo::pendrel {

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
