/*
 * Echoes a driver log to standard error unless the log is blank.
 */
#include "foundation/gl/ShaderLog.h"

#include <cstdio>

namespace zytl::gl {

void PrintInfoLog(const std::string& log) {
  if (log.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::fputs(log.c_str(), stderr);
  // The blank check above guarantees a non-empty log, so back() is valid here.
  if (log.back() != '\n') std::fputc('\n', stderr);
}

}  // namespace zytl::gl
