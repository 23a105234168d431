#pragma once
// The few modal questions the engine asks the user (preset names, "are you
// sure", errors). The application's Qt Widgets answer them unless someone
// installed other answers: tests and the example host answer from a script,
// so nothing ever blocks without a screen.
#include <memory>
#include <optional>
#include <string>

namespace kavo::pendrel {

// What a progress dialog shows. The range starts at 0.
struct ProgressDialogOptions {
  std::string label;
  std::string title;
  int maximum = 100;
  std::string cancelText = "Cancel";
  bool cancelButton = true;
  // Placed far outside every screen (for plug-ins whose own window must stay
  // in front); it still runs modally.
  bool offScreen = false;
};

// A modal progress dialog with a cancel button; closed when destroyed. Used
// only on the thread that opened it.
class ProgressDialog {
 public:
  virtual ~ProgressDialog();
  virtual void SetValue(int value) = 0;
  virtual int Value() const = 0;
  virtual void SetMaximum(int maximum) = 0;
  virtual int Maximum() const = 0;
  virtual bool WasCancelled() const = 0;
};

class Dialogs {
 public:
  virtual ~Dialogs();
  // A line of text; nothing when the user cancelled. Texts are UTF-8.
  virtual std::optional<std::string> GetText(const std::string& title, const std::string& label) = 0;
  // Yes (the default button) or No.
  virtual bool AskYesNo(const std::string& text) = 0;
  // An error with an OK button.
  virtual void ShowCritical(const std::string& text) = 0;
  // Nothing when no dialog can be shown (no widgets, or not the thread that
  // owns them): callers then carry on without one.
  virtual std::unique_ptr<ProgressDialog> OpenProgress(const ProgressDialogOptions& options) = 0;

  // Titled boxes for plug-in messages: application-modal, no parent. Each
  // refuses, showing nothing, when no box can be shown now (no widgets, or
  // not the thread that owns them): false, or no answer for a question.
  virtual bool CanShowBoxes() const = 0;
  virtual bool ShowInformation(const std::string& title, const std::string& text) = 0;
  // A plain box: no icon, one OK button (a plug-in's About text).
  virtual bool ShowMessage(const std::string& title, const std::string& text) = 0;
  virtual bool ShowWarning(const std::string& title, const std::string& text) = 0;
  virtual bool ShowError(const std::string& title, const std::string& text) = 0;
  // Yes (the default button) or No.
  virtual std::optional<bool> AskQuestion(const std::string& title, const std::string& text) = 0;
  // A box of the buttons in `buttons` (kBoxOk, kBoxYes, kBoxNo; shown OK,
  // Yes, No), an icon (kIconInformation .. kIconCritical, others none) and
  // no default button; Escape presses `escapeButton`. The pressed button,
  // 0 when the box closed otherwise; nothing when no box can be shown now.
  enum : int { kBoxYes = 1, kBoxNo = 2, kBoxOk = 8 };
  enum : int { kIconInformation = 1, kIconWarning = 2, kIconQuestion = 3, kIconCritical = 4 };
  virtual std::optional<int> ShowButtonBox(const std::string& /*title*/, const std::string& /*text*/, int /*buttons*/,
                                           int /*icon*/, int /*escapeButton*/) {
    return std::nullopt;
  }
};

// QInputDialog and QMessageBox. Without a QApplication no widget can be
// shown: every question then reads as cancelled (No) and errors go to
// standard error. The titled boxes and the progress dialog also refuse off
// the QApplication's thread.
class QtDialogs : public Dialogs {
 public:
  std::optional<std::string> GetText(const std::string& title, const std::string& label) override;
  bool AskYesNo(const std::string& text) override;
  void ShowCritical(const std::string& text) override;
  std::unique_ptr<ProgressDialog> OpenProgress(const ProgressDialogOptions& options) override;
  bool CanShowBoxes() const override;
  bool ShowInformation(const std::string& title, const std::string& text) override;
  bool ShowMessage(const std::string& title, const std::string& text) override;
  bool ShowWarning(const std::string& title, const std::string& text) override;
  bool ShowError(const std::string& title, const std::string& text) override;
  std::optional<bool> AskQuestion(const std::string& title, const std::string& text) override;
  std::optional<int> ShowButtonBox(const std::string& title, const std::string& text, int buttons, int icon,
                                   int escapeButton) override;
};

// The dialogs the engine uses now: the installed ones, else QtDialogs.
std::shared_ptr<Dialogs> CurrentDialogs();
// Installs `dialogs` for the whole process; null goes back to QtDialogs.
// Returns the ones installed before.
std::shared_ptr<Dialogs> SetDialogs(std::shared_ptr<Dialogs> dialogs);

}  // namespace kavo::pendrel
