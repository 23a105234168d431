/*
 * Answers the engine's dialog questions with Qt widgets. Each entry point first checks that a
 * QApplication exists. The titled boxes, the button box and the progress dialog also require its
 * thread. When a check fails, the call returns its refusal value without creating any widget.
 * Message boxes are stack objects run with exec, so each call blocks in a nested event loop until
 * the box closes. The progress dialog instead lives as long as the QtProgressDialog returned to
 * the caller.
 */
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>
#include <QString>
#include <cstdio>
#include <utility>

#include "foundation/dialogs/Dialogs.h"

namespace kavo::pendrel {
namespace {

// Title, system menu and close button.
constexpr int kDialogWindowFlags = 0x8003000;

// Widgets need a QApplication; a plain QCoreApplication (or none) would
// abort the process at the first one.
bool CanShowWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// The widget check runs first and short-circuits, so instance() is never null when its thread is
// read.
bool OnWidgetThread() {
  return CanShowWidgets() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Shared by the titled boxes and returns the StandardButton value from exec, which only
// AskQuestion compares. No parent widget is set, so application modality is what blocks the other
// windows.
int ShowTitledBox(QMessageBox::Icon icon, const std::string& title, const std::string& text,
                  QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons);
  box.setWindowModality(Qt::ApplicationModal);
  box.setDefaultButton(defaultButton);
  return box.exec();
}

constexpr int kOffScreen = -250000;

class QtProgressDialog : public ProgressDialog {
 public:
  // A null QString as cancel text gives no cancel button, and setCancelButton(nullptr) also
  // removes it. A minimum duration of 0 followed by setValue(0) shows the dialog at once instead
  // of after Qt's usual delay.
  explicit QtProgressDialog(const ProgressDialogOptions& o)
      : dialog_(QString::fromStdString(o.label), o.cancelButton ? QString::fromStdString(o.cancelText) : QString(), 0,
                o.maximum) {
    dialog_.setWindowTitle(QString::fromStdString(o.title));
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setWindowFlags((dialog_.windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::FramelessWindowHint);
    if (!o.cancelButton) dialog_.setCancelButton(nullptr);
    if (o.offScreen) dialog_.move(kOffScreen, kOffScreen);
    dialog_.setMinimumDuration(0);
    dialog_.setValue(0);
  }
  void SetValue(int value) override { dialog_.setValue(value); }
  int Value() const override { return dialog_.value(); }
  void SetMaximum(int maximum) override { dialog_.setMaximum(maximum); }
  int Maximum() const override { return dialog_.maximum(); }
  bool WasCancelled() const override { return dialog_.wasCanceled(); }

 private:
  QProgressDialog dialog_;
};

}  // namespace

std::optional<std::string> QtDialogs::GetText(const std::string& title, const std::string& label) {
  if (!CanShowWidgets()) return std::nullopt;
  bool ok = false;
  const QString text =
      QInputDialog::getText(nullptr, QString::fromStdString(title), QString::fromStdString(label), QLineEdit::Normal,
                            QString(), &ok, Qt::WindowFlags(kDialogWindowFlags));
  // ok is false only on cancel, so an accepted empty line comes back as an empty string, distinct
  // from nothing.
  if (!ok) return std::nullopt;
  return text.toStdString();
}

bool QtDialogs::AskYesNo(const std::string& text) {
  // Without widgets the question reads as No, the same as a cancelled box.
  if (!CanShowWidgets()) return false;
  QMessageBox box(QMessageBox::Question, QString(), QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

void QtDialogs::ShowCritical(const std::string& text) {
  if (!CanShowWidgets()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  QMessageBox box(QMessageBox::Critical, QString(), QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

std::unique_ptr<ProgressDialog> QtDialogs::OpenProgress(const ProgressDialogOptions& options) {
  // Checked before construction, so no QProgressDialog is built without a QApplication or off its
  // thread.
  if (!OnWidgetThread()) return nullptr;
  return std::make_unique<QtProgressDialog>(options);
}

bool QtDialogs::CanShowBoxes() const { return OnWidgetThread(); }

bool QtDialogs::ShowInformation(const std::string& title, const std::string& text) {
  if (!OnWidgetThread()) return false;
  ShowTitledBox(QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
  return true;
}

bool QtDialogs::ShowMessage(const std::string& title, const std::string& text) {
  if (!OnWidgetThread()) return false;
  ShowTitledBox(QMessageBox::NoIcon, title, text, QMessageBox::Ok, QMessageBox::Ok);
  return true;
}

bool QtDialogs::ShowWarning(const std::string& title, const std::string& text) {
  if (!OnWidgetThread()) return false;
  ShowTitledBox(QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
  return true;
}

bool QtDialogs::ShowError(const std::string& title, const std::string& text) {
  if (!OnWidgetThread()) return false;
  ShowTitledBox(QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
  return true;
}

std::optional<bool> QtDialogs::AskQuestion(const std::string& title, const std::string& text) {
  if (!OnWidgetThread()) return std::nullopt;
  return ShowTitledBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

std::optional<int> QtDialogs::ShowButtonBox(const std::string& title, const std::string& text, int buttons, int icon,
                                             int escapeButton) {
  if (!OnWidgetThread()) return std::nullopt;
  // Pairs each interface flag with its Qt button. The same table serves adding buttons, choosing
  // the escape button and translating the result back.
  static const std::pair<int, QMessageBox::StandardButton> kButtons[] = {
      {kBoxOk, QMessageBox::Ok}, {kBoxYes, QMessageBox::Yes}, {kBoxNo, QMessageBox::No}};
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  for (const auto& [flag, button] : kButtons) {
    if ((buttons & flag) != 0) box.addButton(button);
  }
  // Only the low byte selects the icon. For example, icon 0x102 masks to 2 and shows Warning,
  // while 0 or 5 leaves no icon.
  switch (icon & 0xFF) {
    case kIconInformation: box.setIcon(QMessageBox::Information); break;
    case kIconWarning: box.setIcon(QMessageBox::Warning); break;
    case kIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kIconCritical: box.setIcon(QMessageBox::Critical); break;
    default: break;
  }
  for (const auto& [flag, button] : kButtons) {
    // The escape button is set here only when it is also among the shown buttons. For example,
    // escapeButton kBoxNo with buttons kBoxOk sets nothing.
    if (flag == escapeButton && (buttons & flag) != 0) box.setEscapeButton(button);
  }
  box.setWindowModality(Qt::ApplicationModal);
  const int pressed = box.exec();
  // Maps the pressed StandardButton back to its flag. Any other exec result gives 0.
  for (const auto& [flag, button] : kButtons) {
    if (pressed == button) return flag;
  }
  return 0;
}

}  // namespace kavo::pendrel
