#ifndef PENDREL_OFX_TIMELINE_H
#define PENDREL_OFX_TIMELINE_H
/*
 * The OpenFX timeline suite: where an effect instance is on its host's
 * timeline and how long that timeline is.
 *
 * Written for Pendrel; names and the record layout follow the published
 * OpenFX standard exactly. Usable from C and C++.
 */

#include "ofxCore.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOfxTimeLineSuite "OfxTimeLineSuite"

/* The instance argument is an effect instance handle, typed void* as
   published. Times are in frames. */
typedef struct OfxTimeLineSuiteV1 {
  OfxStatus (*getTime)(void* instance, double* time);
  OfxStatus (*gotoTime)(void* instance, double time);
  OfxStatus (*getTimeBounds)(void* instance, double* firstTime, double* lastTime);
} OfxTimeLineSuiteV1;

#ifdef __cplusplus
}
#endif

#endif /* PENDREL_OFX_TIMELINE_H */
