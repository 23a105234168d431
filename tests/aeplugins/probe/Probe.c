/* A test effect that logs every command it receives, with what the host put
   into PF_InData, to the file named by PENDREL_AE_PROBE_LOG (one line per
   command). Its ELF constructor writes the file PENDREL_AE_PROBE_MARKER, so
   a test sees whether any of its code ran. Tests reach it during a call
   through ProbeSetHook. */
#include <stdio.h>
#include <stdlib.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#ifndef PROBE_ENTRY
#define PROBE_ENTRY EffectMain
#endif

typedef void (*ProbeHook)(void* context, PF_Cmd cmd, PF_InData* in_data);

static ProbeHook g_hook;
static void* g_hookContext;
/* The global data block the set-up hands out: a handle to it. */
static void* g_globalBlock = &g_globalBlock;

__attribute__((constructor)) static void ProbeLoaded(void) {
  const char* marker = getenv("PENDREL_AE_PROBE_MARKER");
  FILE* f;
  if (marker == NULL) return;
  f = fopen(marker, "w");
  if (f != NULL) {
    fputs("loaded\n", f);
    fclose(f);
  }
}

DllExport void ProbeSetHook(ProbeHook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
}

static void LogLine(PF_Cmd cmd, PF_InData* in_data, const char* extra) {
  const char* path = getenv("PENDREL_AE_PROBE_LOG");
  FILE* f;
  if (path == NULL) return;
  f = fopen(path, "a");
  if (f == NULL) return;
  fprintf(f, "cmd=%d num_params=%d version=%d.%d appl=%08x serial=%08x cpu=%d global=%s%s\n", (int)cmd,
          (int)in_data->num_params, (int)in_data->version.major, (int)in_data->version.minor,
          (unsigned)in_data->appl_id, (unsigned)in_data->serial_num, (int)in_data->what_cpu,
          in_data->global_data == NULL ? "none" : (in_data->global_data == (PF_Handle)&g_globalBlock ? "ours" : "other"),
          extra);
  fclose(f);
}

DllExport PF_Err PROBE_ENTRY(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                             PF_LayerDef* output, void* extra) {
  char detail[160] = "";
  (void)params;
  (void)extra;
  if (cmd == PF_Cmd_GLOBAL_SETUP) {
    out_data->global_data = (PF_Handle)&g_globalBlock;
    snprintf(detail, sizeof detail, " output=%s", output == NULL ? "null" : "set");
  } else if (cmd == PF_Cmd_PARAMS_SETUP) {
    PF_ParamDef def = {0};
    const void* suite = NULL;
    /* An index past the next free one: refused, nothing stored, so the
       probe's parameters stay the input layer alone. */
    const PF_Err added = in_data->inter.add_param(in_data->effect_ref, 1000000000, &def);
    const SPErr acquired = in_data->pica_basicP->AcquireSuite("PF AE App Suite", 1, &suite);
    const PF_Err copied = in_data->utils->copy(in_data->effect_ref, NULL, NULL, NULL, NULL);
    snprintf(detail, sizeof detail, " add_param=%d acquire=%08x suite=%s copy=%d equal=%d%d output=%s", (int)added,
             (unsigned)acquired, suite == NULL ? "null" : "set", (int)copied,
             (int)in_data->pica_basicP->IsEqual("a", "a"), (int)in_data->pica_basicP->IsEqual("a", "ab"),
             output == NULL ? "null" : "set");
  } else {
    snprintf(detail, sizeof detail, " output=%s", output == NULL ? "null" : "set");
  }
  LogLine(cmd, in_data, detail);
  if (g_hook != NULL) g_hook(g_hookContext, cmd, in_data);
  return PF_Err_NONE;
}
