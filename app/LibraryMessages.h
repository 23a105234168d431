#pragma once
// The image and media libraries print their own messages ("libpng error:
// ...", FFmpeg's container guesses) on standard error. The host keeps them
// instead: a failure stays one line, which may end with the library's last
// word, and a success prints none of theirs.
#include <cstddef>
#include <cstdio>
#include <string>

namespace pendrel::host {

// Takes Qt's messages and FFmpeg's log for the rest of the process. A fatal
// Qt message still ends the process, as one line.
void KeepLibraryMessages();

// While one lives, what the libraries print through C's standard error
// stream (libpng's errors) is kept as well; the sanitizers' reports, which
// bypass the stream, still reach the terminal. One scope at a time, on the
// job's thread.
class LibraryMessageScope {
 public:
  LibraryMessageScope();
  ~LibraryMessageScope();
  LibraryMessageScope(const LibraryMessageScope&) = delete;
  LibraryMessageScope& operator=(const LibraryMessageScope&) = delete;

  // The last error the libraries gave since the scope began (their own
  // prefix such as "libpng error: " taken off); empty when none.
  std::string LastError() const;

 private:
  std::FILE* saved_ = nullptr;
  std::FILE* capture_ = nullptr;
  char* captured_ = nullptr;
  size_t capturedSize_ = 0;
};

}  // namespace pendrel::host
