#ifndef PENDREL_AE_ADVEFFECTSUITES_H
#define PENDREL_AE_ADVEFFECTSUITES_H
/*
 * "PF AE Adv App Suite": requests to the application beyond one effect
 * call. This host answers each with success and does nothing.
 *
 * Written for Pendrel; suite name, versions and slot counts follow the
 * published interface, the text is our own. Usable from C and C++.
 */

#include "AE_SuiteSlot.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kPFAdvAppSuite "PF AE Adv App Suite"

typedef struct PF_AdvAppSuite1 {
  A_UnnamedSuiteSlot slot[10];
} PF_AdvAppSuite1;

typedef struct PF_AdvAppSuite2 {
  A_UnnamedSuiteSlot slot[10];
} PF_AdvAppSuite2;

#ifdef __cplusplus
}
#endif

#endif
