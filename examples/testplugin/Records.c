/* Copies the records of every "Notify" call while they still exist. */
#include "testplugin/KvTestPlugin.h"

#include <pthread.h>
#include <string.h>

/* Read by the test through KvTest_Records. The count keeps rising past KVTEST_MAX_RECORDS, but
   only the first entries are filled. */
static KvTestRecords g_records;
/* Covers only the reset and the claiming of an index. Each record is then filled outside the lock
   by the call that claimed it. */
static pthread_mutex_t g_recordsLock = PTHREAD_MUTEX_INITIALIZER;

KV_EXPORT const KvTestRecords* KvTest_Records(void) { return &g_records; }

/* Zeroes the count together with every record, so a test starts from an empty table. */
void KvTestRecords_Reset(void) {
  pthread_mutex_lock(&g_recordsLock);
  memset(&g_records, 0, sizeof g_records);
  pthread_mutex_unlock(&g_recordsLock);
}

/* A null text leaves the zero-filled buffer as it is, so null and empty read alike here; the
   IsNull flags tell them apart. Longer texts are cut to 63 bytes and always terminated. */
static void CopyText(char* out, const char* text) {
  if (!text) return;
  strncpy(out, text, KVTEST_RECORD_TEXT_BYTES - 1);
  out[KVTEST_RECORD_TEXT_BYTES - 1] = 0;
}

/* Bytes worth copying from messageData for each message. Messages without a known record give 0,
   so nothing is copied for them. */
static int32_t MessageDataSize(int message) {
  switch (message) {
    case KAVO_MSG_PROPERTY_CHANGED:
    case KAVO_MSG_PROPERTY_EDITED:
    case KAVO_MSG_BEGIN_PROPERTY_CHANGED:
    case KAVO_MSG_END_PROPERTY_CHANGED:
      return (int32_t)sizeof(tagKavoPropertyChange);
    case KAVO_MSG_INSTANCE_RESTORED:
      return (int32_t)sizeof(tagKavoRestoreInfo);
    default:
      if (message >= KAVO_MSG_CUSTOM_UI_MOUSE_EVENT_0 && message <= KAVO_MSG_CUSTOM_UI_KEY_EVENT_2)
        return (int32_t)sizeof(tagKavoUIEvent);
      return 0;
  }
}

/* The geometry record is copied only up to and including the four bytes at frame, not as a whole. */
static int32_t RenderContextSize(int32_t type) {
  switch (type) {
    case KAVO_CONTEXT_2D: return (int32_t)sizeof(tagKavoRenderContext2D);
    case KAVO_CONTEXT_AUDIO: return (int32_t)sizeof(tagKavoRenderContextAudio);
    case KAVO_CONTEXT_VIDEO_TRANSITION: return (int32_t)sizeof(tagKavoRenderContextVideoTransition);
    case KAVO_CONTEXT_AUDIO_TRANSITION: return (int32_t)sizeof(tagKavoRenderContextAudioTransition);
    case KAVO_CONTEXT_CUSTOM_UI: return (int32_t)sizeof(tagKavoCustomUIContext);
    case KAVO_CONTEXT_GEOMETRY: return (int32_t)(offsetof(tagKavoGeometryMC, frame) + sizeof(int32_t));
    case KAVO_CONTEXT_BEHAVIOR_TRANSFORM: return (int32_t)sizeof(tagKavoBehaviorMC);
    case KAVO_CONTEXT_BEHAVIOR_OPACITY: return (int32_t)sizeof(tagKavoBehaviorOMC);
    case KAVO_CONTEXT_SUB_OBJECT: return (int32_t)sizeof(tagKavoSubObjectBehaviorMC);
    default: return 0; /* the simulation record is the application's */
  }
}

/* The index is taken under the lock and the record filled after it. A call past the limit only
   raises the count: the 129th call gets index 128 and is dropped, and the count becomes 129. */
void KvTestRecords_Add(const tagKavoAPI* api, int message) {
  pthread_mutex_lock(&g_recordsLock);
  int index = g_records.count++;
  pthread_mutex_unlock(&g_recordsLock);
  if (index >= KVTEST_MAX_RECORDS) return;

  KvTestRecord* r = &g_records.records[index];
  /* Fields a message does not use read as zero. */
  memset(r, 0, sizeof *r);
  r->message = message;
  r->renderContextType = api->renderContextType;
  if (api->messageData) {
    r->messageDataSize = MessageDataSize(message);
    memcpy(r->messageData, api->messageData, (size_t)r->messageDataSize);
  }
  if (api->renderContext) {
    r->renderContextSize = RenderContextSize(api->renderContextType);
    memcpy(r->renderContext, api->renderContext, (size_t)r->renderContextSize);
  }

  /* The size stays 0 when messageData is null, so this test also means the pointer is set. The
     message test keeps a restore record of the same size from being read as a property change. */
  if (r->messageDataSize == (int32_t)sizeof(tagKavoPropertyChange) && message != KAVO_MSG_INSTANCE_RESTORED) {
    const tagKavoPropertyChange* change = (const tagKavoPropertyChange*)api->messageData;
    r->nameIsNull = change->name == NULL;
    CopyText(r->name, change->name);
  }
  if (message == KAVO_MSG_INSTANCE_RESTORED && api->messageData) {
    const tagKavoRestoreInfo* info = (const tagKavoRestoreInfo*)api->messageData;
    /* Copies four versions only when the pointer is set; otherwise they stay zero. */
    if (info->savedVersion) memcpy(r->savedVersion, info->savedVersion, sizeof r->savedVersion);
  }
  if (api->renderContextType == KAVO_CONTEXT_CUSTOM_UI && api->renderContext) {
    const tagKavoCustomUIContext* ui = (const tagKavoCustomUIContext*)api->renderContext;
    CopyText(r->objectID, ui->objectID);
    r->controlNameIsNull = ui->controlName == NULL;
    CopyText(r->controlName, ui->controlName);
  }
  /* Only key events carry key text; mouse events in the same range keep an empty keyText. */
  if (message >= KAVO_MSG_CUSTOM_UI_KEY_EVENT_0 && message <= KAVO_MSG_CUSTOM_UI_KEY_EVENT_2 && api->messageData)
    CopyText(r->keyText, ((const tagKavoUIEvent*)api->messageData)->keyText);
  /* The size is kept as the host gave it, while the bytes are cut to the buffer. For a size of
     100, instanceBytesSize reads 100 and 64 bytes are copied. */
  if (message == KAVO_MSG_DESERIALIZE_INSTANCE_DATA) {
    r->instanceBytesSize = api->instanceBytesSize;
    if (api->instanceBytes && api->instanceBytesSize > 0) {
      size_t n = (size_t)api->instanceBytesSize;
      if (n > sizeof r->instanceBytes) n = sizeof r->instanceBytes;
      memcpy(r->instanceBytes, api->instanceBytes, n);
    }
  }
}
