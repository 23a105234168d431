#include "ofx/wrappers/PluginGLState.h"

#include <GL/glew.h>

#include <cstdio>

namespace kavo::pendrel::OFX {
namespace {
// A context that keeps reporting errors (a lost context) must not hold
// the render in a loop.
constexpr int kMaxDrainedErrors = 1024;
}  // namespace

int PluginGLState::DrainErrors() {
  int count = 0;
  while (count < kMaxDrainedErrors && glGetError() != GL_NO_ERROR) ++count;
  return count;
}

PluginGLState::PluginGLState(const char* what) : what_(what) {
  // What the host left pending is not the plug-in's.
  DrainErrors();
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[unit]);
    texturing_[unit] = glIsEnabled(GL_TEXTURE_2D);
  }
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  glGetIntegerv(GL_VIEWPORT, viewport_.data());
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox_.data());
  scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
  depthTest_ = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
  glGetIntegerv(GL_BLEND_SRC_RGB, &blendFunc_[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blendFunc_[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFunc_[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFunc_[3]);
  glGetIntegerv(GL_BLEND_EQUATION_RGB, &blendEquation_[0]);
  glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blendEquation_[1]);
  glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment_);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment_);
  glGetIntegerv(GL_PACK_ROW_LENGTH, &packRowLength_);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpackRowLength_);
  glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pixelPackBuffer_);
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &pixelUnpackBuffer_);
  glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer_);
}

PluginGLState::~PluginGLState() {
  const int left = DrainErrors();
  if (left > 0) {
    std::printf("OFX plug-in left %d GL error%s after %s\n", left, left == 1 ? "" : "s", what_);
    std::fflush(stdout);
  }
  const auto enable = [](GLenum cap, bool on) { on ? glEnable(cap) : glDisable(cap); };
  // A name the plug-in deleted meanwhile binds nothing rather than failing.
  const auto alive = [](bool exists, GLint name) { return exists ? static_cast<GLuint>(name) : 0u; };
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, alive(glIsFramebuffer(drawFramebuffer_) || drawFramebuffer_ == 0,
                                               drawFramebuffer_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, alive(glIsFramebuffer(readFramebuffer_) || readFramebuffer_ == 0,
                                               readFramebuffer_));
  glUseProgram(alive(program_ == 0 || glIsProgram(program_), program_));
  for (int unit = kUnits - 1; unit >= 0; --unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, alive(textures_[unit] == 0 || glIsTexture(textures_[unit]), textures_[unit]));
    enable(GL_TEXTURE_2D, texturing_[unit] != 0);
  }
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
  enable(GL_SCISSOR_TEST, scissor_);
  enable(GL_BLEND, blend_);
  enable(GL_DEPTH_TEST, depthTest_);
  glBlendFuncSeparate(static_cast<GLenum>(blendFunc_[0]), static_cast<GLenum>(blendFunc_[1]),
                      static_cast<GLenum>(blendFunc_[2]), static_cast<GLenum>(blendFunc_[3]));
  glBlendEquationSeparate(static_cast<GLenum>(blendEquation_[0]), static_cast<GLenum>(blendEquation_[1]));
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
  glPixelStorei(GL_PACK_ROW_LENGTH, packRowLength_);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, unpackRowLength_);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, alive(pixelPackBuffer_ == 0 || glIsBuffer(pixelPackBuffer_), pixelPackBuffer_));
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER,
               alive(pixelUnpackBuffer_ == 0 || glIsBuffer(pixelUnpackBuffer_), pixelUnpackBuffer_));
  glBindBuffer(GL_ARRAY_BUFFER, alive(arrayBuffer_ == 0 || glIsBuffer(arrayBuffer_), arrayBuffer_));
  // Whatever the restore itself raised (a framebuffer of another share
  // group) is no business of the host's next check.
  DrainErrors();
}

}  // namespace kavo::pendrel::OFX
