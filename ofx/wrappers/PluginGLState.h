#pragma once
// The GL state the host relies on around a call into plug-in code: taken
// when the guard begins and put back when it ends, with the errors the
// plug-in left drained (one line on standard output when there were any).
#include <array>
#include <cstdint>

namespace kavo::pendrel::OFX {

class PluginGLState {
 public:
  // Needs a current context; `what` names the call in the diagnostic line.
  explicit PluginGLState(const char* what);
  ~PluginGLState();
  PluginGLState(const PluginGLState&) = delete;
  PluginGLState& operator=(const PluginGLState&) = delete;

  // Drains the pending errors; how many there were (bounded).
  static int DrainErrors();

 private:
  static constexpr int kUnits = 8;
  const char* what_;
  int32_t drawFramebuffer_ = 0;
  int32_t readFramebuffer_ = 0;
  int32_t program_ = 0;
  int32_t activeTexture_ = 0;
  std::array<int32_t, kUnits> textures_{};
  std::array<uint8_t, kUnits> texturing_{};
  std::array<int32_t, 4> viewport_{};
  std::array<int32_t, 4> scissorBox_{};
  bool scissor_ = false;
  bool blend_ = false;
  bool depthTest_ = false;
  std::array<int32_t, 4> blendFunc_{};
  int32_t blendEquation_[2] = {0, 0};
  int32_t packAlignment_ = 4;
  int32_t unpackAlignment_ = 4;
  int32_t packRowLength_ = 0;
  int32_t unpackRowLength_ = 0;
  int32_t pixelPackBuffer_ = 0;
  int32_t pixelUnpackBuffer_ = 0;
  int32_t arrayBuffer_ = 0;
};

}  // namespace kavo::pendrel::OFX
