/*
 * Shared bodies of the example plug-ins. KvDescribeExample copies the identifier and points the
 * info record at caller-owned and file-static strings. KvExampleNotify keeps one flag that the
 * load and unload messages set and clear.
 */
#include "common/KvExample.h"

#include <string.h>

static kv_wchar g_author[] = u"Pendrel examples";
static kv_wchar g_copyright[] = u"Public domain";
/* Set to 1 on load and 0 on unload; its address is the plug-in data handed to the host. */
static int g_loaded;

void KvDescribeExample(tagKavoPluginInfo* info, int type, const tagKavoID* id, kv_wchar* name, kv_wchar* category,
                       const char* reverseDomainName) {
  info->type = type;
  info->id = *id;
  info->name = name;
  info->categoryPath = category;
  info->author = g_author;
  info->copyright = g_copyright;
  info->version[0] = 1;
  info->version[1] = 0;
  info->version[2] = 0;
  info->version[3] = 0;
  info->requiredFeatures = 0;
  info->packageID = KAVO_PACKAGE_ID;
  info->packageVersion = KAVO_PACKAGE_VERSION;
  info->packageSubVersion = KAVO_PACKAGE_SUBVERSION;
  /* Written into the host's buffer, which is large enough. */
  strcpy(info->reverseDomainName, reverseDomainName);
}

int KvExampleNotify(tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_PLUGIN_LOADED:
      g_loaded = 1;
      api->pluginData = &g_loaded;
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_PLUGIN_UNLOAD:
      g_loaded = 0;
      return KAVO_NOTIFY_OK;
    default:
      return KAVO_NOTIFY_OK;
  }
}
