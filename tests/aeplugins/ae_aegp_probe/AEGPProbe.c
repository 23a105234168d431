/* A test effect that asks the host for AEGP handles in every command after
   its parameter set-up, and logs what it got to $PENDREL_AE_AEGP_PROBE_LOG,
   one line per request:

     NAME REQUEST err=E first=ADDRESS second=ADDRESS

   Each request is made twice in the call, so that a test can see whether
   one object gives one handle within a call, and (across lines of two
   calls) a new one in the next. Addresses are hexadecimal, 0 for none.
   A suite the host does not serve logs "NAME REQUEST suite=ERR".

   A test may hand it a path through AEGPProbeKeepPath, as a plug-in keeps
   a handle from an earlier call; each probe then asks the path suite for
   its segment count ("NAME kept-path err=E segments=N"). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

/* The published signatures of the PF Interface suite's handle requests. */
typedef A_Err (*GetEffectLayerFn)(PF_ProgPtr effect_ref, AEGP_LayerH* layerPH);
typedef A_Err (*GetNewEffectForEffectFn)(A_long plugin_id, PF_ProgPtr effect_ref, void** effect_refPH);

static PF_PathOutlinePtr g_keptPath;

DllExport void AEGPProbeKeepPath(void* path) { g_keptPath = (PF_PathOutlinePtr)path; }

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Log(const char* format, ...) {
  const char* path = getenv("PENDREL_AE_AEGP_PROBE_LOG");
  FILE* f;
  va_list args;
  if (path == NULL || (f = fopen(path, "a")) == NULL) return;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

static const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_SEQUENCE_SETUP: return "setup";
    case PF_Cmd_SEQUENCE_SETDOWN: return "setdown";
    case PF_Cmd_USER_CHANGED_PARAM: return "changed";
    case PF_Cmd_UPDATE_PARAMS_UI: return "update";
    case PF_Cmd_SMART_PRE_RENDER: return "prerender";
    case PF_Cmd_SMART_RENDER: return "render";
    case PF_Cmd_COMPLETELY_GENERAL: return "generic";
    default: return "other";
  }
}

static unsigned long Address(const void* p) { return (unsigned long)(uintptr_t)p; }

static void ProbeInterface(PF_InData* in, const char* name) {
  const AEGP_PFInterfaceSuite1* suite = NULL;
  SPErr err = in->pica_basicP->AcquireSuite(kAEGPPFInterfaceSuite, 1, (const void**)&suite);
  if (err != 0 || suite == NULL) {
    Log("%s effect-layer suite=%d", name, (int)err);
    Log("%s new-effect suite=%d", name, (int)err);
    return;
  }
  {
    GetEffectLayerFn get = (GetEffectLayerFn)(void (*)(void))suite->AEGP_GetEffectLayer;
    AEGP_LayerH first = NULL, second = NULL;
    const A_Err e = get(in->effect_ref, &first);
    get(in->effect_ref, &second);
    Log("%s effect-layer err=%d first=%lx second=%lx", name, (int)e, Address(first), Address(second));
  }
  {
    GetNewEffectForEffectFn get = (GetNewEffectForEffectFn)(void (*)(void))suite->AEGP_GetNewEffectForEffect;
    void* first = NULL;
    void* second = NULL;
    const A_Err e = get(0, in->effect_ref, &first);
    get(0, in->effect_ref, &second);
    Log("%s new-effect err=%d first=%lx second=%lx", name, (int)e, Address(first), Address(second));
  }
  in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, 1);
}

static void ProbeKeptPath(PF_InData* in, const char* name) {
  const PF_PathDataSuite1* suite = NULL;
  A_long segments = -1;
  PF_Err err;
  if (g_keptPath == NULL) return;
  if (in->pica_basicP->AcquireSuite(kPFPathDataSuite, 1, (const void**)&suite) != 0 || suite == NULL) {
    Log("%s kept-path suite=missing", name);
    return;
  }
  err = suite->PF_PathNumSegments(in->effect_ref, g_keptPath, &segments);
  Log("%s kept-path err=%d segments=%d", name, (int)err, (int)segments);
  in->pica_basicP->ReleaseSuite(kPFPathDataSuite, 1);
}

static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  PF_Err err;
  memset(&result, 0, sizeof result);
  err = extra->cb->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request, in->current_time,
                                  in->time_step, in->time_scale, &result);
  if (err != PF_Err_NONE) return err;
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  return PF_Err_NONE;
}

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  A_long y;
  PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  for (y = 0; y < input->height && y < output->height; ++y) {
    const A_long bytes = input->rowbytes < output->rowbytes ? input->rowbytes : output->rowbytes;
    memcpy((char*)output->data + (size_t)y * (size_t)output->rowbytes,
           (const char*)input->data + (size_t)y * (size_t)input->rowbytes, (size_t)bytes);
  }
  return extra->cb->checkin_layer_pixels(in->effect_ref, 0);
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  (void)params;
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
      out->num_params = 1;
      return PF_Err_NONE;
    case PF_Cmd_GLOBAL_SETDOWN:
      return PF_Err_NONE;
    default:
      break;
  }
  ProbeInterface(in, CommandName(cmd));
  ProbeKeptPath(in, CommandName(cmd));
  if (cmd == PF_Cmd_SMART_PRE_RENDER) return PreRender(in, (PF_PreRenderExtra*)extra);
  if (cmd == PF_Cmd_SMART_RENDER) return SmartRender(in, (PF_SmartRenderExtra*)extra);
  return PF_Err_NONE;
}
