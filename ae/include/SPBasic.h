#ifndef PENDREL_AE_SPBASIC_H
#define PENDREL_AE_SPBASIC_H
/*
 * The basic suite of the suite broker: how a plug-in asks its host for every
 * other suite by name and version.
 *
 * Written for Pendrel; names, member order and layout follow the published
 * interface, the text is our own. Usable from C and C++.
 */

#include <stddef.h>

#include "SPTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kSPBasicSuite "SP Basic Suite"
#define kSPBasicSuiteVersion 4

typedef struct SPBasicSuite {
  /* Stores the table of suite `name` at `version` through `suite`. */
  SPAPI SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPAPI SPErr (*ReleaseSuite)(const char* name, int32_t version);
  /* Non-zero when the two names are the same text. */
  SPAPI SPBoolean (*IsEqual)(const char* token1, const char* token2);
  SPAPI SPErr (*AllocateBlock)(size_t size, void** block);
  SPAPI SPErr (*FreeBlock)(void* block);
  SPAPI SPErr (*ReallocateBlock)(void* block, size_t newSize, void** newblock);
  SPAPI SPErr (*Undefined)(void);
} SPBasicSuite;

#ifdef __cplusplus
}
#endif

#endif
