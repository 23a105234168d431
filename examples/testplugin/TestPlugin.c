/* The test plug-in: one source, many variants chosen by compile definitions
   (see CMakeLists.txt). It records every call and lets a test hook in; a
   test that runs it in another process (the example host) reads the
   messages from the file PENDREL_KVTEST_MESSAGE_LOG names, one
   "message=N" line each. */
#include "testplugin/KvTestPlugin.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef KVTEST_ID_LAST
/* Each default below can be replaced by a compile definition for a variant. KVTEST_ID_LAST becomes
   the last byte of the identifier, so variants load side by side. */
#define KVTEST_ID_LAST 1
#endif
#ifndef KVTEST_TYPE
#define KVTEST_TYPE KAVO_TYPE_2D_EFFECT
#endif
#ifndef KVTEST_PACKAGE_ID
#define KVTEST_PACKAGE_ID KAVO_PACKAGE_ID
#endif
#ifndef KVTEST_PACKAGE_VERSION
#define KVTEST_PACKAGE_VERSION KAVO_PACKAGE_VERSION
#endif
#ifndef KVTEST_PACKAGE_SUBVERSION
#define KVTEST_PACKAGE_SUBVERSION KAVO_PACKAGE_SUBVERSION
#endif
#ifndef KVTEST_LOAD_RESULT
/* What "Notify" answers to the plug-in-loaded message. */
#define KVTEST_LOAD_RESULT KAVO_NOTIFY_OK
#endif
#ifndef KVTEST_NULL_TEXT
#define KVTEST_NULL_TEXT 0 /* 1 name, 2 category, 3 author, 4 copyright, 5 reverse domain name */
#endif
#ifdef KVTEST_HOSTILE_TEXT
/* Terminal escapes, a carriage return and a line break, as a hostile plug-in
   names itself. */
#define KVTEST_NAME "Evil\x1b[31mRed\r\nFAKE ROW\xc2\x9b"
#define KVTEST_CATEGORY "Tests|\x1b]0;owned\x07"
#endif
#ifndef KVTEST_NAME
#define KVTEST_NAME "Test Plugin {test}"
#endif
#ifndef KVTEST_CATEGORY
#define KVTEST_CATEGORY "Tests|Native"
#endif
#ifndef KVTEST_RDN
#define KVTEST_RDN "org.pendrel.tests.TestPlugin"
#endif
#ifndef KVTEST_FEATURES
#define KVTEST_FEATURES 0
#endif
#ifndef KVTEST_SETUP_RESULT
#define KVTEST_SETUP_RESULT KAVO_NOTIFY_OK
#endif
#ifndef KVTEST_QUERY_RESULT
#define KVTEST_QUERY_RESULT KAVO_NOTIFY_OK
#endif

#ifdef KVTEST_UNRESOLVED
/* Defined nowhere: the loader refuses the library (RTLD_NOW). */
extern int KvTest_DefinedNowhere(void);
/* Exporting a caller keeps the reference to the undefined function in the library. */
KV_EXPORT int KvTest_CallsTheUndefined(void) { return KvTest_DefinedNowhere(); }
#endif

/* The counters and the hooks are guarded by g_lock. Call entries are written outside it, each by
   the call that claimed its index. */
static KvTestLog g_log;
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static KvTestInfoHook g_infoHook;
static KvTestNotifyHook g_notifyHook;
static void* g_hookUser;
#ifndef KVTEST_NO_NOTIFY
/* Only the addresses of these matter: they are handed to the host as pluginData and instanceData. */
static int g_pluginData;
static int g_latePluginData;
static char g_instances[64];
/* Advanced by every "Notify" call, not only by setups, and taken modulo 64. */
static int g_instanceCount;
#endif

KV_EXPORT const KvTestLog* KvTest_Log(void) { return &g_log; }

/* Clears the log and the hooks, then the records under their own lock. The two locks are never
   held together. */
KV_EXPORT void KvTest_Reset(void) {
  pthread_mutex_lock(&g_lock);
  memset(&g_log, 0, sizeof g_log);
  g_infoHook = NULL;
  g_notifyHook = NULL;
  g_hookUser = NULL;
  pthread_mutex_unlock(&g_lock);
  KvTestRecords_Reset();
}

KV_EXPORT void KvTest_SetHooks(KvTestInfoHook info, KvTestNotifyHook notify, void* user) {
  pthread_mutex_lock(&g_lock);
  g_infoHook = info;
  g_notifyHook = notify;
  g_hookUser = user;
  pthread_mutex_unlock(&g_lock);
}

