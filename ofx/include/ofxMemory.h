#ifndef PENDREL_OFX_MEMORY_H
#define PENDREL_OFX_MEMORY_H
/*
 * The OpenFX memory suite: plain blocks of host memory.
 *
 * Written for Pendrel; names and the record layout follow the published
 * OpenFX standard exactly. Usable from C and C++.
 */

#include <stddef.h>

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxMemorySuite "OfxMemorySuite"

/* The handle names the effect the memory is for and may be null. */
typedef struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
} OfxMemorySuiteV1;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_MEMORY_H */
