#ifndef PENDREL_AE_SPTYPES_H
#define PENDREL_AE_SPTYPES_H
/*
 * Scalar types of the suite-broker ("PICA") layer that hands suites to
 * After Effects-style plug-ins.
 *
 * Written for Pendrel; names, values and sizes follow the published
 * interface, the text is our own. Usable from C and C++.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling-convention marker of the broker's functions: nothing on x86-64 Linux. */
#define SPAPI

typedef int32_t SPErr;
typedef unsigned char SPBoolean;

/* No error. */
#define kSPNoError 0
/* 'Parm': an argument the callee refuses. */
#define kSPBadParameterError 0x5061726D

#ifdef __cplusplus
}
#endif

#endif
