#pragma once
// A failure of a job: reported as one line, then the process exits with
// `status` (1 failure, 2 bad usage).
#include <stdexcept>
#include <string>

namespace pendrel::host {

struct JobError : std::runtime_error {
  JobError(const std::string& text, int exitStatus) : std::runtime_error(text), status(exitStatus) {}
  int status;
};

}  // namespace pendrel::host
