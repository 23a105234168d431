#pragma once
// The few modal questions the engine asks the user (preset names, "are you
// sure", errors). The application's Qt Widgets answer them unless someone
// installed other answers: tests and the example host answer from a script,
// so nothing ever blocks without a screen.
#include <memory>
#include <optional>
#include <string>

namespace kavo::pendrel {

class Dialogs {
 public:
  virtual ~Dialogs();
  // A line of text; nothing when the user cancelled. Texts are UTF-8.
  virtual std::optional<std::string> GetText(const std::string& title, const std::string& label) = 0;
  // Yes (the default button) or No.
  virtual bool AskYesNo(const std::string& text) = 0;
  // An error with an OK button.
  virtual void ShowCritical(const std::string& text) = 0;
};

// QInputDialog and QMessageBox. Without a QApplication no widget can be
// shown: every question then reads as cancelled (No) and errors go to
// standard error.
class QtDialogs : public Dialogs {
 public:
  std::optional<std::string> GetText(const std::string& title, const std::string& label) override;
  bool AskYesNo(const std::string& text) override;
  void ShowCritical(const std::string& text) override;
};

// The dialogs the engine uses now: the installed ones, else QtDialogs.
std::shared_ptr<Dialogs> CurrentDialogs();
// Installs `dialogs` for the whole process; null goes back to QtDialogs.
// Returns the ones installed before.
std::shared_ptr<Dialogs> SetDialogs(std::shared_ptr<Dialogs> dialogs);

}  // namespace kavo::pendrel
