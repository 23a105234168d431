#pragma once
// Writing a whole file so that nobody ever sees part of it: the bytes go to
// a new file in the target's folder that no other name reaches (an unnamed
// file where the file system has them, else a short random name created
// exclusively), flushed to the disk and then renamed over the target. A
// symbolic link at the target is replaced, never followed; of two writers
// at once the last rename wins and the file is whole either way; a stopped
// writer leaves the old file whole.
//
// A target that is a regular file keeps its permissions (and its group
// where the user may set it), and one the user may not write is refused
// with EACCES, as cp refuses it. A device (/dev/null, a block device) and a
// pipe, or a symbolic link to one, are written in place, a pipe only while
// someone reads it (else ENXIO); a reader that leaves before the end fails
// the write with EPIPE, without a SIGPIPE reaching the process. A socket
// (or a link to one) is refused with ENXIO. The temporary name never makes
// a name longer than the folder allows.
#include <sys/types.h>

#include <functional>
#include <string>

namespace kavo::platform {

struct WholeFileResult {
  bool written = false;
  // The system's error number of the failure; 0 when the filler failed
  // without one.
  int error = 0;
  // WriteWholeFileWhen: the go-ahead was refused, the target left as it was.
  bool withheld = false;
};

// `fill` writes the bytes to the descriptor and answers whether it
// succeeded (errno then tells why, when it is set). A new file gets
// `newFileMode` less the umask.
WholeFileResult WriteWholeFile(const std::string& path, const std::function<bool(int fd)>& fill,
                               mode_t newFileMode = 0666);
WholeFileResult WriteWholeFile(const std::string& path, const std::string& bytes, mode_t newFileMode = 0666);

// As WriteWholeFile, but once the bytes are on the disk `commit` is asked
// (it may wait) whether they take the target's name: false removes them and
// leaves the target as it was. Writers of several files fill them at once
// and name them in an order of their own. A device or a pipe is asked
// before any byte goes to it.
WholeFileResult WriteWholeFileWhen(const std::string& path, const std::function<bool(int fd)>& fill,
                                   const std::function<bool()>& commit, mode_t newFileMode = 0666);

// The descriptor of this process that `path` leads to through links
// (/dev/stdout, /proc/self/fd/1, /dev/fd/3...), or -1 when it leads to none.
// A target that is such a link to a regular file is written through that
// descriptor, at its offset, and never replaced.
int DescriptorBehind(const std::string& path);

// Writes all of `size` bytes to `fd`, resuming after interruptions.
bool WriteAllBytes(int fd, const void* bytes, size_t size);

// Removes the named temporaries being written right now. Async-signal-safe:
// for a SIGINT or SIGTERM handler that ends the process.
void RemovePendingTemporaries() noexcept;

// Tests: temporaries always get a name, as on file systems without unnamed
// files.
void UseNamedTemporariesOnly(bool named);

}  // namespace kavo::platform