/* UTF-8 to UTF-16 into a buffer of `units`, always terminated. */
__attribute__((unused)) static void CopyWide(kv_wchar* out, int units, const char* text) {
  int n = 0;
  const unsigned char* p = (const unsigned char*)text;
  while (*p && n + 2 < units) {
    unsigned c = *p++;
    if (c >= 0xE0 && p[0] && p[1]) {
      c = ((c & 0x0Fu) << 12) | ((p[0] & 0x3Fu) << 6) | (p[1] & 0x3Fu);
      p += 2;
    } else if (c >= 0xC0 && p[0]) {
      c = ((c & 0x1Fu) << 6) | (p[0] & 0x3Fu);
      p += 1;
    }
    out[n++] = (kv_wchar)c;
  }
  out[n] = 0;
}

/* Fills every unit and writes no terminator, so the host meets texts that run to the end of the
   buffer. */
__attribute__((unused)) static void FillUnterminated(kv_wchar* out, int units) {
  for (int i = 0; i < units; ++i) out[i] = (kv_wchar)'A';
}

/* The hook and its user are copied under the lock and called after it is released. A hook that
   calls back into KvTest_SetHooks or KvTest_Reset would otherwise block on the non-recursive
   mutex. */
KV_EXPORT void PluginInfo(KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info) {
  pthread_mutex_lock(&g_lock);
  g_log.infoCalls++;
  g_log.infoHost = h;
  g_log.infoBuffersGiven = info->name && info->categoryPath && info->author && info->copyright &&
                           info->reverseDomainName;
  KvTestInfoHook hook = g_infoHook;
  void* user = g_hookUser;
  pthread_mutex_unlock(&g_lock);

#ifndef KVTEST_EMPTY_INFO
  const tagKavoID id = {KVTEST_ID_DATA1, KVTEST_ID_DATA2, KVTEST_ID_DATA3,
                        {0x80, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, (uint8_t)(KVTEST_ID_LAST)}};
  info->type = KVTEST_TYPE;
  info->id = id;
#ifdef KVTEST_UNTERMINATED
  /* The buffer sizes are in bytes and halved to UTF-16 units. The reverse domain name is a byte
     buffer and is filled to its full length. */
  FillUnterminated(info->name, KAVO_NAME_BUFFER_BYTES / 2);
  FillUnterminated(info->categoryPath, KAVO_CATEGORY_BUFFER_BYTES / 2);
  FillUnterminated(info->author, KAVO_AUTHOR_BUFFER_BYTES / 2);
  FillUnterminated(info->copyright, KAVO_COPYRIGHT_BUFFER_BYTES / 2);
  memset(info->reverseDomainName, 'a', KAVO_RDN_BUFFER_BYTES);
#else
  /* Static, so the pointers put into the record stay valid after PluginInfo returns. */
  static kv_wchar author[] = u"Pendrel tests";
  static kv_wchar copyright[] = u"\u00a9 nobody";
  CopyWide(info->name, KAVO_NAME_BUFFER_BYTES / 2, KVTEST_NAME);
  CopyWide(info->categoryPath, KAVO_CATEGORY_BUFFER_BYTES / 2, KVTEST_CATEGORY);
  info->author = author;
  info->copyright = copyright;
  strncpy(info->reverseDomainName, KVTEST_RDN, KAVO_RDN_BUFFER_BYTES - 1);
#endif
  info->version[0] = 1;
  info->version[1] = 2;
  info->version[2] = 0;
  info->version[3] = 5;
  info->requiredFeatures = KVTEST_FEATURES;
  info->packageID = KVTEST_PACKAGE_ID;
  info->packageVersion = KVTEST_PACKAGE_VERSION;
  info->packageSubVersion = KVTEST_PACKAGE_SUBVERSION;
#if KVTEST_NULL_TEXT == 1
  info->name = NULL;
#elif KVTEST_NULL_TEXT == 2
  info->categoryPath = NULL;
#elif KVTEST_NULL_TEXT == 3
  info->author = NULL;
#elif KVTEST_NULL_TEXT == 4
  info->copyright = NULL;
#elif KVTEST_NULL_TEXT == 5
  info->reverseDomainName = NULL;
#endif
#endif /* KVTEST_EMPTY_INFO */

  /* Runs after every field is set, so the hook can override any of them. */
  if (hook) hook(user, h, api, info);
}

#ifndef KVTEST_NO_NOTIFY

/* Walks the table one 8-byte word at a time, from HostName through GetOpenCL, and counts the
   non-null words. SerializeInstanceBytes and the renderContextType word are skipped. Words from
   reserved2 up to renderContextType are counted apart as reserved. memcpy reads each word without
   alignment assumptions. */
static int32_t FilledSlots(const tagKavoAPI* api, int32_t* reservedNonZero) {
  const unsigned char* bytes = (const unsigned char*)api;
  int32_t filled = 0;
  for (size_t off = offsetof(tagKavoAPI, HostName); off <= offsetof(tagKavoAPI, GetOpenCL); off += 8) {
    void* word;
    memcpy(&word, bytes + off, sizeof word);
    if (off == offsetof(tagKavoAPI, SerializeInstanceBytes) || off == offsetof(tagKavoAPI, renderContextType))
      continue;
    if (off >= offsetof(tagKavoAPI, reserved2) && off < offsetof(tagKavoAPI, renderContextType)) {
      if (word) ++*reservedNonZero;
      continue;
    }
    if (word) ++filled;
  }
  return filled;
}

