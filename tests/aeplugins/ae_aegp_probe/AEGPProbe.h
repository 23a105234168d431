/* What the probe effect's entry and its request interpreter share (within
   the plug-in: its symbols are hidden by default). */
#ifndef AEGP_PROBE_H
#define AEGP_PROBE_H

#include <stddef.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

/* The published signatures of the PF Interface suite's handle requests. */
typedef A_Err (*GetEffectLayerFn)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
typedef A_Err (*GetNewEffectForEffectFn)(A_long plugin_id, PF_ProgPtr effect_ref, void** effect_refPH);

/* The arbitrary-data parameter's value: one float behind a handle, with a
   mark that a freed value loses. */
typedef struct ProbeValue {
  A_long mark;
  float amount;
} ProbeValue;
enum { kProbeMark = 0x50524F42 };

/* strnlen is POSIX, not C11. */
size_t BoundedLength(const char* s, size_t n);
PF_ArbitraryH NewValue(float amount);
const ProbeValue* ValueOf(PF_ArbitraryH h);
void FreeValue(PF_ArbitraryH h);

/* Handles a test handed over, as a plug-in keeps them from an earlier call. */
extern AEGP_StreamRefH g_keptStream;
extern AEGP_MaskRefH g_keptMask;

/* One line appended to $PENDREL_AE_AEGP_PROBE_LOG. */
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* Runs the ';'-separated requests of the Layer, Stream, Utility, PF Interface
   and Project suites (see RunRequest). */
void RunRequests(PF_InData* in, const char* requests);

#endif
