#include "ofx/wrappers/PluginGLState.h"

#include <GL/glew.h>

#include <cstdio>
#include <iterator>
#include <tuple>

namespace kavo::pendrel::OFX {
namespace {
// A context that keeps reporting errors (a lost context) must not hold
// the render in a loop.
constexpr int kMaxDrainedErrors = 1024;
constexpr int kUnits = PluginGLValues::kUnits;
// Uploads and read-backs of the host rely on every one of these at 0.
constexpr GLenum kPixelStore[] = {GL_PACK_SWAP_BYTES,   GL_PACK_LSB_FIRST,     GL_PACK_SKIP_ROWS,
                                  GL_PACK_SKIP_PIXELS,  GL_PACK_IMAGE_HEIGHT,  GL_PACK_SKIP_IMAGES,
                                  GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST,   GL_UNPACK_SKIP_ROWS,
                                  GL_UNPACK_SKIP_PIXELS, GL_UNPACK_IMAGE_HEIGHT, GL_UNPACK_SKIP_IMAGES};
static_assert(std::size(kPixelStore) == std::tuple_size<decltype(PluginGLValues::pixelStore)>::value);
}  // namespace

int PluginGLState::DrainErrors() {
  int count = 0;
  while (count < kMaxDrainedErrors && glGetError() != GL_NO_ERROR) ++count;
  return count;
}

PluginGLValues PluginGLState::Read() {
  PluginGLValues v;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &v.drawFramebuffer);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &v.readFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &v.program);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &v.activeTexture);
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &v.textures[unit]);
    glGetIntegerv(GL_SAMPLER_BINDING, &v.samplers[unit]);
    v.texturing[unit] = glIsEnabled(GL_TEXTURE_2D);
  }
  glActiveTexture(static_cast<GLenum>(v.activeTexture));
  glGetIntegerv(GL_VIEWPORT, v.viewport.data());
  glGetIntegerv(GL_SCISSOR_BOX, v.scissorBox.data());
  v.scissor = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  v.blend = glIsEnabled(GL_BLEND) == GL_TRUE;
  v.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC_RGB, &v.blendFunc[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &v.blendFunc[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &v.blendFunc[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &v.blendFunc[3]);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &v.blendEquation[0]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &v.blendEquation[1]);
  glGetIntegerv(GL_PACK_ALIGNMENT, &v.packAlignment);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &v.unpackAlignment);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &v.packRowLength);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &v.unpackRowLength);
  for (size_t k = 0; k < v.pixelStore.size(); ++k) glGetIntegerv(kPixelStore[k], &v.pixelStore[k]);
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  for (int k = 0; k < 4; ++k) v.colourMask[k] = mask[k] ? 1 : 0;
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &v.pixelPackBuffer);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &v.pixelUnpackBuffer);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v.arrayBuffer);
  return v;
}

PluginGLState::PluginGLState(const char* what) : PluginGLState(what, nullptr) {}

PluginGLState::PluginGLState(const char* what, PluginGLShadow* shadow) : what_(what), shadow_(shadow) {
  // What the host left pending is not the plug-in's.
  DrainErrors();
  // The known shadow saves some forty round trips into the driver per guard.
  saved_ = shadow_ != nullptr && shadow_->Known() ? shadow_->values_ : Read();
}

PluginGLState::~PluginGLState() {
  const int left = DrainErrors();
  if (left > 0) {
    std::printf("OFX plug-in left %d GL error%s after %s\n", left, left == 1 ? "" : "s", what_);
    std::fflush(stdout);
  }
  // Whatever the plug-in did, every value is set again: the shadow only
  // spares asking what to set.
  PluginGLValues& s = saved_;
  const auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  // A name the plug-in deleted meanwhile binds nothing rather than failing.
  const auto alive = [](bool exists, GLint name) { return exists ? name : 0; };
  s.drawFramebuffer = alive(s.drawFramebuffer == 0 || glIsFramebuffer(s.drawFramebuffer), s.drawFramebuffer);
  s.readFramebuffer = alive(s.readFramebuffer == 0 || glIsFramebuffer(s.readFramebuffer), s.readFramebuffer);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(s.drawFramebuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(s.readFramebuffer));
  s.program = alive(s.program == 0 || glIsProgram(s.program), s.program);
  glUseProgram(static_cast<GLuint>(s.program));
  for (int unit = kUnits - 1; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    s.textures[unit] = alive(s.textures[unit] == 0 || glIsTexture(s.textures[unit]), s.textures[unit]);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(s.textures[unit]));
    enable(GL_TEXTURE_2D, s.texturing[unit] != 0);
    // A sampler object left bound would override the parameters of every
    // texture the host binds on the unit.
    s.samplers[unit] = alive(s.samplers[unit] == 0 || glIsSampler(s.samplers[unit]), s.samplers[unit]);
    glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(s.samplers[unit]));
  }
  glActiveTexture(static_cast<GLenum>(s.activeTexture));
  glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
  glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
  enable(GL_SCISSOR_TEST, s.scissor);
  enable(GL_BLEND, s.blend);
  enable(GL_DEPTH_TEST, s.depthTest);
  glBlendFuncSeparate(static_cast<GLenum>(s.blendFunc[0]), static_cast<GLenum>(s.blendFunc[1]),
                      static_cast<GLenum>(s.blendFunc[2]), static_cast<GLenum>(s.blendFunc[3]));
  glBlendEquationSeparate(static_cast<GLenum>(s.blendEquation[0]), static_cast<GLenum>(s.blendEquation[1]));
  glPixelStorei(GL_PACK_ALIGNMENT, s.packAlignment);
  glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, s.packRowLength);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
  for (size_t k = 0; k < s.pixelStore.size(); ++k) glPixelStorei(kPixelStore[k], s.pixelStore[k]);
  glColorMask(s.colourMask[0] != 0, s.colourMask[1] != 0, s.colourMask[2] != 0, s.colourMask[3] != 0);
  s.pixelPackBuffer = alive(s.pixelPackBuffer == 0 || glIsBuffer(s.pixelPackBuffer), s.pixelPackBuffer);
  s.pixelUnpackBuffer = alive(s.pixelUnpackBuffer == 0 || glIsBuffer(s.pixelUnpackBuffer), s.pixelUnpackBuffer);
  s.arrayBuffer = alive(s.arrayBuffer == 0 || glIsBuffer(s.arrayBuffer), s.arrayBuffer);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(s.pixelPackBuffer));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(s.pixelUnpackBuffer));
  glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(s.arrayBuffer));
  // Whatever the restore itself raised (a framebuffer of another share
  // group) is no business of the host's next check; a put-back that raised
  // one left a state the shadow cannot vouch for.
  const bool clean = DrainErrors() == 0;
  if (shadow_ != nullptr) {
    shadow_->values_ = s;
    shadow_->known_.store(clean, std::memory_order_release);
  }
}

}  // namespace kavo::pendrel::OFX
