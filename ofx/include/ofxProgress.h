#ifndef PENDREL_OFX_PROGRESS_H
#define PENDREL_OFX_PROGRESS_H
/*
 * The OpenFX progress suite: a plug-in reports how far a long operation has
 * gone and learns whether the user wants it stopped.
 *
 * Written for Pendrel; names and the record layout follow the published
 * OpenFX standard exactly. Usable from C and C++.
 */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxProgressSuite "OfxProgressSuite"

/* progressUpdate answers kOfxStatReplyNo when the plug-in should stop. */
typedef struct OfxProgressSuiteV1 {
  OfxStatus (*progressStart)(void* effectInstance, const char* label);
  OfxStatus (*progressUpdate)(void* effectInstance, double progress);
  OfxStatus (*progressEnd)(void* effectInstance);
} OfxProgressSuiteV1;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_PROGRESS_H */
