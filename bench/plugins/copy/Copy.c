/* Copy: the effect the effect-chain benchmark renders. Each frame it draws
   its source, sampled up to its extents, over the whole output: one
   full-target quad. Its GL is written out here; the benchmark's baseline
   makes the same calls by hand, without the host, so only the host
   differs. */
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kCopyID = {0x3a9e4d27u, 0x61b0, 0x4f3c, {0x8d, 0x12, 0x7e, 0x40, 0x5b, 0x93, 0x2c, 0x6a}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Copy {benchmark}";
  static kv_wchar category[] = u"Benchmarks";
  static kv_wchar author[] = u"Pendrel benchmarks";
  KvDescribeExample(info, KAVO_TYPE_2D_EFFECT, &kCopyID, name, category, "org.pendrel.bench.Copy");
  /* Not one of the examples. */
  info->author = author;
}

static void Render(tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext) return;
  tagKavoRenderContext2D* rc = (tagKavoRenderContext2D*)api->renderContext;
  if (!rc->output || !rc->output->name || !rc->source || !rc->source->name) return;
  const tagKavoTexture* out = rc->output;
  const tagKavoTexture* in = rc->source;
  const int width = out->contentWidth > 0 ? out->contentWidth : out->allocatedWidth;
  const int height = out->contentHeight > 0 ? out->contentHeight : out->allocatedHeight;
  const float u = in->extentU > 0.f ? in->extentU : 1.f;
  const float v = in->extentV > 0.f ? in->extentV : 1.f;

  GLint framebuffer = 0, texture = 0, program = 0, viewport[4];
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out->name, 0);
  glUseProgram(0);
  glViewport(0, 0, width, height);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, in->name);
  glColor4f(1.f, 1.f, 1.f, 1.f);
  glBegin(GL_QUADS);
  glTexCoord2f(0.f, 0.f);
  glVertex2f(-1.f, -1.f);
  glTexCoord2f(u, 0.f);
  glVertex2f(1.f, -1.f);
  glTexCoord2f(u, v);
  glVertex2f(1.f, 1.f);
  glTexCoord2f(0.f, v);
  glVertex2f(-1.f, 1.f);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)framebuffer);
  glDeleteFramebuffers(1, &fbo);
  glBindTexture(GL_TEXTURE_2D, (GLuint)texture);
  glUseProgram((GLuint)program);
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  switch (message) {
    case KAVO_MSG_RENDER:
      Render(api);
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
