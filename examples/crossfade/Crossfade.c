/* Crossfade: a video transition from its first input to its second, linear
   in time between the transition's start and end. */
#include "common/KvExample.h"
#include "common/KvGLDraw.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kCrossfadeID = {0x6f1d2c03u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x03}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Crossfade {dissolve}";
  static kv_wchar category[] = u"Examples|Transitions";
  KvDescribeExample(info, KAVO_TYPE_VIDEO_TRANSITION, &kCrossfadeID, name, category, "org.pendrel.examples.Crossfade");
}

/* A zero or negative extent is taken as the whole texture, so 1 is used; 0.75 stays 0.75 and 0
   becomes 1. */
static float Extent(float e) { return e > 0.f ? e : 1.f; }

static void Render(tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_VIDEO_TRANSITION || !api->renderContext) return;
  tagKavoRenderContextVideoTransition* rc = (tagKavoRenderContextVideoTransition*)api->renderContext;
  if (!rc->input1 || !rc->input2 || !rc->input1->name || !rc->input2->name) return;
  float progress = 0.f;
  /* Progress is the elapsed fraction of the transition: start 100, end 300 and time 150 give
     50/200 = 0.25. With no positive span it stays 0, and the clamps below hold it to [0, 1] for
     times outside the span. */
  if (rc->endTime > rc->startTime) progress = (float)(rc->time - rc->startTime) / (float)(rc->endTime - rc->startTime);
  if (progress < 0.f) progress = 0.f;
  if (progress > 1.f) progress = 1.f;

  KvGLTarget target;
  if (!KvGLBegin(&target, rc->output)) return;
  /* The first input is drawn opaque, then the second is blended over it at progress, so at 0.25
     the output is 0.75 of the first plus 0.25 of the second. */
  KvGLDrawTexture(&target, rc->input1->name, Extent(rc->input1->extentU), Extent(rc->input1->extentV),
                  KV_DRAW_REPLACE, 1.f);
  KvGLDrawTexture(&target, rc->input2->name, Extent(rc->input2->extentU), Extent(rc->input2->extentV),
                  KV_DRAW_BLEND, progress);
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
