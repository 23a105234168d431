// "OfxMemorySuite" 1. No handle is checked: the effect argument is only a
// hint. Until the memory suite's behaviour is served nothing is allocated.
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus MemoryAlloc(void*, size_t, void**) { return kNotServedYet; }
OfxStatus MemoryFree(void*) { return kNotServedYet; }

}  // namespace

void FillMemorySuite(OfxMemorySuiteV1& suite) {
  suite.memoryAlloc = &MemoryAlloc;
  suite.memoryFree = &MemoryFree;
}

}  // namespace kavo::pendrel::OFX
