#pragma once
// Writing a job's output so that a failure or a stop leaves no file and the
// old one whole: the platform's whole-file writer (a new file in the
// target's folder that no other name reaches, renamed over the target once
// complete). A link at the target is replaced, not followed; a device (such
// as /dev/null) and a pipe are written to in place, a socket refused.
#include <functional>
#include <string>

namespace pendrel::host {

// `write` fills the open descriptor and answers whether it succeeded. A new
// file gets the permissions a newly created file gets, a replaced regular
// file keeps its own; one the user may not write is refused. Failures are
// JobErrors (status 1) whose text starts with the job's name.
void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write);

// As WriteNewFile, but the written file takes its name only when `commit`
// (asked once the bytes are on the disk; it may wait) agrees; false when it
// did not, the target then as it was.
bool WriteNewFileWhen(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write,
                      const std::function<bool()>& commit);

// Refuses (a JobError, status 1) a target that is a folder or a socket.
void RefuseFolder(const std::string& job, const std::string& path);

// The picture format an output's name asks for: its suffix, in lower case,
// and "png" for a name without one (such as /dev/null).
std::string OutputImageFormat(const std::string& path);

// Writes all of `size` bytes to `fd`, resuming after interruptions.
bool WriteAll(int fd, const void* bytes, size_t size);

}  // namespace pendrel::host
