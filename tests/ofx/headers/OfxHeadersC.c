/* Compiles our OpenFX declarations as C, as plug-in sources written in C do,
   and hands the C compiler's view of their strings and layouts to the C++
   test. */
#include <stddef.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxKeySyms.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxProperty.h"

#include "tests/ofx/headers/OfxHeadersC.h"

_Static_assert(sizeof(OfxPropertySuiteV1) == 18 * sizeof(void*), "property suite: 18 functions");
_Static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * sizeof(void*), "last member");
_Static_assert(sizeof(OfxParameterSuiteV1) == 18 * sizeof(void*), "parameter suite: 18 functions");
_Static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 17 * sizeof(void*), "last member");
_Static_assert(sizeof(OfxPlugin) == 48 && offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin layout");
_Static_assert(sizeof(OfxRectD) == 32 && sizeof(OfxRectI) == 16, "rectangles");

#define E(macro, expected) {#macro, macro, expected},
const struct OfxHeaderString kOfxHeaderStringsC[] = {
#include "tests/ofx/headers/OfxHeaderStrings.inc"
};
#undef E
const size_t kOfxHeaderStringsCCount = sizeof(kOfxHeaderStringsC) / sizeof(kOfxHeaderStringsC[0]);

const int kOfxStatusCodesC[15] = {kOfxStatOK,          kOfxStatFailed,      kOfxStatErrFatal,
                                  kOfxStatErrUnknown,  kOfxStatErrMissingHostFeature,
                                  kOfxStatErrUnsupported, kOfxStatErrExists, kOfxStatErrFormat,
                                  kOfxStatErrMemory,   kOfxStatErrBadHandle, kOfxStatErrBadIndex,
                                  kOfxStatErrValue,    kOfxStatReplyYes,    kOfxStatReplyNo,
                                  kOfxStatReplyDefault};

const size_t kOfxLayoutC[] = {sizeof(OfxHost),           sizeof(OfxPlugin),  sizeof(OfxPropertySuiteV1),
                              sizeof(OfxParameterSuiteV1), sizeof(OfxRangeD),  sizeof(OfxRectI),
                              offsetof(OfxPlugin, pluginVersionMajor), offsetof(OfxParameterSuiteV1, paramCopy)};
