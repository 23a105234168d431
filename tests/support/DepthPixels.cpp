/*
 * Reads and writes depth pixels with plain GL calls. A depth texture is read directly with
 * glGetTexImage. A render buffer cannot be read that way, so its depth is blitted into a temporary
 * depth texture, which is then read. Writing goes the other way: the values are uploaded into a
 * temporary texture and blitted into the render buffer. SavedBindings snapshots the caller's
 * framebuffer, texture and render-buffer bindings and restores them on scope exit, and each
 * temporary object is deleted before the function returns.
 */
#include "tests/support/DepthPixels.h"

#include <GL/glew.h>

namespace pendrel::test {

namespace {

// The constructor records the four bindings and the destructor rebinds them, so every return path
// restores the caller's state without an explicit step.
struct SavedBindings {
  GLint read = 0;
  GLint draw = 0;
  GLint texture = 0;
  GLint renderBuffer = 0;
  SavedBindings() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderBuffer);
  }
  ~SavedBindings() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderBuffer));
  }
};

GLuint MakeDepthTexture(int width, int height, const float* depths) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Each row of 32-bit floats is a multiple of 4 bytes wide, so an alignment of 4 keeps the rows
  // tightly packed, e.g. 3 pixels give 12 bytes per row with no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // With depths null this only allocates the level; ReadDepthRenderBuffer relies on that for its
  // blit target.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, width, height, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  return texture;
}

// Blits the depth of `source` (render buffer or texture) into `destination`.
void BlitDepth(bool sourceIsTexture, GLuint source, bool destinationIsTexture, GLuint destination, int width,
               int height) {
  // Fresh framebuffers are used, so the blit never changes the attachments of any framebuffer the
  // caller owns.
  GLuint fbs[2] = {0, 0};
  glGenFramebuffers(2, fbs);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbs[0]);
  if (sourceIsTexture)
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, source, 0);
  else
    glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, source);
  // With no colour attachment, the read and draw buffers are set to GL_NONE so the framebuffers
  // can be complete with only a depth attachment.
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbs[1]);
  if (destinationIsTexture)
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, destination, 0);
  else
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, destination);
  glDrawBuffer(GL_NONE);
  // The source and destination rectangles are the same size and only GL_DEPTH_BUFFER_BIT is
  // copied, and depth blits require GL_NEAREST.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
  // Both targets are unbound before the framebuffers are deleted; the caller's SavedBindings later
  // puts the original bindings back.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(2, fbs);
}

}  // namespace

std::vector<float> ReadDepthTexture(unsigned texture, int width, int height) {
  SavedBindings saved;
  // Every value starts at -1, so pixels the read did not fill stand out from real depths, which
  // lie in 0..1.
  std::vector<float> out(static_cast<size_t>(width) * height, -1.0f);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, out.data());
  return out;
}

std::vector<float> ReadDepthRenderBuffer(unsigned renderBuffer, int width, int height) {
  std::vector<float> out;
  {
    SavedBindings saved;
    const GLuint texture = MakeDepthTexture(width, height, nullptr);
    BlitDepth(false, renderBuffer, true, texture, width, height);
    // The nested call saves and restores the temporary texture's binding, and the outer
    // SavedBindings then returns to the caller's state.
    out = ReadDepthTexture(texture, width, height);
    glDeleteTextures(1, &texture);
  }
  return out;
}

void WriteDepthRenderBuffer(unsigned renderBuffer, int width, int height, const std::vector<float>& depths) {
  SavedBindings saved;
  const GLuint texture = MakeDepthTexture(width, height, depths.data());
  // The blit runs from the uploaded texture into the render buffer, the reverse of
  // ReadDepthRenderBuffer.
  BlitDepth(true, texture, false, renderBuffer, width, height);
  glDeleteTextures(1, &texture);
}

}  // namespace pendrel::test
