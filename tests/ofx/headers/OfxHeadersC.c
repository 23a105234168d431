/* Compiles our OpenFX declarations as C, as plug-in sources written in C do,
   and hands the C compiler's view of their strings and layouts to the C++
   test. */
#include <stddef.h>

#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxInteract.h"
#include "ofxKelvro.h"
#include "ofxKeySyms.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxOpenGLRender.h"
#include "ofxParam.h"
#include "ofxParametricParam.h"
#include "ofxPixels.h"
#include "ofxProgress.h"
#include "ofxProperty.h"
#include "ofxTimeLine.h"

#include "tests/ofx/headers/OfxHeadersC.h"

/* Each suite struct is checked as a packed array of function pointers: 18 pointer-sized slots in
   all, with the last member in slot 17, so adding, dropping or reordering a member fails the C
   build here. */
_Static_assert(sizeof(OfxPropertySuiteV1) == 18 * sizeof(void*), "property suite: 18 functions");
_Static_assert(offsetof(OfxPropertySuiteV1, propGetDimension) == 17 * sizeof(void*), "last member");
_Static_assert(sizeof(OfxParameterSuiteV1) == 18 * sizeof(void*), "parameter suite: 18 functions");
_Static_assert(offsetof(OfxParameterSuiteV1, paramEditEnd) == 17 * sizeof(void*), "last member");
/* These two checks use fixed byte counts, not multiples of sizeof(void*): OfxPlugin must be 48
   bytes with mainEntry at byte 40, and the rectangles 32 and 16 bytes. */
_Static_assert(sizeof(OfxPlugin) == 48 && offsetof(OfxPlugin, mainEntry) == 40, "OfxPlugin layout");
_Static_assert(sizeof(OfxRectD) == 32 && sizeof(OfxRectI) == 16, "rectangles");
_Static_assert(sizeof(OfxImageEffectSuiteV1) == 13 * sizeof(void*), "image effect suite: 13 functions");
/* An offset of 8 slots makes abort the ninth of the 13 members. */
_Static_assert(offsetof(OfxImageEffectSuiteV1, abort) == 8 * sizeof(void*), "abort is the ninth");
_Static_assert(sizeof(OfxTimeLineSuiteV1) == 3 * sizeof(void*), "timeline suite");
_Static_assert(sizeof(OfxProgressSuiteV1) == 3 * sizeof(void*), "progress suite");
_Static_assert(sizeof(OfxMultiThreadSuiteV1) == 9 * sizeof(void*), "multithread suite");
_Static_assert(offsetof(OfxMultiThreadSuiteV1, mutexCreate) == 4 * sizeof(void*), "mutexCreate is the fifth");
_Static_assert(sizeof(OfxMessageSuiteV1) == 1 * sizeof(void*), "message suite 1");
_Static_assert(sizeof(OfxMessageSuiteV2) == 3 * sizeof(void*), "message suite 2");
_Static_assert(sizeof(OfxMemorySuiteV1) == 2 * sizeof(void*), "memory suite");
_Static_assert(sizeof(OfxInteractSuiteV1) == 3 * sizeof(void*), "interact suite");
_Static_assert(sizeof(OfxImageEffectOpenGLRenderSuiteV1) == 3 * sizeof(void*), "OpenGL render suite");
/* Nine slots with clipGetTransform at slot 8 means it is the last member. */
_Static_assert(sizeof(OfxKelvro3DSuiteV1) == 9 * sizeof(void*), "3D suite");
_Static_assert(offsetof(OfxKelvro3DSuiteV1, clipGetTransform) == 8 * sizeof(void*), "clipGetTransform is last");

/* The published prototypes take what C plug-ins pass. */
static OfxStatus Message(void* handle, const char* type, const char* id, const char* format, ...) {
  (void)handle;
  (void)type;
  (void)id;
  (void)format;
  return kOfxStatOK;
}
static void Worker(unsigned int index, unsigned int count, void* argument) {
  (void)index;
  (void)count;
  (void)argument;
}
/* Spawn runs the thread function once, on the caller, with index 0, so Worker executes
   synchronously inside the call-through. */
static OfxStatus Spawn(OfxThreadFunctionV1 function, unsigned int count, void* argument) {
  function(0, count, argument);
  return kOfxStatOK;
}
static OfxStatus Flush(void) { return kOfxStatErrUnknown; }
/* Message fills both function members, so the second member must have the same variadic prototype
   as the first; the third is left NULL. */
static const OfxMessageSuiteV2 kMessageSuiteC = {Message, Message, NULL};
/* Only multiThread is set; the other eight members stay NULL because the call-through uses none of
   them. */
static const OfxMultiThreadSuiteV1 kThreadSuiteC = {Spawn, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL};
static const OfxImageEffectOpenGLRenderSuiteV1 kGLSuiteC = {NULL, NULL, Flush};

/* Each call goes through a const suite table, so the C compiler checks the argument conversions
   against the declared prototypes; the result is the sum of two kOfxStatOK returns and Flush's
   kOfxStatErrUnknown. */
