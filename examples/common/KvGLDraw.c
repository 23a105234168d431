#define GL_GLEXT_PROTOTYPES 1
#include "common/KvGLDraw.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <string.h>

int KvGLBegin(KvGLTarget* target, const tagKavoTexture* output) {
  memset(target, 0, sizeof *target);
  if (!output || !output->name) return 0;
  target->width = output->contentWidth > 0 ? output->contentWidth : output->allocatedWidth;
  target->height = output->contentHeight > 0 ? output->contentHeight : output->allocatedHeight;
  if (target->width <= 0 || target->height <= 0) return 0;

  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &target->previousFramebuffer);
  glGetIntegerv(GL_CURRENT_PROGRAM, &target->previousProgram);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  /* The active unit is part of the saved state; the texture matrix pushed
     here is unit 0's, the one drawn with. */
  glActiveTexture(GL_TEXTURE0);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();

  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output->name, 0);
  target->fbo = fbo;
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    KvGLEnd(target);
    return 0;
  }
  glUseProgram(0);
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  glReadBuffer(GL_COLOR_ATTACHMENT0);
  glViewport(0, 0, target->width, target->height);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  return 1;
}

void KvGLCopyTargetTo(const KvGLTarget* target, unsigned name) {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, target->width, target->height);
  glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
}

void KvGLDrawTexture(const KvGLTarget* target, unsigned name, float extentU, float extentV,
                     int mode, float alpha) {
  GLint previous = 0, minFilter = 0, magFilter = 0, textureWidth = 0, textureHeight = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, name);
  /* A texture without mipmaps is incomplete under the default filter; the
     filters are the texture's own state, so they are put back afterwards. */
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &textureWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &textureHeight);
  /* Texel for pixel, every pixel centre falls on a texel centre: the nearest
     texel is what filtering would give, at a fraction of its cost on a
     software rasteriser. */
  const int oneToOne = (int)(extentU * (float)textureWidth + 0.5f) == target->width &&
                       (int)(extentV * (float)textureHeight + 0.5f) == target->height;
  const GLint filter = oneToOne ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glEnable(GL_TEXTURE_2D);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  if (mode == KV_DRAW_INVERT) {
    /* Colour is premultiplied: the inverse of a colour c at alpha a is
       a - c (1 - c of the straight colour, times a). */
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_SUBTRACT);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);

  if (mode == KV_DRAW_BLEND) {
    glEnable(GL_BLEND);
    glBlendColor(0.f, 0.f, 0.f, alpha);
    glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }

  glBegin(GL_QUADS);
  glTexCoord2f(0.f, 0.f);
  glVertex2f(-1.f, -1.f);
  glTexCoord2f(extentU, 0.f);
  glVertex2f(1.f, -1.f);
  glTexCoord2f(extentU, extentV);
  glVertex2f(1.f, 1.f);
  glTexCoord2f(0.f, extentV);
  glVertex2f(-1.f, 1.f);
  glEnd();

  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
}

void KvGLEnd(KvGLTarget* target) {
  glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)target->previousFramebuffer);
  if (target->fbo) {
    GLuint fbo = target->fbo;
    glDeleteFramebuffers(1, &fbo);
    target->fbo = 0;
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glPopAttrib();
  glUseProgram((GLuint)target->previousProgram);
}
