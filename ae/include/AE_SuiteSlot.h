#ifndef PENDREL_AE_SUITESLOT_H
#define PENDREL_AE_SUITESLOT_H
/*
 * Shared pieces of the suite declarations: the time record, and the type of
 * a suite slot this host declares without its published signature (the
 * slot exists, in its place, and the host fills it; a plug-in built against
 * the published declaration calls it through its own type).
 *
 * Written for Pendrel; names, values and layouts follow the published
 * interface, the text is our own. Usable from C and C++.
 */

#include "A.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_Err (*A_UnnamedSuiteSlot)(void);

typedef struct A_Time {
  A_long value;
  A_u_long scale;
} A_Time;

typedef struct A_FloatPoint {
  A_FpLong x, y;
} A_FloatPoint;

#ifdef __cplusplus
}
#endif

#endif
