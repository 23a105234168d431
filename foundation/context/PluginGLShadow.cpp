#include "foundation/context/PluginGLShadow.h"

namespace kavo::pendrel::OFX {

namespace {
constexpr int32_t kTexture0 = 0x84C0;  // GL_TEXTURE0
}  // namespace

void PluginGLShadow::Viewport(int x, int y, int width, int height) {
  // A negative size is refused by GL and changes nothing.
  if (width < 0 || height < 0) {
    Forget();
    return;
  }
  values_.viewport = {x, y, width, height};
}

void PluginGLShadow::UnitZero(uint32_t texture, bool texturing) {
  values_.activeTexture = kTexture0;
  values_.textures[0] = static_cast<int32_t>(texture);
  values_.texturing[0] = texturing ? 1 : 0;
}

}  // namespace kavo::pendrel::OFX
