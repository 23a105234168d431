/* An OpenFX filter whose create action runs the multithread suite with one
   worker per CPU the host reports. Each worker reads its index, whether it
   was spawned, the time and the "amount" parameter; the results live in a
   block from the memory suite. The action then sets a persistent message
   and logs everything as "key=value". SuitesSetHook names a function the
   create action calls just before it spawns the workers. */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <string.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

#include "FixtureLog.h"

static OfxHost* g_host;
static const OfxPropertySuiteV1* g_properties;
static const OfxImageEffectSuiteV1* g_effects;
static const OfxParameterSuiteV1* g_parameters;
static const OfxMultiThreadSuiteV1* g_threads;
static const OfxTimeLineSuiteV1* g_timeline;
static const OfxMemorySuiteV1* g_memory;
static const OfxMessageSuiteV2* g_messages;
/* SuitesSetHook sets this; when it is NULL, CreateInstance skips the call. */
static void (*g_hook)(void);

OfxExport void SuitesSetHook(void (*hook)(void)) { g_hook = hook; }

typedef struct WorkerResult {
  /* This is the index multiThreadIndex reports, kept beside the threadIndex the suite passed in. */
  unsigned int index;
  unsigned int max;
  /* The statuses are stored as integers so they can be logged with %d. */
  int indexStatus;
  int spawned;
  int timeStatus;
  double time;
  int valueStatus;
  double amount;
  unsigned long thread;
} WorkerResult;

/* All workers share one job; each one writes only the results slot at its own threadIndex. */
typedef struct WorkerJob {
  OfxImageEffectHandle effect;
  OfxParamHandle amount;
  WorkerResult* results;
} WorkerJob;

/* This relies on threadIndex being below the cpus+1 slots CreateInstance allocated. */
static void Worker(unsigned int threadIndex, unsigned int threadMax, void* customArg) {
  WorkerJob* job = (WorkerJob*)customArg;
  WorkerResult* result = &job->results[threadIndex];
  /* Asked first: the answer must be right on a worker's very first call. */
  result->indexStatus = g_threads->multiThreadIndex(&result->index);
  result->spawned = g_threads->multiThreadIsSpawnedThread();
  result->max = threadMax;
  result->timeStatus = g_timeline->getTime(job->effect, &result->time);
  /* No time is given, so this reads the value at whatever time the host considers current on a
     worker thread. */
  result->valueStatus = g_parameters->paramGetValue(job->amount, &result->amount);
  /* The thread identity is cast to unsigned long only so it can be logged with %lu. */
  result->thread = (unsigned long)pthread_self();
}

/* Load fails unless all seven suites are present; the message suite is fetched at version 2. */
static OfxStatus Load(void) {
  if (g_host == NULL) return kOfxStatErrMissingHostFeature;
  g_properties = (const OfxPropertySuiteV1*)g_host->fetchSuite(g_host->host, kOfxPropertySuite, 1);
  g_effects = (const OfxImageEffectSuiteV1*)g_host->fetchSuite(g_host->host, kOfxImageEffectSuite, 1);
  g_parameters = (const OfxParameterSuiteV1*)g_host->fetchSuite(g_host->host, kOfxParameterSuite, 1);
  g_threads = (const OfxMultiThreadSuiteV1*)g_host->fetchSuite(g_host->host, kOfxMultiThreadSuite, 1);
  g_timeline = (const OfxTimeLineSuiteV1*)g_host->fetchSuite(g_host->host, kOfxTimeLineSuite, 1);
  g_memory = (const OfxMemorySuiteV1*)g_host->fetchSuite(g_host->host, kOfxMemorySuite, 1);
  g_messages = (const OfxMessageSuiteV2*)g_host->fetchSuite(g_host->host, kOfxMessageSuite, 2);
  return g_properties && g_effects && g_parameters && g_threads && g_timeline && g_memory && g_messages
             ? kOfxStatOK
             : kOfxStatErrMissingHostFeature;
}

