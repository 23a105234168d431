#pragma once
// Writing a job's output so that a failure leaves no file: the bytes go to a
// new file of a random name next to the target, created exclusively (never
// through a link someone planted), which is renamed over the target once
// complete. A link at the target is replaced, not followed; a device (such
// as /dev/null) is written to in place.
#include <functional>
#include <string>

namespace pendrel::host {

// `write` fills the open descriptor and answers whether it succeeded. The
// file gets the permissions a newly created file gets. Failures are
// JobErrors (status 1) whose text starts with the job's name.
void WriteNewFile(const std::string& job, const std::string& path, const std::function<bool(int fd)>& write);

// Refuses (a JobError, status 1) a target that is a folder.
void RefuseFolder(const std::string& job, const std::string& path);

// Writes all of `size` bytes to `fd`, resuming after interruptions.
bool WriteAll(int fd, const void* bytes, size_t size);

}  // namespace pendrel::host
