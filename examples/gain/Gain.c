/* Gain: an audio effect that scales its 16-bit samples by a percentage. */
#include "kavo/KavoPlugin.h"

#include <string.h>

static const tagKavoID kGainID = {0x6f1d2c02u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x02}};
static int g_loaded;

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Gain {volume} {level}";
  static kv_wchar category[] = u"Examples|Audio";
  static kv_wchar author[] = u"Pendrel examples";
  static kv_wchar copyright[] = u"Public domain";
  info->type = KAVO_TYPE_AUDIO_EFFECT;
  info->id = kGainID;
  info->name = name;
  info->categoryPath = category;
  info->author = author;
  info->copyright = copyright;
  info->version[0] = 1;
  info->version[1] = 1;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  strcpy(info->reverseDomainName, "org.pendrel.examples.Gain");
}

static void Render(KavoHost* h, tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_AUDIO || !api->renderContext || !api->FloatValue) return;
  tagKavoRenderContextAudio* rc = (tagKavoRenderContextAudio*)api->renderContext;
  if (!rc->samples || rc->bitsPerSample != 16 || rc->samplesSize < 2) return;
  float gain = api->FloatValue(h, "gain", rc->time) / 100.f;
  int count = rc->samplesSize / 2;
  for (int i = 0; i < count; ++i) {
    int16_t s;
    memcpy(&s, rc->samples + 2 * i, 2);
    float scaled = (float)s * gain;
    if (scaled > 32767.f) scaled = 32767.f;
    if (scaled < -32768.f) scaled = -32768.f;
    s = (int16_t)scaled;
    memcpy(rc->samples + 2 * i, &s, 2);
  }
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_PLUGIN_LOADED:
      g_loaded = 1;
      api->pluginData = &g_loaded;
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_PLUGIN_UNLOAD:
      g_loaded = 0;
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_QUERY_PROPERTIES:
      if (api->CreateFloatSlider)
        api->CreateFloatSlider(h, u"Gain", u"%", "gain", KAVO_CONTROL_ANIMATABLE, 0.f, 400.f, 100.f, 0);
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_RENDER:
      Render(h, api);
      return KAVO_NOTIFY_OK;
    default:
      return KAVO_NOTIFY_OK;
  }
}
