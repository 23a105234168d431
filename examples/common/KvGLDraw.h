#ifndef KV_GL_DRAW_H
#define KV_GL_DRAW_H
/* Fixed-function drawing of one texture into a plug-in's output texture.
   The host's GL state (framebuffer, program, viewport, matrices, enables,
   texture environment) is saved by KvGLBegin and restored by KvGLEnd. */

#include "kavo/KavoPlugin.h"

typedef struct KvGLTarget {
  unsigned fbo;
  int previousFramebuffer;
  int previousProgram;
  int width;
  int height;
} KvGLTarget;

/* Binds a framebuffer drawing into the content area of `output`. 0 when the
   texture cannot be drawn into. */
int KvGLBegin(KvGLTarget* target, const tagKavoTexture* output);

/* Copies the target's content into texel (0,0) of texture `name`. */
void KvGLCopyTargetTo(const KvGLTarget* target, unsigned name);

enum { KV_DRAW_REPLACE = 0, KV_DRAW_INVERT = 1, KV_DRAW_BLEND = 2 };

/* Draws the content of `texture` over the whole target: as is, with its
   colour inverted (alpha kept), or blended over what is there with `alpha`.
   Textures hold premultiplied colour; the inversion keeps it so. */
void KvGLDrawTexture(const KvGLTarget* target, unsigned name, float extentU, float extentV,
                     int mode, float alpha);

void KvGLEnd(KvGLTarget* target);

#endif
