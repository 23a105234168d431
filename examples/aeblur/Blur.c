/* Blur: an example After Effects-style effect. Its PiPL (blur.pipl, placed
   in the library's ".rsrc.PIPL.16000" section by piplgen) names it, its
   category, version and entry function; the host reads it without loading
   the library. On its first use the host sends the global and parameter
   set-ups: it names its Options button through the host's Effect UI suite
   and asks for its parameters, a radius slider and an alpha checkbox. Its
   global data (the radius it offers by default) lives in the host's handle
   memory from the global set-up to the set-down. Its pixels come with the
   host's After Effects-style renders. */
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"

enum { BLUR_RADIUS_ID = 1, BLUR_ALPHA_ID = 2 };

/* What the effect keeps between calls, in a handle of the host's. */
typedef struct BlurGlobals {
  PF_FpShort default_radius;
} BlurGlobals;

static PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_Handle handle;
  BlurGlobals* globals;
  /* The same flags as the PiPL's: the host reads those. */
  out_data->out_flags = PF_OutFlag_DEEP_COLOR_AWARE;
  out_data->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
  handle = in_data->utils->host_new_handle(sizeof(BlurGlobals));
  if (handle == NULL) return PF_Err_OUT_OF_MEMORY;
  globals = (BlurGlobals*)in_data->utils->host_lock_handle(handle);
  globals->default_radius = 4;
  in_data->utils->host_unlock_handle(handle);
  out_data->global_data = handle;
  return PF_Err_NONE;
}

static PF_FpShort DefaultRadius(PF_InData* in_data) {
  PF_FpShort radius = 4;
  const BlurGlobals* globals;
  if (in_data->global_data == NULL) return radius;
  globals = (const BlurGlobals*)in_data->utils->host_lock_handle(in_data->global_data);
  if (globals != NULL && in_data->utils->host_get_handle_size(in_data->global_data) >= sizeof(BlurGlobals))
    radius = globals->default_radius;
  in_data->utils->host_unlock_handle(in_data->global_data);
  return radius;
}

/* The button the application shows beside the effect's name. A host
   without the suite leaves the button unnamed. */
static void NameOptionsButton(PF_InData* in_data) {
  const PF_EffectUISuite1* ui = NULL;
  if (in_data->pica_basicP->AcquireSuite(kPFEffectUISuite, kPFEffectUISuiteVersion1, (const void**)&ui) != 0) return;
  ui->PF_SetOptionsButtonName(in_data->effect_ref, "Blur Options");
  in_data->pica_basicP->ReleaseSuite(kPFEffectUISuite, kPFEffectUISuiteVersion1);
}

static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_ParamDef def;
  PF_Err err;
  NameOptionsButton(in_data);
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_FLOAT_SLIDER;
  def.uu.id = BLUR_RADIUS_ID;
  strncpy(def.name, "Radius", sizeof def.name - 1);
  def.u.fs_d.valid_min = 0;
  def.u.fs_d.valid_max = 100;
  def.u.fs_d.slider_min = 0;
  def.u.fs_d.slider_max = 25;
  def.u.fs_d.value = DefaultRadius(in_data);
  def.u.fs_d.dephault = def.u.fs_d.value;
  def.u.fs_d.precision = 1;
  err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  if (err != PF_Err_NONE) return err;

  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_CHECKBOX;
  def.uu.id = BLUR_ALPHA_ID;
  strncpy(def.name, "Blur Alpha", sizeof def.name - 1);
  def.u.bd.value = 1;
  def.u.bd.dephault = 1;
  err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  out_data->num_params = 3; /* the input layer, the radius and the checkbox */
  return err;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)params;
  (void)output;
  (void)extra;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
      if (in_data->global_data != NULL) in_data->utils->host_dispose_handle(in_data->global_data);
      out_data->global_data = NULL;
      return PF_Err_NONE;
    default:
      /* Renders need the smart-render callbacks the host does not serve yet. */
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}
