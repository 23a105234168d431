/* Copy: a 2D effect that draws its source into its output with one GL draw.
   The host-overhead benchmark measures the host around exactly this draw. */
#include "common/KvGLDraw.h"
#include "kavo/KavoPlugin.h"

#include <string.h>

static const tagKavoID kCopyID = {0x5c0b7e11u, 0x2d4f, 0x4b8a, {0x91, 0x0c, 0x3e, 0x55, 0x7a, 0x20, 0x61, 0x0d}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Copy {benchmark}";
  static kv_wchar category[] = u"Benchmarks";
  static kv_wchar author[] = u"Pendrel benchmarks";
  static kv_wchar copyright[] = u"Public domain";
  info->type = KAVO_TYPE_2D_EFFECT;
  info->id = kCopyID;
  info->name = name;
  info->categoryPath = category;
  info->author = author;
  info->copyright = copyright;
  info->version[0] = 1;
  info->version[1] = 0;
  info->version[2] = 0;
  info->version[3] = 0;
  info->requiredFeatures = 0;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  strcpy(info->reverseDomainName, "org.pendrel.bench.Copy");
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  if (message != KAVO_MSG_RENDER || api->renderContextType != KAVO_CONTEXT_2D || !api->renderContext)
    return KAVO_NOTIFY_OK;
  const tagKavoRenderContext2D* rc = (const tagKavoRenderContext2D*)api->renderContext;
  if (!rc->source || !rc->source->name) return KAVO_NOTIFY_OK;
  KvGLTarget target;
  if (!KvGLBegin(&target, rc->output)) return KAVO_NOTIFY_OK;
  KvGLDrawTexture(&target, rc->source->name, rc->source->extentU, rc->source->extentV, KV_DRAW_REPLACE, 1.f);
  KvGLEnd(&target);
  return KAVO_NOTIFY_OK;
}
