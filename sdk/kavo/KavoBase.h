#ifndef KAVO_BASE_H
#define KAVO_BASE_H
/* Basic types of the native plug-in interface: wide character, host handle,
   identifier, export and layout-check macros. Usable from C99/C11 and C++. */

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

/* Wide text at this boundary is UTF-16: char16_t in C++, its C equivalent
   (uint16_t, what u"..." literals are made of on this platform) in C. */
#ifdef __cplusplus
typedef char16_t kv_wchar;
#else
typedef uint16_t kv_wchar;
#endif

#ifdef __cplusplus
#define KV_EXTERN_C extern "C"
#define KV_BEGIN_DECLS extern "C" {
#define KV_END_DECLS }
#else
#define KV_EXTERN_C
#define KV_BEGIN_DECLS
#define KV_END_DECLS
#endif

/* Marks a function the host looks up by name ("PluginInfo", "Notify"). */
#define KV_EXPORT KV_EXTERN_C __attribute__((visibility("default")))

/* Compile-time layout checks, in C11, C99 (array trick) and C++. */
#define KV_CONCAT_(a, b) a##b
#define KV_CONCAT(a, b) KV_CONCAT_(a, b)
#if defined(__cplusplus)
#define KV_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define KV_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define KV_STATIC_ASSERT(cond, msg) \
  typedef char KV_CONCAT(kv_static_assert_, __COUNTER__)[(cond) ? 1 : -1]
#endif
#define KV_CHECK_SIZE(type, bytes) KV_STATIC_ASSERT(sizeof(type) == (bytes), #type " size")
#define KV_CHECK_OFFSET(type, field, off) \
  KV_STATIC_ASSERT(offsetof(type, field) == (off), #type "." #field " offset")

KV_STATIC_ASSERT(sizeof(void*) == 8, "the interface is 64-bit only");
KV_STATIC_ASSERT(sizeof(bool) == 1, "bool is one byte");
KV_STATIC_ASSERT(sizeof(kv_wchar) == 2, "wide text is UTF-16");
KV_STATIC_ASSERT(sizeof(int) == 4 && sizeof(float) == 4 && sizeof(double) == 8, "LP64");

KV_BEGIN_DECLS

/* The host's record of one call. Opaque: a plug-in only hands it back as the
   first argument of every host callback, and only during that call. */
typedef struct KavoHost KavoHost;

/* A 16-byte identifier in GUID layout; text form is 36 characters
   "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx". */
typedef struct tagKavoID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} tagKavoID;

KV_CHECK_SIZE(tagKavoID, 16);
KV_CHECK_OFFSET(tagKavoID, Data2, 4);
KV_CHECK_OFFSET(tagKavoID, Data3, 6);
KV_CHECK_OFFSET(tagKavoID, Data4, 8);

KV_END_DECLS

#endif /* KAVO_BASE_H */
