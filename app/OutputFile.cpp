#include "app/OutputFile.h"

#include <sys/stat.h>

#include <cstring>

#include "app/JobError.h"
#include "platform/files/WholeFile.h"

namespace pendrel::host {

bool WriteAll(int fd, const void* bytes, size_t size) { return kavo::platform::WriteAllBytes(fd, bytes, size); }

void RefuseFolder(const std::string& job, const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw JobError(job + ": cannot write " + path + ": is a folder", 1);
}

namespace {

// The system's reason for the last failure, when it gave one.
std::string Reason(int error) { return error != 0 ? std::string(": ") + std::strerror(error) : std::string(); }

}  // namespace

void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write) {
  RefuseFolder(job, path);
  const kavo::platform::WholeFileResult result = kavo::platform::WriteWholeFile(path, write);
  if (!result.written) throw JobError(job + ": cannot write " + path + Reason(result.error), 1);
}

}  // namespace pendrel::host
