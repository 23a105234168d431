#pragma once
// Text a parameter hands to plug-ins by address. Each reading thread gets a
// buffer of its own, so the text one thread holds stays put while other
// threads (render threads, multithread-suite workers) read the same
// parameter.
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace kavo::pendrel::OFX {

class ThreadTextBuffers {
 public:
  ThreadTextBuffers() = default;
  ThreadTextBuffers(const ThreadTextBuffers&) = delete;
  ThreadTextBuffers& operator=(const ThreadTextBuffers&) = delete;

  // Keeps `text` as the calling thread's and answers its address: valid
  // until this thread stores here again or the buffers go.
  char* Store(std::string text);

 private:
  std::mutex mutex_;
  // Nodes never move, so a thread's text stays where it is while others
  // add theirs.
  std::unordered_map<std::thread::id, std::string> buffers_;
};

}  // namespace kavo::pendrel::OFX
