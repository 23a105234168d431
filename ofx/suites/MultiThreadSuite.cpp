// "OfxMultiThreadSuite" 1. None of its entries takes a host object. Until
// the multithread suite's behaviour is served no function runs and no mutex
// is made; the caller is never a spawned thread.
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus MultiThread(OfxThreadFunctionV1*, unsigned int, void*) { return kNotServedYet; }
OfxStatus MultiThreadNumCPUs(unsigned int*) { return kNotServedYet; }
OfxStatus MultiThreadIndex(unsigned int*) { return kNotServedYet; }
int MultiThreadIsSpawnedThread() { return 0; }
OfxStatus MutexCreate(OfxMutexHandle*, int) { return kNotServedYet; }
OfxStatus MutexDestroy(const OfxMutexHandle) { return kNotServedYet; }
OfxStatus MutexLock(const OfxMutexHandle) { return kNotServedYet; }
OfxStatus MutexUnLock(const OfxMutexHandle) { return kNotServedYet; }
OfxStatus MutexTryLock(const OfxMutexHandle) { return kNotServedYet; }

}  // namespace

void FillMultiThreadSuite(OfxMultiThreadSuiteV1& suite) {
  suite.multiThread = &MultiThread;
  suite.multiThreadNumCPUs = &MultiThreadNumCPUs;
  suite.multiThreadIndex = &MultiThreadIndex;
  suite.multiThreadIsSpawnedThread = &MultiThreadIsSpawnedThread;
  suite.mutexCreate = &MutexCreate;
  suite.mutexDestroy = &MutexDestroy;
  suite.mutexLock = &MutexLock;
  suite.mutexUnLock = &MutexUnLock;
  suite.mutexTryLock = &MutexTryLock;
}

}  // namespace kavo::pendrel::OFX
