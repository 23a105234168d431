#ifndef KV_TEST_PLUGIN_H
#define KV_TEST_PLUGIN_H
/* What the test plug-in records, and the hooks through which a test drives
   it. A test dlopens the same library file as the host under test: the
   loader hands back the same library, so both see the same globals. */

#include "kavo/KavoPlugin.h"

KV_BEGIN_DECLS

#define KVTEST_MAX_CALLS 512

/* One "Notify" call as the plug-in saw it on entry, and its answer. */
typedef struct KvTestCall {
  int32_t message;
  int32_t result;
  KavoHost* host;
  tagKavoExtendedAPI* extensionAPI;
  void* pluginData;             /* on entry */
  void* instanceData;           /* on entry */
  void* instanceDataOut;        /* left in the table on return */
  void* messageData;
  void* renderContext;
  int32_t renderContextType;
  uint8_t pluginLogging;
  uint8_t hasSerializeInstanceBytes;
  const void* instanceBytes;
  int32_t instanceBytesSize;
  int32_t filledSlots;          /* non-null callback words, 272 excluded */
  int32_t reservedNonZero;      /* reserved words that were not zero */
} KvTestCall;

typedef struct KvTestLog {
  int32_t infoCalls;
  KavoHost* infoHost;
  int32_t infoBuffersGiven;     /* all five text pointers pointed somewhere */
  int32_t callCount;            /* may exceed KVTEST_MAX_CALLS; only the first are kept */
  KvTestCall calls[KVTEST_MAX_CALLS];
} KvTestLog;

/* Runs at the end of "PluginInfo", after the variant filled the record. */
typedef void (*KvTestInfoHook)(void* user, KavoHost* h, tagKavoAPI* api, tagKavoPluginInfo* info);
/* Runs inside "Notify" after the variant's own handling; its answer is what
   "Notify" returns (defaultResult is the variant's). */
typedef int (*KvTestNotifyHook)(void* user, KavoHost* h, tagKavoAPI* api, int message,
                                int defaultResult);

/* A size or offset as measured by the C compiler. */
typedef struct KvTestLayoutEntry {
  const char* what;             /* "tagKavoAPI", "tagKavoAPI.GetOpenCL", ... */
  uint32_t value;
} KvTestLayoutEntry;

typedef const KvTestLog* (*KvTestLogProc)(void);
typedef void (*KvTestResetProc)(void);
typedef void (*KvTestSetHooksProc)(KvTestInfoHook info, KvTestNotifyHook notify, void* user);
typedef int (*KvTestLayoutProc)(const KvTestLayoutEntry** entries);

/* Exported names. */
#define KVTEST_LOG_SYMBOL "KvTest_Log"
#define KVTEST_RESET_SYMBOL "KvTest_Reset"
#define KVTEST_SET_HOOKS_SYMBOL "KvTest_SetHooks"
#define KVTEST_LAYOUT_SYMBOL "KvTest_Layout"

/* The base identifier; variants differ in the last byte. */
#define KVTEST_ID_DATA1 0x7e57c0deu
#define KVTEST_ID_DATA2 0x1234
#define KVTEST_ID_DATA3 0x4abc

/* The bytes of the records a message handed over, copied during the call
   (the host's records are gone afterwards), with the texts they point to. */
#define KVTEST_MAX_RECORDS 128
#define KVTEST_RECORD_TEXT_BYTES 64

typedef struct KvTestRecord {
  int32_t message;
  int32_t renderContextType;
  int32_t messageDataSize;      /* bytes copied from messageData; 0 when null */
  int32_t renderContextSize;    /* bytes copied from renderContext; 0 when null or unknown */
  uint8_t messageData[64];
  uint8_t renderContext[256];
  /* Texts: property name (messages 7, 14), object identifier and control
     name (custom user interface), key text (key events). */
  char name[KVTEST_RECORD_TEXT_BYTES];
  char objectID[KVTEST_RECORD_TEXT_BYTES];
  char controlName[KVTEST_RECORD_TEXT_BYTES];
  char keyText[KVTEST_RECORD_TEXT_BYTES];
  uint8_t nameIsNull;
  uint8_t controlNameIsNull;
  int32_t savedVersion[4];      /* message 11 */
  int32_t instanceBytesSize;    /* message 6 */
  uint8_t instanceBytes[64];
} KvTestRecord;

typedef struct KvTestRecords {
  int32_t count;                /* may exceed KVTEST_MAX_RECORDS; only the first are kept */
  KvTestRecord records[KVTEST_MAX_RECORDS];
} KvTestRecords;

typedef const KvTestRecords* (*KvTestRecordsProc)(void);
#define KVTEST_RECORDS_SYMBOL "KvTest_Records"

/* Inside the plug-in: records one "Notify" call; clears the records. */
void KvTestRecords_Add(const tagKavoAPI* api, int message);
void KvTestRecords_Reset(void);

KV_END_DECLS

#endif
