#include "ofx/params/ThreadTextBuffers.h"

namespace kavo::pendrel::OFX {

// Replaces the calling thread's text under the lock and answers that string's own data.
char* ThreadTextBuffers::Store(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string& buffer = buffers_[std::this_thread::get_id()];
  buffer = std::move(text);
  return buffer.data();
}

}  // namespace kavo::pendrel::OFX
