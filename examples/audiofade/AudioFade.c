/* AudioFade: an audio transition. Its render record's values and buffers
   belong to the application, so it only registers and answers messages. */
#include "kavo/KavoPlugin.h"

#include <string.h>

static const tagKavoID kAudioFadeID = {0x6f1d2c04u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x04}};
static int g_loaded;

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Audio Fade";
  static kv_wchar category[] = u"Examples|Transitions";
  static kv_wchar author[] = u"Pendrel examples";
  static kv_wchar copyright[] = u"Public domain";
  info->type = KAVO_TYPE_AUDIO_TRANSITION;
  info->id = kAudioFadeID;
  info->name = name;
  info->categoryPath = category;
  info->author = author;
  info->copyright = copyright;
  info->version[0] = 1;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  strcpy(info->reverseDomainName, "org.pendrel.examples.AudioFade");
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  if (message == KAVO_MSG_PLUGIN_LOADED) {
    g_loaded = 1;
    api->pluginData = &g_loaded;
  } else if (message == KAVO_MSG_PLUGIN_UNLOAD) {
    g_loaded = 0;
  }
  return KAVO_NOTIFY_OK;
}
