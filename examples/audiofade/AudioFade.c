/* AudioFade: an audio transition. Its render record's values and buffers
   belong to the application, so it only registers and answers messages. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kAudioFadeID = {0x6f1d2c04u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x04}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Audio Fade";
  static kv_wchar category[] = u"Examples|Transitions";
  KvDescribeExample(info, KAVO_TYPE_AUDIO_TRANSITION, &kAudioFadeID, name, category, "org.pendrel.examples.AudioFade");
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  return KvExampleNotify(api, message);
}