KV_EXPORT int Notify(KavoHost* h, tagKavoAPI* api, int message) {
  pthread_mutex_lock(&g_lock);
  /* The call index, the instance slot and the hook are all taken in one locked step. */
  int index = g_log.callCount++;
  KvTestNotifyHook hook = g_notifyHook;
  void* user = g_hookUser;
  /* A setup arriving as the 65th call gets slot 0 again, the same address as the first call. */
  int slot = g_instanceCount++ % (int)sizeof g_instances;
  pthread_mutex_unlock(&g_lock);

  /* Calls past KVTEST_MAX_CALLS are counted but not stored. */
  KvTestCall* call = index < KVTEST_MAX_CALLS ? &g_log.calls[index] : NULL;
  if (call) {
    call->message = message;
    call->host = h;
    call->extensionAPI = api->extensionAPI;
    call->pluginData = api->pluginData;
    call->instanceData = api->instanceData;
    call->messageData = api->messageData;
    call->renderContext = api->renderContext;
    call->renderContextType = api->renderContextType;
    call->pluginLogging = api->pluginLogging;
    call->hasSerializeInstanceBytes = api->SerializeInstanceBytes != NULL;
    call->instanceBytes = api->instanceBytes;
    call->instanceBytesSize = api->instanceBytesSize;
    call->filledSlots = FilledSlots(api, &call->reservedNonZero);
  }
  /* Copied now, because the host's records are gone once the call returns. */
  KvTestRecords_Add(api, message);
  {
    /* The file is opened and closed for each line, so every line is flushed before "Notify"
       returns and a test in another process can read it. */
    const char* path = getenv("PENDREL_KVTEST_MESSAGE_LOG");
    FILE* file = path != NULL ? fopen(path, "a") : NULL;
    if (file != NULL) {
      fprintf(file, "message=%d\n", message);
      fclose(file);
    }
  }

  int result = KAVO_NOTIFY_OK;
#ifdef KVTEST_VALUES
  /* "level" (animatable float) and "fixed" (a float that cannot be
     animated), written to the message log at each render as
     "values=TIME,LEVEL,FIXED". */
  if (message == KAVO_MSG_QUERY_PROPERTIES && api->CreateFloatSlider) {
    api->CreateFloatSlider(h, u"Level", u"", "level", KAVO_CONTROL_ANIMATABLE, 0.f, 1000.f, 10.f, 0);
    api->CreateFloatSlider(h, u"Fixed", u"", "fixed", 0, 0.f, 1000.f, 5.f, 0);
  }
  if (message == KAVO_MSG_RENDER && api->renderContextType == KAVO_CONTEXT_2D && api->renderContext &&
      api->FloatValue) {
    const tagKavoRenderContext2D* rc = (const tagKavoRenderContext2D*)api->renderContext;
    const char* path = getenv("PENDREL_KVTEST_MESSAGE_LOG");
    FILE* file = path != NULL ? fopen(path, "a") : NULL;
    if (file != NULL) {
      /* The time is written truncated to an integer. */
      fprintf(file, "values=%d,%g,%g\n", (int)rc->time, (double)api->FloatValue(h, "level", rc->time),
              (double)api->FloatValue(h, "fixed", rc->time));
      fclose(file);
    }
  }
#endif
  switch (message) {
    case KAVO_MSG_PLUGIN_LOADED:
      /* pluginData is set only on load, where the variant chooses the answer. */
      api->pluginData = &g_pluginData;
      result = KVTEST_LOAD_RESULT;
      break;
    case KAVO_MSG_SETUP_INSTANCE:
      /* Each setup gets its own address in g_instances, until the slots wrap. */
      api->instanceData = &g_instances[slot];
      break;
    case KAVO_MSG_RENDER_SETUP:
      result = KVTEST_SETUP_RESULT;
      break;
    case KAVO_MSG_QUERY_PROPERTIES:
      result = KVTEST_QUERY_RESULT;
      break;
    default:
      break;
  }
#ifdef KVTEST_LATE_PLUGIN_DATA
  /* Replaces pluginData on every message after load, so a test sees a value that changes after
     load. */
  if (message != KAVO_MSG_PLUGIN_LOADED) api->pluginData = &g_latePluginData;
#else
  (void)g_latePluginData;
#endif

  /* The hook's answer replaces the variant's. Result and instanceDataOut are read after it, so
     they show what the host receives. */
  if (hook) result = hook(user, h, api, message, result);
  if (call) {
    call->result = result;
    call->instanceDataOut = api->instanceData;
  }
  return result;
}

#endif /* KVTEST_NO_NOTIFY */
