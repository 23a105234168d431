/*
 * Runs the host binary through /bin/sh with each argument single-quoted and its standard output
 * and error redirected into files of the test's temporary folder, then reads both files back into
 * a HostRun. The four public entry points differ only in what they hand the shared Run: a working
 * folder, a file-name prefix, a timeout or measurement. Measured runs fork and exec the shell
 * themselves so wait4 can report wall time and peak resident size; others use std::system.
 */
#include "tests/engine/support/HostRun.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavo::pendrel::enginetest {

// Only a line starting with name and then a space matches, so "blur" does not match "blurry ...";
// the first such line wins, and its whitespace runs collapse to single spaces: "blur   1.0\tfx"
// becomes "blur 1.0 fx".
std::string InfoRow(const std::string& out, const std::string& name) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + " ", 0) == 0) {
      std::istringstream words(line);
      std::string word, squeezed;
      while (words >> word) squeezed += (squeezed.empty() ? "" : " ") + word;
      return squeezed;
    }
  return std::string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  // Each single quote becomes '\'' (close, escaped quote, reopen), so the shell passes the text
  // through unchanged: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

HostRun Run(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args, const std::string& cwd,
            int seconds, const std::string& name = "", bool measured = false) {
  std::string command = cwd.empty() ? std::string() : "cd " + Quote(cwd) + " && ";
  // KILL a few seconds after TERM, should TERM not end it.
  if (seconds > 0) command += "timeout -k 5 " + std::to_string(seconds) + " ";
  command += Quote(PENDREL_HOST_BINARY);
  for (const std::string& a : args) command += " " + Quote(a);
  const std::string out = dir.File(name.empty() ? "stdout.txt" : name + ".stdout.txt");
  const std::string err = dir.File(name.empty() ? "stderr.txt" : name + ".stderr.txt");
  command += " >" + Quote(out) + " 2>" + Quote(err);
  HostRun run;
  // raw stays -1 if fork or wait4 fails; WIFEXITED is false for -1, so the status then becomes -1.
  int raw = -1;
  if (measured) {
    // The shell and what it starts are waited for by wait4, whose usage
    // holds the largest resident size among them.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &raw, 0, &usage) == pid) run.peakKilobytes = usage.ru_maxrss;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  } else {
    raw = std::system(command.c_str());
  }
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

}  // namespace

HostRun Host(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args, const std::string& cwd) {
  return Run(dir, args, cwd, 0);
}

HostRun HostNamed(const ::pendrel::test::TempDir& dir, const std::string& name, const std::vector<std::string>& args) {
  return Run(dir, args, std::string(), 0, name);
}

HostRun HostMeasured(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args) {
  return Run(dir, args, std::string(), 0, std::string(), true);
}

HostRun HostWithin(const ::pendrel::test::TempDir& dir, int seconds, const std::vector<std::string>& args) {
  return Run(dir, args, std::string(), seconds);
}

}  // namespace kavo::pendrel::enginetest
