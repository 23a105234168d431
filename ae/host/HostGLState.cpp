/*
 * Captures the GL bindings the renderer relies on when constructed and writes them back in
 * Restore, which the destructor also calls, so one object brackets a plug-in's GL calls. saved_
 * records whether the constructor read anything; Restore does nothing unless it did and a context
 * is still current.
 */
#include "ae/host/HostGLState.h"

#include <GL/glew.h>

#include "platform/gl/EglContext.h"

namespace kavo::pendrel {

HostGLState::HostGLState() {
  // Without a context there is nothing to save, and GL must not be called.
  if (kavo::platform::CurrentGLContextHandle() == nullptr) return;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer_);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer_);
  glGetIntegerv(GL_VIEWPORT, viewport_.data());
  glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
  glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  // Only the active unit's 2D binding is read; Restore reselects that unit before rebinding, so
  // the bindings of other units are left as the plug-in set them.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D_);
  blend_ = glIsEnabled(GL_BLEND) == GL_TRUE;
  scissor_ = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  saved_ = true;
}

void HostGLState::Restore() noexcept {
  if (!saved_ || kavo::platform::CurrentGLContextHandle() == nullptr) return;
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer_));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer_));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  glUseProgram(static_cast<GLuint>(program_));
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2D_));
  if (blend_) glEnable(GL_BLEND); else glDisable(GL_BLEND);
  if (scissor_) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
}

}  // namespace kavo::pendrel
