/*
 * Checks an output target before writing, picks a picture format from its suffix, and writes
 * through the platform's whole-file writer. It turns every failure into a JobError with status 1
 * that names the job and the path.
 */
#include "app/OutputFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/JobError.h"
#include "platform/files/WholeFile.h"

namespace pendrel::host {

bool WriteAll(int fd, const void* bytes, size_t size) { return kavo::platform::WriteAllBytes(fd, bytes, size); }

// A path that lstat cannot reach, such as one not yet created, passes silently and is left for the
// writer to create.
void RefuseFolder(const std::string& job, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) throw JobError(job + ": cannot write " + path + ": is a folder", 1);
  // A link to a socket would be refused as the socket is.
  if (S_ISSOCK(st.st_mode) || (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)))
    throw JobError(job + ": cannot write " + path + ": is a socket", 1);
}

// For example, "out/Frame.PNG" gives ".PNG", then "PNG" once the dot is erased, then "png".
std::string OutputImageFormat(const std::string& path) {
  std::string format = std::filesystem::path(path).extension().string();
  if (format.empty()) return "png";
  format.erase(0, 1);
  std::transform(format.begin(), format.end(), format.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return format;
}

namespace {

// The system's reason for the last failure, when it gave one.
std::string Reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write) {
  WriteNewFileWhen(job, path, write, nullptr);
}

// The folder check comes first, so a folder fails with its own message rather than the writer's
// error; a withheld commit is not an error.
bool WriteNewFileWhen(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write,
                      const std::function<bool()>& commit) {
  RefuseFolder(job, path);
  const kavo::platform::WholeFileResult result = kavo::platform::WriteWholeFileWhen(path, write, commit);
  if (result.written) return true;
  if (result.withheld) return false;
  struct stat st {};
  // An ENXIO failure at a path that is a FIFO is reported as an unread pipe, not as the bare
  // system reason.
  if (result.error == ENXIO && ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
    throw JobError(job + ": cannot write " + path + ": a pipe nobody reads", 1);
  throw JobError(job + ": cannot write " + path + Reason(result.error), 1);
}

}  // namespace pendrel::host
