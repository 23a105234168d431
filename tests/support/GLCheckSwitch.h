#pragma once
// Runs test code with the GL error check switched on: the registry stand-in
// is pointed at a file holding the switch, and the body runs on a new thread
// (the switch is read once per thread) with a context sharing the main one.
#include <functional>

namespace pendrel::test {

void RunWithGLCheckOn(const std::function<void()>& body);

// Makes the n-th (0-based) error reading of ThrowGLError (and so of every
// GLCheckRuntimeErrors while the check is on) answer GL_INVALID_OPERATION
// during one call of `body`; every other reading is the driver's. Returns
// whether that reading was reached, i.e. whether `body` ran past n checks.
bool FailNthGLCheck(int n, const std::function<void()>& body);

}  // namespace pendrel::test
