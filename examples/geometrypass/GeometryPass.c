/* GeometryPass: a geometry plug-in that hands its input back unchanged
   through the record's result callback; it shows the registration, the
   message flow and the result hand-over. Built with GEOMETRYPASS_LIFT it
   moves every vertex up by one unit (into a copy of its own); with
   GEOMETRYPASS_SILENT it never answers. */
#include "common/KvExample.h"
#include "kavo/KavoPlugin.h"

static const tagKavoID kGeometryPassID = {0x6f1d2c05u, 0x4a7e, 0x4c02, {0x9b, 0x31, 0x5e, 0x8a, 0x10, 0x42, 0x7c, 0x05}};
static int g_lastFrame = -1;

#if defined(GEOMETRYPASS_LIFT)
#include <stdlib.h>
#include <string.h>

/* The input's vertices are the host's: the moved ones live in copies. */
static void HandBack(tagKavoGeometryMC* record) {
  if (!record->result || !record->shape) return;
  const tagKavoGeometryShape* in = record->shape;
  int count = in->objectCount > 0 && in->objects ? in->objectCount : 0;
  tagKavoGeometryObject* objects = count ? (tagKavoGeometryObject*)calloc((size_t)count, sizeof *objects) : NULL;
  if (count && !objects) return;
  for (int i = 0; i < count; ++i) {
    objects[i] = in->objects[i];
    int n = objects[i].vertexCount > 0 && objects[i].vertices ? objects[i].vertexCount : 0;
    tagKavoGeometryVertex* moved = n ? (tagKavoGeometryVertex*)malloc((size_t)n * sizeof *moved) : NULL;
    if (moved) {
      memcpy(moved, objects[i].vertices, (size_t)n * sizeof *moved);
      for (int k = 0; k < n; ++k) moved[k].position[1] += 1.0f;
    }
    objects[i].vertices = moved;
    objects[i].vertexCount = moved ? n : 0;
  }
  tagKavoGeometryShape out = {objects, count, 0};
  record->result(record, &out);
  for (int i = 0; i < count; ++i) free(objects[i].vertices);
  free(objects);
}
#elif defined(GEOMETRYPASS_SILENT)
static void HandBack(tagKavoGeometryMC* record) { (void)record; }
#else
static void HandBack(tagKavoGeometryMC* record) {
  if (record->result && record->shape) record->result(record, record->shape);
}
#endif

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
      if (api->renderContextType == KAVO_CONTEXT_GEOMETRY && api->renderContext) {
        tagKavoGeometryMC* record = (tagKavoGeometryMC*)api->renderContext;
        g_lastFrame = record->frame;
        HandBack(record);
      }
      return KAVO_NOTIFY_OK;
    default:
      return KvExampleNotify(api, message);
  }
}
