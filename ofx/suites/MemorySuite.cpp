// "OfxMemorySuite" 1. No handle is checked: the effect argument is only a
// hint. Blocks are shared with the image-effect suite's image memory.
#include "ofx/suites/MemoryBlocks.h"
#include "ofx/suites/SuiteEntry.h"
#include "ofx/suites/SuiteTables.h"

namespace kavo::pendrel::OFX {
namespace {

OfxStatus MemoryAlloc(void*, size_t bytes, void** data) {
  return GuardEntry([&] { return AllocateBlock(bytes, data); });
}
OfxStatus MemoryFree(void* data) {
  return GuardEntry([&] { return FreeBlock(data); });
}

}  // namespace

void FillMemorySuite(OfxMemorySuiteV1& suite) {
  suite.memoryAlloc = &MemoryAlloc;
  suite.memoryFree = &MemoryFree;
}

}  // namespace kavo::pendrel::OFX
