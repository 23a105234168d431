/* The binary the OpenFX scan benchmark copies a thousand times: a plain
   OpenFX binary with one plug-in of another API, so the host opens it, asks
   for its records and finds nothing it can use. It does nothing else, so
   the scan is measured rather than the binary. */
#include <stddef.h>

#include "ofxCore.h"

static void SetHost(OfxHost* host) { (void)host; }

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)action;
  (void)handle;
  (void)inArgs;
  (void)outArgs;
  return kOfxStatReplyDefault;
}

static OfxPlugin g_plugin = {"OfxParticleSystemAPI", 1, "net.pendrel.bench.other", 1, 0, SetHost, MainEntry};

int OfxGetNumberOfPlugins(void) { return 1; }

OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
