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
/* Calls through C suite tables made of C functions: kOfxStatErrUnknown. */
int OfxHeadersCCallThrough(void);

#ifdef __cplusplus
}
#endif
