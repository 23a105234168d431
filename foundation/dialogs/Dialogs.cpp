/*
 * Keeps one process-wide installed Dialogs behind a mutex. CurrentDialogs returns it, or else a
 * QtDialogs created on first need and shared by every later caller. SetDialogs swaps the installed
 * one.
 */
#include "foundation/dialogs/Dialogs.h"

#include <mutex>
#include <utility>

namespace kavo::pendrel {
namespace {

std::mutex& InstalledMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<Dialogs>& Installed() {
  static std::shared_ptr<Dialogs> installed;
  return installed;
}

}  // namespace

Dialogs::~Dialogs() = default;
ProgressDialog::~ProgressDialog() = default;

std::shared_ptr<Dialogs> CurrentDialogs() {
  {
    std::lock_guard<std::mutex> lock(InstalledMutex());
    if (Installed()) return Installed();
  }
  static const std::shared_ptr<Dialogs> qt = std::make_shared<QtDialogs>();
  return qt;
}

std::shared_ptr<Dialogs> SetDialogs(std::shared_ptr<Dialogs> dialogs) {
  std::lock_guard<std::mutex> lock(InstalledMutex());
  // The swap returns the previous installation through the parameter, so a null argument clears
  // it.
  std::swap(Installed(), dialogs);
  return dialogs;
}

}  // namespace kavo::pendrel
