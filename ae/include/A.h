#ifndef PENDREL_AE_A_H
#define PENDREL_AE_A_H
/*
 * Scalar types of the After Effects-style plug-in interface as Pendrel
 * serves it on Linux x86-64.
 *
 * Written for Pendrel. Names, values and sizes follow the published
 * interface, so plug-ins built against it load unchanged; the text is our
 * own. The 32-bit "long" of the interface is int32_t here (Linux long is
 * 64-bit), and UTF-16 text stays 16-bit. Usable from C and C++.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef unsigned char A_Boolean;
typedef double A_FpLong;
typedef float A_FpShort;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;
typedef intptr_t A_intptr_t;
typedef A_long A_Err;
typedef A_long A_Fixed;
typedef A_u_long A_UFixed;
typedef uint16_t A_UTF16Char;

#ifdef __cplusplus
}
#endif

#endif
