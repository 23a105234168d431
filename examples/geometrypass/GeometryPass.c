/* GeometryPass: a geometry plug-in that leaves the application's geometry
   record as it is; it shows the registration and the message flow. */
#include "kavo/KavoPlugin.h"

#include <string.h>

static const tagKavoID kGeometryPassID = {0x6f1d2c05u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x05}};
static int g_loaded;
static int g_lastFrame = -1;

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Geometry Pass";
  static kv_wchar category[] = u"Examples|Geometry";
  static kv_wchar author[] = u"Pendrel examples";
  static kv_wchar copyright[] = u"Public domain";
  info->type = KAVO_TYPE_GEOMETRY;
  info->id = kGeometryPassID;
  info->name = name;
  info->categoryPath = category;
  info->author = author;
  info->copyright = copyright;
  info->version[0] = 1;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  strcpy(info->reverseDomainName, "org.pendrel.examples.GeometryPass");
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  switch (message) {
    case KAVO_MSG_PLUGIN_LOADED:
      g_loaded = 1;
      api->pluginData = &g_loaded;
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_PLUGIN_UNLOAD:
      g_loaded = 0;
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_PROCESS_GEOMETRY:
      if (api->renderContextType == KAVO_CONTEXT_GEOMETRY && api->renderContext)
        g_lastFrame = ((const tagKavoGeometryMC*)api->renderContext)->frame;
      return KAVO_NOTIFY_OK;
    default:
      return KAVO_NOTIFY_OK;
  }
}
