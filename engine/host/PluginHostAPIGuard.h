#pragma once
// Helpers of the host callbacks: nothing may unwind into plug-in code.
#include <utility>

namespace kavo::pendrel::hostapi {

// Runs `body` and answers `failure` when it throws anything.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

// For callbacks without a result: an exception only ends the call.
template <typename Body>
void GuardedVoid(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

// True when `reference` names a layer by a well-formed identifier (with or
// without its ":IgnoreInvisible" part). Never throws.
bool IsValidLayerReference(const char* reference) noexcept;

// The answer of a status callback that takes a layer reference while its
// family is not served yet: -10 for a reference that is not an identifier,
// else `pending`.
int PendingReferenceStatus(const char* reference, int pending) noexcept;

}  // namespace kavo::pendrel::hostapi
