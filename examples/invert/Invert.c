/* Invert: a 2D effect that draws its source with the colour inverted and the
   alpha kept. The source is the render's input texture, or, when the render
   hands none, the one GetSourceTexture gives. Drawing in place (source and
   output the same texture) goes through a scratch copy. */
#include "common/KvExample.h"
#include "common/KvGLDraw.h"
#include "kavo/KavoPlugin.h"

#include <GL/gl.h>
#include <string.h>

static const tagKavoID kInvertID = {0x6f1d2c01u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x01}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Invert {negative} {colour}";
  static kv_wchar category[] = u"Examples|Colour";
  KvDescribeExample(info, KAVO_TYPE_2D_EFFECT, &kInvertID, name, category, "org.pendrel.examples.Invert");
}

static void Render(KavoHost* h, tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext) return;
  tagKavoRenderContext2D* rc = (tagKavoRenderContext2D*)api->renderContext;

  tagKavoTexture source;
  memset(&source, 0, sizeof source);
  if (rc->source && rc->source->name) {
    source = *rc->source;
  } else if (!api->GetSourceTexture || api->GetSourceTexture(h, rc, rc->frame, &source) != KAVO_SUCCESS ||
             !source.name) {
    return;
  }

  KvGLTarget target;
  if (!KvGLBegin(&target, rc->output)) return;

  unsigned scratch = 0;
  if (source.name == rc->output->name) {
    int allocatedWidth = 0, allocatedHeight = 0;
    if (api->GetScratchTexture)
      scratch = api->GetScratchTexture(h, rc, target.width, target.height, GL_RGBA8, GL_RGBA,
                                       GL_UNSIGNED_BYTE, 0, NULL, &allocatedWidth, &allocatedHeight, 0);
    if (!scratch || allocatedWidth <= 0 || allocatedHeight <= 0) {
      KvGLEnd(&target);
      return;
    }
    KvGLCopyTargetTo(&target, scratch);
    source.name = scratch;
    source.extentU = (float)target.width / (float)allocatedWidth;
    source.extentV = (float)target.height / (float)allocatedHeight;
  }

  float u = source.extentU > 0.f ? source.extentU : 1.f;
  float v = source.extentV > 0.f ? source.extentV : 1.f;
  KvGLDrawTexture(&target, source.name, u, v, KV_DRAW_INVERT, 1.f);
  KvGLEnd(&target);

  /* Give the scratch texture back now rather than at the end of the render. */
  if (scratch && api->ClearReservedTexture) api->ClearReservedTexture(h, rc, (int)scratch);
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_RENDER:
      Render(h, api);
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
