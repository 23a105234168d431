/* GeometryPass: a geometry plug-in that leaves the application's geometry
   record as it is; it shows the registration and the message flow. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kGeometryPassID = {0x6f1d2c05u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x05}};
static int g_lastFrame = -1;

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Geometry Pass";
  static kv_wchar category[] = u"Examples|Geometry";
  KvDescribeExample(info, KAVO_TYPE_GEOMETRY, &kGeometryPassID, name, category, "org.pendrel.examples.GeometryPass");
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  (void)h;
  switch (message) {
    case KAVO_MSG_PROCESS_GEOMETRY:
      if (api->renderContextType == KAVO_CONTEXT_GEOMETRY && api->renderContext)
        g_lastFrame = ((const tagKavoGeometryMC*)api->renderContext)->frame;
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
