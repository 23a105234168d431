#pragma once
// The GL bindings the renderer relies on, put back after a plug-in's code
// ran in its context: the framebuffer, the viewport, the program, the active
// texture unit and its 2D texture, blending and the scissor test.
#include <array>
#include <cstdint>

namespace kavo::pendrel {

class HostGLState {
 public:
  HostGLState();
  // Never throws.
  ~HostGLState() { Restore(); }
  HostGLState(const HostGLState&) = delete;
  HostGLState& operator=(const HostGLState&) = delete;

  void Restore() noexcept;

 private:
  int32_t drawFramebuffer_ = 0;
  int32_t readFramebuffer_ = 0;
  std::array<int32_t, 4> viewport_{};
  int32_t program_ = 0;
  int32_t activeTexture_ = 0;
  int32_t texture2D_ = 0;
  bool blend_ = false;
  bool scissor_ = false;
  bool saved_ = false;
};

}  // namespace kavo::pendrel
