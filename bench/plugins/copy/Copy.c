/* Copy: a 2D effect that draws its source into its output with one GL draw.
   The host-overhead benchmark measures the host around exactly this draw. */
#include "common/KvExample.h"
#include "common/KvGLDraw.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kCopyID = {0x5c0b7e11u, 0x2d4f, 0x4b8a, {0x91, 0x0c, 0x3e, 0x55, 0x7a, 0x20, 0x61, 0x0d}};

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
  const tagKavoRenderContext2D* rc = (const tagKavoRenderContext2D*)api->renderContext;
  if (!rc->source || !rc->source->name) return;
  KvGLTarget target;
  if (!KvGLBegin(&target, rc->output)) return;
  KvGLDrawTexture(&target, rc->source->name, rc->source->extentU, rc->source->extentV, KV_DRAW_REPLACE, 1.f);
  KvGLEnd(&target);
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
