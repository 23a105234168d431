/* Wiggle: a behaviour that sways its layer left and right, one cycle per
   second, by the "amplitude" in pixels. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

#include <math.h>

static const tagKavoID kWiggleID = {0x6f1d2c06u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x06}};

KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  (void)h;
  (void)api;
  static kv_wchar name[] = u"Wiggle {sway} {shake}";
  static kv_wchar category[] = u"Examples|Behaviours";
  KvDescribeExample(info, KAVO_TYPE_BEHAVIOR, &kWiggleID, name, category, "org.pendrel.examples.Wiggle");
}

/* Leaves the layer untouched unless it has a transform context with a matrix and a way to read the
   amplitude. */
static void Transform(KavoHost* h, tagKavoAPI* api) {
  if (api->renderContextType != KAVO_CONTEXT_BEHAVIOR_TRANSFORM || !api->renderContext) return;
  tagKavoBehaviorMC* mc = (tagKavoBehaviorMC*)api->renderContext;
  if (!mc->matrix || !api->FloatValue) return;
  float amplitude = api->FloatValue(h, "amplitude", mc->time1);
  /* Column-major: translation x is element 12. */
  mc->matrix[12] += amplitude * (float)sin(2.0 * 3.14159265358979 * mc->time1 / 1000.0);
}

/* Answers the property query and the transform message itself; every other message goes to
   KvExampleNotify. */
KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  switch (message) {
    case KAVO_MSG_QUERY_PROPERTIES:
      /* An animatable amplitude from 0 to 1000 pixels, 20 by default. */
      if (api->CreateFloatSlider)
        api->CreateFloatSlider(h, u"Amplitude", u"px", "amplitude", KAVO_CONTROL_ANIMATABLE, 0.f, 1000.f,
                               20.f, 1);
      return KAVO_NOTIFY_OK;
    case KAVO_MSG_TRANSFORMATION_AT_TIME:
      Transform(h, api);
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
