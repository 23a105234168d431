/*
 * Makes a uniquely named folder with mkdtemp and removes it recursively in the destructor; File
 * and Write build paths below it, creating missing parent folders first.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace pendrel::test {

TempDir::TempDir() {
  auto base = std::filesystem::temp_directory_path() / "pendrel-test-XXXXXX";
  std::string pattern = base.string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& relative) const {
  std::filesystem::path p = std::filesystem::path(path_) / relative;
  std::filesystem::create_directories(p.parent_path());
  return p.string();
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  std::string p = File(relative);
  std::ofstream out(p, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + p);
  return p;
}

}  // namespace pendrel::test