int OfxHeadersCCallThrough(void) {
  return kMessageSuiteC.message(NULL, kOfxMessageLog, "id", "%d", 1) + kThreadSuiteC.multiThread(Worker, 1, NULL) +
         kGLSuiteC.flushResources();
}

/* Each E line in the included list becomes one initializer: the macro's name as a string, its
   expanded value and the expected value; E is undefined right after so it does not leak. */
#define E(macro, expected) {#macro, macro, expected},
const struct OfxHeaderString kOfxHeaderStringsC[] = {
#include "tests/ofx/headers/OfxHeaderStrings.inc"
};
#undef E
/* The count is derived from the array, so it follows however many entries the included list holds. */
const size_t kOfxHeaderStringsCCount = sizeof(kOfxHeaderStringsC) / sizeof(kOfxHeaderStringsC[0]);

/* The length is fixed at fifteen, so adding or removing a code here also means changing the C++
   side that reads this order. */
const int kOfxStatusCodesC[15] = {kOfxStatOK,          kOfxStatFailed,      kOfxStatErrFatal,
                                  kOfxStatErrUnknown,  kOfxStatErrMissingHostFeature,
                                  kOfxStatErrUnsupported, kOfxStatErrExists, kOfxStatErrFormat,
                                  kOfxStatErrMemory,   kOfxStatErrBadHandle, kOfxStatErrBadIndex,
                                  kOfxStatErrValue,    kOfxStatReplyYes,    kOfxStatReplyNo,
                                  kOfxStatReplyDefault};

/* Three further codes, kept apart from the fifteen above in their own array. */
const int kOfxLargeStatusCodesC[3] = {kOfxStatErrImageFormat, kOfxStatGLOutOfMemory, kOfxStatGLRenderFailed};

/* One pixel of each kind, as a plug-in reads it from an image row. */
static const OfxRGBAColourB kPixelRGBAB = {1, 2, 3, 4};
static const OfxRGBAColourS kPixelRGBAS = {1, 2, 3, 4};
static const OfxRGBAColourF kPixelRGBAF = {1, 2, 3, 4};
static const OfxRGBAColourD kPixelRGBAD = {1, 2, 3, 4};
static const OfxRGBColourB kPixelRGBB = {1, 2, 3};
static const OfxRGBColourS kPixelRGBS = {1, 2, 3};
static const OfxRGBColourF kPixelRGBF = {1, 2, 3};
static const OfxRGBColourD kPixelRGBD = {1, 2, 3};
static const struct OfxYUVAColourB kPixelYUVAB = {1, 2, 3, 4};
static const struct OfxYUVAColourS kPixelYUVAS = {1, 2, 3, 4};
static const struct OfxYUVAColourF kPixelYUVAF = {1, 2, 3, 4};

/* 22 entries are 11 pixel types times a pair: the struct size, then the offset of its last channel
   (a for four channels, b for RGB). */
const size_t kOfxPixelLayoutC[22] = {
    sizeof kPixelRGBAB, offsetof(OfxRGBAColourB, a), sizeof kPixelRGBAS, offsetof(OfxRGBAColourS, a),
    sizeof kPixelRGBAF, offsetof(OfxRGBAColourF, a), sizeof kPixelRGBAD, offsetof(OfxRGBAColourD, a),
    sizeof kPixelRGBB,  offsetof(OfxRGBColourB, b),  sizeof kPixelRGBS,  offsetof(OfxRGBColourS, b),
    sizeof kPixelRGBF,  offsetof(OfxRGBColourF, b),  sizeof kPixelRGBD,  offsetof(OfxRGBColourD, b),
    sizeof kPixelYUVAB, offsetof(OfxYUVAColourB, a), sizeof kPixelYUVAS, offsetof(OfxYUVAColourS, a),
    sizeof kPixelYUVAF, offsetof(OfxYUVAColourF, a)};

/* Every last channel holds 4 or 3, so the sum is 4×4 + 4×3 + 3×4 = 40; the float and double
   channels are cast to int first. */
int OfxHeadersCPixelSum(void) {
  return kPixelRGBAB.a + kPixelRGBAS.a + (int)kPixelRGBAF.a + (int)kPixelRGBAD.a + kPixelRGBB.b + kPixelRGBS.b +
         (int)kPixelRGBF.b + (int)kPixelRGBD.b + kPixelYUVAB.a + kPixelYUVAS.a + (int)kPixelYUVAF.a;
}

/* Eight entries, six sizes then two offsets, with no declared length, so the reader must agree on
   this order. */
const size_t kOfxLayoutC[] = {sizeof(OfxHost),           sizeof(OfxPlugin),  sizeof(OfxPropertySuiteV1),
                              sizeof(OfxParameterSuiteV1), sizeof(OfxRangeD),  sizeof(OfxRectI),
                              offsetof(OfxPlugin, pluginVersionMajor), offsetof(OfxParameterSuiteV1, paramCopy)};
