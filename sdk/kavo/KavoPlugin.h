#ifndef KAVO_PLUGIN_H
#define KAVO_PLUGIN_H
/* The native plug-in interface: include this one header.

   A plug-in is an ELF shared object named "*.kvpl" exporting two functions
   with C linkage and default visibility:

     KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info);
     KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message);

   "PluginInfo" is called once while loading, before message 0. "Notify"
   answers 1 for success. Texts, records, matrices and textures the host hands
   over are valid only during the call that hands them over; wide text is
   UTF-16 (kv_wchar). */

#include "kavo/KavoBase.h"
#include "kavo/KavoConstants.h"
#include "kavo/KavoRenderRecords.h"
#include "kavo/KavoMessageRecords.h"
#include "kavo/KavoSceneRecords.h"
#include "kavo/KavoAPI.h"

#endif /* KAVO_PLUGIN_H */
