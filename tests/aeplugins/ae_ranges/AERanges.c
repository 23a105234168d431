/* A test effect with a pop-up of two choices ("Tone", index 1), a float
   slider valid from 0 to 100 ("Level", 2), an angle ("Turn", 3) and an
   angle valid from -180 to 180 degrees ("Dial", 4). Its
   smart render copies the input into the output and appends the values it
   checks out to the file named by PENDREL_AE_RANGES_LOG, one line:
   "tone=T level=L turn=A". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

/* Registers four parameters after the host's input layer, which is index 0. Each is appended with
   index -1. The first add_param that fails ends set-up with its error, so num_params is written
   only when all four succeed. */
static PF_Err AddParams(PF_InData* in, PF_OutData* out) {
  PF_ParamDef def;
  PF_Err err;
  /* Zeroing before each definition keeps fields from the previous one out. It also leaves a zero
     byte after strncpy's copy to end the name. */
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_POPUP;
  def.uu.id = 1;
  strncpy(def.name, "Tone", sizeof def.name - 1);
  def.u.pd.num_choices = 2;
  /* Popup values count from 1, so 1 picks "Warm". */
  def.u.pd.dephault = 1;
  def.u.pd.value = 1;
  def.u.pd.u.namesptr = "Warm|Cold";
  if ((err = in->inter.add_param(in->effect_ref, -1, &def)) != PF_Err_NONE) return err;

  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_FLOAT_SLIDER;
  def.uu.id = 2;
  strncpy(def.name, "Level", sizeof def.name - 1);
  def.u.fs_d.valid_min = 0.0f;
  def.u.fs_d.valid_max = 100.0f;
  def.u.fs_d.slider_min = 0.0f;
  def.u.fs_d.slider_max = 100.0f;
  def.u.fs_d.dephault = 50.0f;
  def.u.fs_d.value = 50.0;
  if ((err = in->inter.add_param(in->effect_ref, -1, &def)) != PF_Err_NONE) return err;

  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_ANGLE;
  def.uu.id = 3;
  strncpy(def.name, "Turn", sizeof def.name - 1);
  /* Turn keeps every range field at zero, unlike Dial below. */
  if ((err = in->inter.add_param(in->effect_ref, -1, &def)) != PF_Err_NONE) return err;

  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_ANGLE;
  def.uu.id = 4;
  strncpy(def.name, "Dial", sizeof def.name - 1);
  /* Angles are 16.16 fixed point, so ±180 degrees is ±11796480. */
  def.u.ad.valid_min = -180 * 65536;
  def.u.ad.valid_max = 180 * 65536;
  if ((err = in->inter.add_param(in->effect_ref, -1, &def)) != PF_Err_NONE) return err;
  /* Five is the input layer plus the four parameters added here. */
  out->num_params = 5;
  return PF_Err_NONE;
}

/* Checks out input layer 0 under checkout id 7, the id SmartRender asks for. The checkout result
   is dropped, and nothing is written to extra->output. */
static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  memset(&result, 0, sizeof result);
  return extra->cb->checkout_layer(in->effect_ref, 0, 7, &extra->input->output_request, in->current_time,
                                   in->time_step, in->time_scale, &result);
}

/* Reads Tone, Level and Turn (Dial is not logged) at the current time. Each def is checked back in
   whether or not the file opened. For example, an angle value of 5898240 / 65536 logs turn=90. */
static void LogValues(PF_InData* in) {
  const char* path = getenv("PENDREL_AE_RANGES_LOG");
  PF_ParamDef tone, level, turn;
  FILE* f;
  memset(&tone, 0, sizeof tone);
  memset(&level, 0, sizeof level);
  memset(&turn, 0, sizeof turn);
  in->inter.checkout_param(in->effect_ref, 1, in->current_time, in->time_step, in->time_scale, &tone);
  in->inter.checkout_param(in->effect_ref, 2, in->current_time, in->time_step, in->time_scale, &level);
  in->inter.checkout_param(in->effect_ref, 3, in->current_time, in->time_step, in->time_scale, &turn);
  if (path != NULL && (f = fopen(path, "a")) != NULL) {
    fprintf(f, "tone=%d level=%g turn=%g\n", (int)tone.u.pd.value, level.u.fs_d.value, turn.u.ad.value / 65536.0);
    fclose(f);
  }
  in->inter.checkin_param(in->effect_ref, &tone);
  in->inter.checkin_param(in->effect_ref, &level);
  in->inter.checkin_param(in->effect_ref, &turn);
}

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  PF_Err err;
  A_long y;
  /* Logging comes first, so the line is written even when a later checkout fails. */
  LogValues(in);
  err = extra->cb->checkout_layer_pixels(in->effect_ref, 7, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  /* Any failed checkout or missing world returns PF_Err_INTERNAL_STRUCT_DAMAGED instead of the
     host's own error. */
  if (err != PF_Err_NONE || input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  /* Copies only the rows both worlds have, and per row only the smaller stride, so neither buffer
     is overrun when the sizes differ. */
  for (y = 0; y < input->height && y < output->height; ++y) {
    const A_long bytes = input->rowbytes < output->rowbytes ? input->rowbytes : output->rowbytes;
    memcpy((char*)output->data + (size_t)y * (size_t)output->rowbytes,
           (const char*)input->data + (size_t)y * (size_t)input->rowbytes, (size_t)bytes);
  }
  return PF_Err_NONE;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  (void)params;
  (void)output;
  /* Any other command is accepted and ignored. */
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP:
      return AddParams(in, out);
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in, (PF_SmartRenderExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
