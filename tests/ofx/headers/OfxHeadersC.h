#pragma once
// What the C translation unit saw of our OpenFX headers.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct OfxHeaderString {
  const char* macro;
  const char* value;     // the macro's value as the compiler saw it
  const char* expected;  // the value the standard gives
};

extern const struct OfxHeaderString kOfxHeaderStringsC[];
extern const size_t kOfxHeaderStringsCCount;
extern const int kOfxStatusCodesC[15];
extern const size_t kOfxLayoutC[8];
/* kOfxStatErrImageFormat, kOfxStatGLOutOfMemory, kOfxStatGLRenderFailed. */
extern const int kOfxLargeStatusCodesC[3];
/* Size and offset of the last component of each pixel type of ofxPixels.h,
   RGBA, RGB then YUVA, each in the order B, S, F (, D). */
extern const size_t kOfxPixelLayoutC[22];
/* The last components of one pixel of each type (4 for RGBA and YUVA, 3
   for RGB), summed: 40. */
int OfxHeadersCPixelSum(void);
/* Calls through C suite tables made of C functions: kOfxStatErrUnknown. */
int OfxHeadersCCallThrough(void);

#ifdef __cplusplus
}
#endif
