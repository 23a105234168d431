#pragma once
// The driver's compile and link logs, shown to whoever asked for them.
#include <string>

namespace zytl::gl {

// `log` on standard error, ending with a line feed; nothing at all when it
// holds no text (drivers such as Mesa give an empty or blank log for a
// shader that compiles cleanly), so that a caller's standard output stays
// its own.
void PrintInfoLog(const std::string& log);

}  // namespace zytl::gl
