/* Gain: an audio effect that scales its 16-bit samples by a percentage. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

#include <string.h>

static const tagKavoID kGainID = {0x6f1d2c02u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x02}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Gain {volume} {level}";
  static kv_wchar category[] = u"Examples|Audio";
  KvDescribeExample(info, KAVO_TYPE_AUDIO_EFFECT, &kGainID, name, category, "org.pendrel.examples.Gain");
  info->version[1] = 1; /* 1.1 */
}

static void Render(KavoHost* h, tagKavoAPI* api) {
  /* The render returns without touching the samples unless the host passes an audio context, a
     context pointer and a FloatValue callback. */
  if (api->renderContextType != KAVO_CONTEXT_AUDIO || !api->renderContext || !api->FloatValue) return;
  tagKavoRenderContextAudio* rc = (tagKavoRenderContextAudio*)api->renderContext;
  /* Only 16-bit samples are handled, and samplesSize counts bytes, so fewer than 2 bytes holds no
     whole sample. */
  if (!rc->samples || rc->bitsPerSample != 16 || rc->samplesSize < 2) return;
  /* The slider is in percent, so 100 gives a factor of 1.0 and 400 gives 4.0. */
  float gain = api->FloatValue(h, "gain", rc->time) / 100.f;
  /* An odd trailing byte is left as it is. */
  int count = rc->samplesSize / 2;
  for (int i = 0; i < count; ++i) {
    int16_t s;
    /* Copying through memcpy reads the sample without assuming the byte buffer is aligned for
       int16_t. */
    memcpy(&s, rc->samples + 2 * i, 2);
    float scaled = (float)s * gain;
    /* Clamping keeps the cast in range: 20000 at 200% gives 40000, which is stored as 32767. */
    if (scaled > 32767.f) scaled = 32767.f;
    if (scaled < -32768.f) scaled = -32768.f;
    s = (int16_t)scaled;
    memcpy(rc->samples + 2 * i, &s, 2);
  }
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_QUERY_PROPERTIES:
      if (api->CreateFloatSlider)
        api->CreateFloatSlider(h, u"Gain", u"%", "gain", KAVO_CONTROL_ANIMATABLE, 0.f, 400.f, 100.f, 0);
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_RENDER:
      Render(h, api);
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
