#include "app/LibraryMessages.h"

#include <QMessageLogContext>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "app/Commands.h"
#include "siblings/project/assets/MediaAssetReader.h"

namespace pendrel::host {
namespace {

// FFmpeg logs from its decoding threads too.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

bool& Listening() {
  static bool listening = false;
  return listening;
}

std::string& Last() {
  static std::string last;
  return last;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  for (const char* prefix : {"libpng error: ", "libpng warning: "})
    if (text.rfind(prefix, 0) == 0) return text.substr(std::char_traits<char>::length(prefix));
  return text;
}

// Warnings are dropped: a picture that decodes in part is no failure, and
// a failure's reason is its last error.
void Keep(const std::string& text) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (Listening() && !text.empty()) Last() = Trimmed(text);
}

void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  const std::string text = message.toStdString();
  if (type == QtFatalMsg) {
    ReportError(text);
    std::abort();
  }
  // Qt's image readers pass every message of their libraries on as a
  // warning; a libpng warning says no more than the error that follows.
  if ((type == QtWarningMsg || type == QtCriticalMsg) && text.rfind("libpng warning: ", 0) != 0) Keep(text);
}

// FFmpeg's errors, which the project library passes on.
void MediaMessage(const char* message) { Keep(message); }

}  // namespace

void KeepLibraryMessages() {
  qInstallMessageHandler(QtMessage);
  kavo::project::SetMediaLogHandler(MediaMessage);
}

LibraryMessageScope::LibraryMessageScope() {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Listening() = true;
    Last().clear();
  }
  // libpng reports its errors with fprintf(stderr, ...): the C library lets
  // the stream be replaced for the while.
  capture_ = open_memstream(&captured_, &capturedSize_);
  if (capture_) {
    std::fflush(stderr);
    saved_ = stderr;
    stderr = capture_;
  }
}

LibraryMessageScope::~LibraryMessageScope() {
  if (capture_) {
    stderr = saved_;
    std::fclose(capture_);
  }
  std::free(captured_);
  std::lock_guard<std::mutex> lock(Mutex());
  Listening() = false;
  Last().clear();
}

std::string LibraryMessageScope::LastError() const {
  // A libpng error ends the decoding: it is the reason, when there is one.
  if (capture_ && std::fflush(capture_) == 0 && captured_ && capturedSize_ > 0) {
    std::string text(captured_, capturedSize_);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const size_t line = text.find_last_of('\n');
    text = Trimmed(line == std::string::npos ? text : text.substr(line + 1));
    if (!text.empty()) return text;
  }
  std::lock_guard<std::mutex> lock(Mutex());
  return Last();
}

}  // namespace pendrel::host
