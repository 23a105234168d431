// Runs the example host as a user does, from a shell, and keeps what it said.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace kavo::pendrel::enginetest {

struct HostRun {
  int status = -1;
  std::string out;
  std::string err;
  double seconds = 0;     // HostMeasured: the whole run's wall time
  long peakKilobytes = 0;  // HostMeasured: the largest resident size of the run's processes
};

// `pendrel-host ARGS...` with its output captured in files of `dir`; in
// `cwd` when given, else in the test's own folder.
HostRun Host(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args,
             const std::string& cwd = std::string());

// The same with its output in files of `dir` named after `name`: for runs
// at the same time.
HostRun HostNamed(const ::pendrel::test::TempDir& dir, const std::string& name, const std::vector<std::string>& args);

// The same, killed after `seconds` (status 124 then): for inputs that used
// to hang the host.
HostRun HostWithin(const ::pendrel::test::TempDir& dir, int seconds, const std::vector<std::string>& args);

// The same, with the run's wall time and the peak resident size of its
// largest process (the host or a process it started and waited for).
HostRun HostMeasured(const ::pendrel::test::TempDir& dir, const std::vector<std::string>& args);

std::string ReadFile(const std::string& path);

// The row of an `info` listing that names `name`, its columns one space
// apart; empty when there is none.
std::string InfoRow(const std::string& out, const std::string& name);

}  // namespace kavo::pendrel::enginetest
