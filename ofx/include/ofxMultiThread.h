#ifndef PENDREL_OFX_MULTITHREAD_H
#define PENDREL_OFX_MULTITHREAD_H
/*
 * The OpenFX multithread suite: run a function on several host threads, ask
 * which worker the caller is, and use host mutexes.
 *
 * Written for Pendrel; names and the record layout follow the published
 * OpenFX standard exactly. Usable from C and C++.
 */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMultiThreadSuite "OfxMultiThreadSuite"

/* Opaque handle of a host mutex. */
typedef struct OfxMutex* OfxMutexHandle;

/* What each worker runs: its index (0 .. threadMax - 1), the count, and the
   plug-in's argument. */
typedef void(OfxThreadFunctionV1)(unsigned int threadIndex, unsigned int threadMax, void* customArg);

/* Host mutexes are recursive: the owning thread may lock again and unlocks
   as often. */
typedef struct OfxMultiThreadSuiteV1 {
  OfxStatus (*multiThread)(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg);
  OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
  OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
  int (*multiThreadIsSpawnedThread)(void);
  OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
  OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
  OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
} OfxMultiThreadSuiteV1;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_MULTITHREAD_H */
