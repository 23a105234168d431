#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <cstdio>

#include "engine/dialogs/Dialogs.h"

namespace kavo::pendrel {
namespace {

// Title, system menu and close button.
constexpr int kDialogWindowFlags = 0x8003000;

// Widgets need a QApplication; a plain QCoreApplication (or none) would
// abort the process at the first one.
bool CanShowWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

}  // namespace

std::optional<std::string> QtDialogs::GetText(const std::string& title, const std::string& label) {
  if (!CanShowWidgets()) return std::nullopt;
  bool ok = false;
  const QString text =
      QInputDialog::getText(nullptr, QString::fromStdString(title), QString::fromStdString(label), QLineEdit::Normal,
                            QString(), &ok, Qt::WindowFlags(kDialogWindowFlags));
  if (!ok) return std::nullopt;
  return text.toStdString();
}

bool QtDialogs::AskYesNo(const std::string& text) {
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

}  // namespace kavo::pendrel
