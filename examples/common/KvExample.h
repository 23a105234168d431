#ifndef KV_EXAMPLE_H
#define KV_EXAMPLE_H
/* What every example plug-in does the same way: describe itself in
   PluginInfo and answer the load and unload messages. */

#include "kavo/KavoPlugin.h"

/* Fills `info` for an example of `type`: version 1.0.0.0, no required
   features, the examples' author and copyright and the package this header
   declares. `name` and `category` must stay valid while the plug-in is
   loaded (static arrays). */
void KvDescribeExample(tagKavoPluginInfo* info, int type, const tagKavoID* id, kv_wchar* name, kv_wchar* category,
                       const char* reverseDomainName);

/* Answers a message the plug-in does not handle itself: loading hands the
   host a plug-in data pointer, and everything is answered as done. */
int KvExampleNotify(tagKavoAPI* api, int message);

#endif
