#pragma once
// Runs a clean-up when the scope ends, unless dismissed: the way GL code here
// releases what it made and puts back the state it changed when a check
// throws half-way.
#include <utility>

namespace zytl {

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F cleanUp) : cleanUp_(std::move(cleanUp)) {}
  // A clean-up that throws is ignored: it runs while an exception unwinds.
  ~ScopeExit() {
    if (!active_) return;
    try {
      cleanUp_();
    } catch (...) {
    }
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  // The normal way out did the clean-up itself.
  void Dismiss() noexcept { active_ = false; }

 private:
  F cleanUp_;
  bool active_ = true;
};

}  // namespace zytl
