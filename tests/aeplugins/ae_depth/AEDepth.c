/* A test effect that copies its input to its output the way published
   effects do at the depths they declare (DECLARED_BITS 8, 16 or 32): an
   8-bit effect reads and writes PF_Pixel through "PF Iterate8 Suite"
   whatever it is handed; a deep one takes a deep world as PF_Pixel16
   through "PF iterate16 Suite"; a float one asks the world's pixel format
   and uses "PF iterateFloat Suite" for 32-bit worlds. It logs to the file
   named by PENDREL_AE_RENDER_LOG the depth each pass was told, the world it
   got, a round trip through "PF Handle Suite" version 1, and every
   command ("cmd=N"). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"

#ifndef DECLARED_BITS
#define DECLARED_BITS 8
#endif

#define PENDREL_TEST_LOG_ENV "PENDREL_AE_RENDER_LOG"
#include "common/TestLog.h"

static PF_Err Copy8(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out) {
  (void)refcon, (void)x, (void)y;
  *out = *in;
  return PF_Err_NONE;
}

#if DECLARED_BITS >= 16
static PF_Err Copy16(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out) {
  (void)refcon, (void)x, (void)y;
  *out = *in;
  return PF_Err_NONE;
}
#endif

#if DECLARED_BITS >= 32
static PF_Err CopyFloat(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out) {
  (void)refcon, (void)x, (void)y;
  *out = *in;
  return PF_Err_NONE;
}
#endif

/* New, lock, write, read back, dispose: 0 when all went right. */
static int HandleRoundTrip(PF_InData* in) {
  const PF_HandleSuite1* handles = NULL;
  PF_Handle h;
  char* bytes;
  int wrong = 0;
  const SPErr acquired = in->pica_basicP->AcquireSuite(kPFHandleSuite, 1, (const void**)&handles);
  if (acquired != kSPNoError || handles == NULL) return (int)acquired;
  h = handles->host_new_handle(16);
  bytes = h == NULL ? NULL : (char*)handles->host_lock_handle(h);
  if (bytes == NULL) {
    wrong = 1;
  } else {
    memcpy(bytes, "fifteen letters", 16);
    wrong = handles->host_get_handle_size(h) != 16 || strcmp(bytes, "fifteen letters") != 0;
    handles->host_unlock_handle(h);
  }
  if (h != NULL) handles->host_dispose_handle(h);
  in->pica_basicP->ReleaseSuite(kPFHandleSuite, 1);
  return wrong;
}

static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  Log("prerender bitdepth=%d handles=%d", (int)extra->input->bitdepth, HandleRoundTrip(in));
  memset(&result, 0, sizeof result);
  return extra->cb->checkout_layer(in->effect_ref, 0, 1, &extra->input->output_request, in->current_time,
                                   in->time_step, in->time_scale, &result);
}

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  const PF_WorldSuite2* worlds = NULL;
  PF_PixelFormat format = 0;
  PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 1, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  if (err != PF_Err_NONE || input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (in->pica_basicP->AcquireSuite(kPFWorldSuite, 2, (const void**)&worlds) != kSPNoError)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  err = worlds->PF_GetPixelFormat(output, &format);
  in->pica_basicP->ReleaseSuite(kPFWorldSuite, 2);
  if (err != PF_Err_NONE) return err;
  Log("render bitdepth=%d format=%.4s deep=%d", (int)extra->input->bitdepth, (const char*)&format,
      (int)((output->world_flags & PF_WorldFlag_DEEP) != 0));

#if DECLARED_BITS >= 32
  if (format == PF_PixelFormat_ARGB128) {
    const PF_IterateFloatSuite1* it = NULL;
    if (in->pica_basicP->AcquireSuite(kPFIterateFloatSuite, 1, (const void**)&it) != kSPNoError)
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    err = it->iterate(in, 0, input->height, input, NULL, NULL, CopyFloat, output);
    in->pica_basicP->ReleaseSuite(kPFIterateFloatSuite, 1);
    return err;
  }
#endif
#if DECLARED_BITS >= 16
  if ((output->world_flags & PF_WorldFlag_DEEP) != 0) {
    const PF_Iterate16Suite1* it = NULL;
    if (in->pica_basicP->AcquireSuite(kPFIterate16SuiteLower, 1, (const void**)&it) != kSPNoError)
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    err = it->iterate(in, 0, input->height, input, NULL, NULL, Copy16, output);
    in->pica_basicP->ReleaseSuite(kPFIterate16SuiteLower, 1);
    return err;
  }
#endif
  {
    const PF_Iterate8Suite1* it = NULL;
    if (in->pica_basicP->AcquireSuite(kPFIterate8Suite, 1, (const void**)&it) != kSPNoError)
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    err = it->iterate(in, 0, input->height, input, NULL, NULL, Copy8, output);
    in->pica_basicP->ReleaseSuite(kPFIterate8Suite, 1);
    return err;
  }
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  (void)params;
  (void)output;
  Log("cmd=%d", (int)cmd);
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP: {
      /* PENDREL_AE_SETUP_ANSWER: a failing set-up's answer, with garbage
         for global data. */
      const char* answer = getenv("PENDREL_AE_SETUP_ANSWER");
      const PF_Err err = answer == NULL ? PF_Err_NONE : (PF_Err)atoi(answer);
      if (err != PF_Err_NONE) out->global_data = (PF_Handle)(size_t)0x5a5a5a5a;
      return err;
    }
    case PF_Cmd_PARAMS_SETUP:
      out->num_params = 1;
      return PF_Err_NONE;
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in, (PF_SmartRenderExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
