/* Tint: the effect the host-overhead benchmark renders. Each frame it does
   what real 2D effects do: asks the host for its source picture, borrows a
   scratch texture, reads a parameter and draws twice (the source scaled by
   the gain into the scratch texture, then the scratch texture into the
   output). Its GL is written out here; the benchmark's baseline makes the
   same calls by hand, without the host, so only the host differs. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kTintID = {0x5c0b7e11u, 0x2d4f, 0x4b8a, {0x91, 0x0c, 0x3e, 0x55, 0x7a, 0x20, 0x61, 0x0d}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Tint {benchmark}";
  static kv_wchar category[] = u"Benchmarks";
  static kv_wchar author[] = u"Pendrel benchmarks";
  KvDescribeExample(info, KAVO_TYPE_2D_EFFECT, &kTintID, name, category, "org.pendrel.bench.Tint");
  /* Not one of the examples. */
  info->author = author;
}

/* One full-target quad of `source` (sampled up to its extent) times `gain`
   into whatever is attached to the bound framebuffer. */
static void Pass(unsigned target, unsigned source, float extentU, float extentV, int width, int height, float gain) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  glViewport(0, 0, width, height);
  glBindTexture(GL_TEXTURE_2D, source);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glColor4f(gain, gain, gain, 1.f);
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
}

static void Render(KavoHost* h, tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext) return;
  tagKavoRenderContext2D* rc = (tagKavoRenderContext2D*)api->renderContext;
  if (!rc->output || !rc->output->name || rc->width <= 0 || rc->height <= 0) return;

  tagKavoTexture source = {0};
  if (api->GetSourceTexture(h, rc, rc->frame, &source) != KAVO_SUCCESS || !source.name) {
    /* Until the renderer can draw layers the host answers an error here;
       the picture it would lend is the one the context carries. */
    if (!rc->source || !rc->source->name) return;
    source = *rc->source;
  }
  const int width = rc->width;
  const int height = rc->height;
  const unsigned scratch = api->GetScratchTexture(h, rc, width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0,
                                                  0, 0, 1 /* exact size */);
  if (!scratch) return;
  const float gain = api->FloatValue(h, "gain", rc->time) / 100.f;

  GLint framebuffer = 0, texture = 0, viewport[4];
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glEnable(GL_TEXTURE_2D);
  Pass(scratch, source.name, source.extentU, source.extentV, width, height, gain);
  Pass(rc->output->name, scratch, 1.f, 1.f, width, height, 1.f);
  glDisable(GL_TEXTURE_2D);
  glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)framebuffer);
  glDeleteFramebuffers(1, &fbo);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_QUERY_PROPERTIES:
      api->CreateFloatSlider(h, u"Gain", u"%", "gain", KAVO_CONTROL_ANIMATABLE, 0.f, 200.f, 80.f, 0);
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_RENDER:
      Render(h, api);
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
