#pragma once
// Model readers recurse over the files' trees (and a scene's destructor
// over its nodes): their work runs on a thread whose stack holds far more
// than the depth a file can pass our checks with.
#include <functional>

namespace kavo::project {

// Runs `work` on a thread of a 256 MiB stack and waits for it; an exception
// it throws is thrown again here. Without a thread to be had, runs it on
// the caller's.
void RunWithLargeStack(const std::function<void()>& work);

}  // namespace kavo::project
