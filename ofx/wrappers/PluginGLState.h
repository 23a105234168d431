#pragma once
// The GL state the host relies on around a call into plug-in code: taken
// when the guard begins and put back when it ends, with the errors the
// plug-in left drained (one line on standard output when there were any).
#include <array>
#include <cstdint>

namespace kavo::pendrel::OFX {

// What the guard takes and puts back.
struct PluginGLValues {
  static constexpr int kUnits = 8;
  int32_t drawFramebuffer = 0;
  int32_t readFramebuffer = 0;
  int32_t program = 0;
  int32_t activeTexture = 0;
  std::array<int32_t, kUnits> textures{};
  std::array<uint8_t, kUnits> texturing{};
  std::array<int32_t, 4> viewport{};
  std::array<int32_t, 4> scissorBox{};
  bool scissor = false;
  bool blend = false;
  bool depthTest = false;
  std::array<int32_t, 4> blendFunc{};
  std::array<int32_t, 2> blendEquation{};
  int32_t packAlignment = 4;
  int32_t unpackAlignment = 4;
  int32_t packRowLength = 0;
  int32_t unpackRowLength = 0;
  int32_t pixelPackBuffer = 0;
  int32_t pixelUnpackBuffer = 0;
  int32_t arrayBuffer = 0;
};

// The state one context holds between guards when only the host touched it
// since the last put-back: each guard given the shadow stores there what it
// put back, and the host's own changes in between are entered through the
// setters below. A guard given a known shadow takes its values from it
// instead of asking GL; the put-back itself is the same. Anything else that
// may touch the context (code the host does not follow, another context
// made current on the way) calls Forget.
class PluginGLShadow {
 public:
  bool Known() const { return known_; }
  void Forget() { known_ = false; }
  // glViewport(x, y, width, height).
  void Viewport(int x, int y, int width, int height);
  // Unit 0 selected, `texture` bound there and 2D texturing on or off.
  void UnitZero(uint32_t texture, bool texturing);

 private:
  friend class PluginGLState;
  PluginGLValues values_;
  bool known_ = false;
};

class PluginGLState {
 public:
  // Needs a current context; `what` names the call in the diagnostic line.
  explicit PluginGLState(const char* what);
  // The same, with the current context's shadow (see PluginGLShadow).
  PluginGLState(const char* what, PluginGLShadow* shadow);
  ~PluginGLState();
  PluginGLState(const PluginGLState&) = delete;
  PluginGLState& operator=(const PluginGLState&) = delete;

  // Drains the pending errors; how many there were (bounded).
  static int DrainErrors();
  // The state of the current context, asked of GL.
  static PluginGLValues Read();

 private:
  const char* what_;
  PluginGLShadow* shadow_ = nullptr;
  PluginGLValues saved_;
};

}  // namespace kavo::pendrel::OFX
