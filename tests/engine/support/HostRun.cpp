#include "tests/engine/support/HostRun.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavo::pendrel::enginetest {
namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

HostRun Host(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args, const std::string& cwd) {
  std::string command = cwd.empty() ? std::string() : "cd " + Quote(cwd) + " && ";
  command += Quote(PENDREL_HOST_BINARY);
  for (const std::string& a : args) command += " " + Quote(a);
  const std::string out = dir.File("stdout.txt");
  const std::string err = dir.File("stderr.txt");
  command += " >" + Quote(out) + " 2>" + Quote(err);
  HostRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

}  // namespace kavo::pendrel::enginetest