static OfxStatus Describe(OfxImageEffectHandle effect) {
  OfxPropertySetHandle properties;
  if (g_effects->getPropertySet(effect, &properties) != kOfxStatOK) return kOfxStatErrUnknown;
  g_properties->propSetString(properties, kOfxPropLabel, 0, "Suites");
  g_properties->propSetString(properties, kOfxImageEffectPluginPropGrouping, 0, "Fixtures");
  g_properties->propSetString(properties, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
  g_properties->propSetString(properties, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
  return kOfxStatOK;
}

/* The statuses of clipDefine are not checked. "amount" is defined with a NULL property handle, so
   none of its properties are set. */
static OfxStatus DescribeInContext(OfxImageEffectHandle effect) {
  OfxPropertySetHandle clip;
  OfxParamSetHandle set;
  g_effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  g_effects->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
  g_properties->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
  if (g_effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatErrUnknown;
  return g_parameters->paramDefine(set, kOfxParamTypeDouble, "amount", NULL);
}

static OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  OfxParamSetHandle set = NULL;
  WorkerJob job;
  /* callerIndex starts at 7, so the log shows whether multiThreadIndex wrote to it. */
  unsigned int cpus = 0, i, callerIndex = 7;
  void* block = NULL;
  OfxStatus status;

  if (g_effects->getParamSet(effect, &set) != kOfxStatOK) return kOfxStatErrUnknown;
  job.effect = effect;
  job.amount = NULL;
  /* If the lookup fails, job.amount stays NULL, and the setters and workers receive that NULL. */
  Log("handle=%d\n", g_parameters->paramGetHandle(set, "amount", &job.amount, NULL));
  /* Frame 0 (the create action's time) and frame 20 differ. */
  g_parameters->paramSetValueAtTime(job.amount, 0.0, 1.5);
  g_parameters->paramSetValueAtTime(job.amount, 20.0, 2.5);

  Log("cpus.status=%d\n", g_threads->multiThreadNumCPUs(&cpus));
  Log("cpus=%u\n", cpus);
  /* One slot more than the CPU count is allocated; with cpus=4 there are 5 results, and with
     cpus=0 there is still one slot. */
  Log("alloc=%d\n", g_memory->memoryAlloc(effect, sizeof(WorkerResult) * (cpus + 1u), &block));
  /* If the allocation failed, the action ends before the hook or any worker runs. */
  if (block == NULL) return kOfxStatErrMemory;
  /* Zeroing the block means any slot a worker never wrote is logged as zeros. */
  memset(block, 0, sizeof(WorkerResult) * (cpus + 1u));
  job.results = (WorkerResult*)block;

  if (g_hook != NULL) g_hook();
  /* multiThread returns after all its workers have finished, so the results read below are
     complete. */
  Log("multiThread=%d\n", g_threads->multiThread(Worker, cpus, &job));
  /* Only the first cpus slots are logged, not the extra slot. */
  for (i = 0; i < cpus; ++i) {
    const WorkerResult* r = &job.results[i];
    Log("worker.%u=%u/%u %d %d %d %g %d %g\n", i, r->index, r->max, r->indexStatus, r->spawned, r->timeStatus,
        r->time, r->valueStatus, r->amount);
    Log("thread.%u=%lu\n", i, r->thread);
  }
  /* This query runs on the calling thread after the workers have finished. */
  status = g_threads->multiThreadIndex(&callerIndex);
  Log("caller.index=%d %u\n", status, callerIndex);
  Log("caller.spawned=%d\n", g_threads->multiThreadIsSpawnedThread());
  Log("caller.thread=%lu\n", (unsigned long)pthread_self());
  /* The block is freed only after the last read of job.results. */
  Log("free=%d\n", g_memory->memoryFree(block));
  Log("persistent=%d\n", g_messages->setPersistentMessage(effect, kOfxMessageWarning, NULL, "%u workers ran", cpus));
  /* The action succeeds whatever the logged statuses were; tests check those statuses in the log. */
  return kOfxStatOK;
}

static OfxStatus MainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                           OfxPropertySetHandle outArgs) {
  (void)inArgs;
  (void)outArgs;
  /* Unlike the render bundles, a NULL action here gets kOfxStatReplyDefault. Every other action is
     logged before dispatch. */
  if (action == NULL) return kOfxStatReplyDefault;
  Log("action=%s\n", action);
  if (strcmp(action, kOfxActionLoad) == 0) return Load();
  if (strcmp(action, kOfxActionDescribe) == 0) return Describe((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxImageEffectActionDescribeInContext) == 0)
    return DescribeInContext((OfxImageEffectHandle)handle);
  if (strcmp(action, kOfxActionCreateInstance) == 0) return CreateInstance((OfxImageEffectHandle)handle);
  return kOfxStatReplyDefault;
}

static void SetHost(OfxHost* host) { g_host = host; }

static OfxPlugin g_plugin = {kOfxImageEffectPluginApi, 1, "net.pendrel.test.suites", 1, 0, SetHost, MainEntry};

OfxExport int OfxGetNumberOfPlugins(void) { return 1; }

OfxExport OfxPlugin* OfxGetPlugin(int nth) { return nth == 0 ? &g_plugin : NULL; }
