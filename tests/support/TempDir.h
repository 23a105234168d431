#pragma once
#include <string>

namespace pendrel::test {

// A fresh folder below the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path of `relative` below the folder; creates its parent folders.
  std::string File(const std::string& relative) const;
  // Writes `content` to `relative` and returns its full path.
  std::string Write(const std::string& relative, const std::string& content) const;

 private:
  std::string path_;
};

}  // namespace pendrel::test
