#pragma once
// The GL state a context holds between the host's guarded calls into
// plug-in code, as the host itself last set it.
#include <array>
#include <atomic>
#include <cstdint>

namespace kavo::pendrel::OFX {

// What a guard around a plug-in call takes and puts back.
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
  // The rest of the pixel store, each 0 (false) unless a plug-in set it:
  // kPixelStore names them.
  std::array<int32_t, 12> pixelStore{};
  std::array<int32_t, kUnits> samplers{};
  std::array<uint8_t, 4> colourMask{1, 1, 1, 1};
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
// made current on the way) calls Forget, from any thread.
class PluginGLShadow {
 public:
  PluginGLShadow() = default;
  PluginGLShadow(const PluginGLShadow&) = delete;
  PluginGLShadow& operator=(const PluginGLShadow&) = delete;

  bool Known() const { return known_.load(std::memory_order_acquire); }
  void Forget() { known_.store(false, std::memory_order_release); }
  // glViewport(x, y, width, height).
  void Viewport(int x, int y, int width, int height);
  // Unit 0 selected, `texture` bound there and 2D texturing on or off.
  void UnitZero(uint32_t texture, bool texturing);

 private:
  friend class PluginGLState;
  PluginGLValues values_;
  std::atomic<bool> known_{false};
};

}  // namespace kavo::pendrel::OFX
