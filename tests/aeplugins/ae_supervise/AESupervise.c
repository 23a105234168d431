/* A test effect whose parameters (every type that keeps a value) are
   supervised, except the last slider. It logs the commands it gets to the
   file $PENDREL_AE_SUPERVISE_LOG. In PF_Cmd_USER_CHANGED_PARAM, by the mode
   a test sets through AESuperviseSetMode:
   0: gives every supervised copy a new value and flags it changed;
   1: flags every copy changed without changing it (a round trip);
   2: changes nothing.
   PF_Cmd_COMPLETELY_GENERAL logs its extra pointer and fails. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

/* Parameter indices as the host numbers them. Index 0 is the input layer, so these run from 1 to
   11, and kCount, 12, is the total that EffectMain expects in num_params. */
enum {
  kLayer = 1,
  kSlider,
  kFixed,
  kAngle,
  kCheckbox,
  kColor,
  kPoint,
  kPopup,
  kFloat,
  kPoint3D,
  kPlain,
  kCount
};

/* Starts at 0, so without a call to AESuperviseSetMode every value is changed. Any mode other than
   1 or 2 also acts as 0. */
static int g_mode;

DllExport void AESuperviseSetMode(int mode) { g_mode = mode; }

/* Must come before the include, which refuses to build without it. */
#define PENDREL_TEST_LOG_ENV "PENDREL_AE_SUPERVISE_LOG"
#include "common/TestLog.h"

/* The caller zeroes def first. Add sets only the type, id and name, and ORs in the supervise flag
   for every parameter except Layer and Plain. It then appends with index -1 and ignores the
   result. Each id equals its parameter index. */
static void Add(PF_InData* in_data, PF_ParamDef* def, PF_ParamType type, A_long id, const char* name) {
  def->param_type = type;
  def->uu.id = id;
  strncpy(def->name, name, sizeof def->name - 1);
  if (id != kLayer && id != kPlain) def->flags |= PF_ParamFlag_SUPERVISE;
  in_data->inter.add_param(in_data->effect_ref, -1, def);
}

static void ParamsSetup(PF_InData* in_data) {
  PF_ParamDef def;
  memset(&def, 0, sizeof def);
  Add(in_data, &def, PF_Param_LAYER, kLayer, "Layer");
  memset(&def, 0, sizeof def);
  /* Valid and slider maxima are both 100; the minima stay zero from the memset. */
  def.u.sd.valid_max = def.u.sd.slider_max = 100;
  def.u.sd.dephault = 10;
  Add(in_data, &def, PF_Param_SLIDER, kSlider, "Slider");
  memset(&def, 0, sizeof def);
  /* Fixed values are 16.16, so the range is -100.0 to 100.0 and the default is 1.0. */
  def.u.fd.valid_min = -100 * 65536;
  def.u.fd.valid_max = def.u.fd.slider_max = 100 * 65536;
  def.u.fd.dephault = 65536;
  Add(in_data, &def, PF_Param_FIX_SLIDER, kFixed, "Fixed");
  memset(&def, 0, sizeof def);
  /* A default of 30 degrees in 16.16. */
  def.u.ad.dephault = 30 * 65536;
  Add(in_data, &def, PF_Param_ANGLE, kAngle, "Angle");
  memset(&def, 0, sizeof def);
  Add(in_data, &def, PF_Param_CHECKBOX, kCheckbox, "Checkbox");
  memset(&def, 0, sizeof def);
  /* Opaque red: green and blue stay zero from the memset. */
  def.u.cd.dephault.alpha = 255;
  def.u.cd.dephault.red = 255;
  Add(in_data, &def, PF_Param_COLOR, kColor, "Color");
  memset(&def, 0, sizeof def);
  /* The default point is (25, 75) in 16.16. */
  def.u.td.x_dephault = 25 * 65536;
  def.u.td.y_dephault = 75 * 65536;
  Add(in_data, &def, PF_Param_POINT, kPoint, "Point");
  memset(&def, 0, sizeof def);
  def.u.pd.num_choices = 3;
  def.u.pd.dephault = 1;
  def.u.pd.u.namesptr = "A|B|C";
  Add(in_data, &def, PF_Param_POPUP, kPopup, "Popup");
  memset(&def, 0, sizeof def);
  def.u.fs_d.valid_min = def.u.fs_d.slider_min = -10.0f;
  def.u.fs_d.valid_max = def.u.fs_d.slider_max = 10.0f;
  def.u.fs_d.dephault = 0.5;
  Add(in_data, &def, PF_Param_FLOAT_SLIDER, kFloat, "Float");
  memset(&def, 0, sizeof def);
  /* Only x_value and y_value are set, to 50.0 each; z and every default field stay zero. */
  def.u.point3d_d.x_value = 50.0;
  def.u.point3d_d.y_value = 50.0;
  Add(in_data, &def, PF_Param_POINT_3D, kPoint3D, "Point3D");
  memset(&def, 0, sizeof def);
  def.u.sd.valid_max = def.u.sd.slider_max = 100;
  def.u.sd.dephault = 5;
  Add(in_data, &def, PF_Param_SLIDER, kPlain, "Plain");
}

/* Walks indices kSlider through kPoint3D, leaving out Layer and Plain. Writing change_flags
   overwrites the id it shares a union with. In mode 1 the values go back unchanged, so the host
   sees a changed flag on equal data. */
static void ChangeValues(PF_ParamDef* params[]) {
  int i;
  for (i = kSlider; i < kPlain; ++i) {
    PF_ParamDef* p = params[i];
    if (g_mode == 2) continue;
    p->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    if (g_mode == 1) continue;
    switch (p->param_type) {
      case PF_Param_SLIDER: p->u.sd.value = 42; break;
      /* 5 * 65536 / 2 = 163840, which is 2.5 in 16.16. */
      case PF_Param_FIX_SLIDER: p->u.fd.value = 5 * 65536 / 2; break;
      case PF_Param_ANGLE: p->u.ad.value = 45 * 65536; break;
      case PF_Param_CHECKBOX: p->u.bd.value = 1; break;
      case PF_Param_COLOR:
        p->u.cd.value.red = 51;
        p->u.cd.value.green = 102;
        p->u.cd.value.blue = 153;
        break;
      case PF_Param_POINT:
        /* Point and Point3D are moved from their incoming values rather than set, so what goes
           back depends on what came in. */
        p->u.td.x_value += 10 * 65536;
        p->u.td.y_value += 20 * 65536;
        break;
      /* 3 picks "C", the last choice. */
      case PF_Param_POPUP: p->u.pd.value = 3; break;
      case PF_Param_FLOAT_SLIDER: p->u.fs_d.value = 0.25; break;
      case PF_Param_POINT_3D:
        p->u.point3d_d.x_value += 1.0;
        p->u.point3d_d.y_value += 2.0;
        p->u.point3d_d.z_value += 3.0;
        break;
      default: break;
    }
  }
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)out_data;
  (void)output;
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP:
      ParamsSetup(in_data);
      return PF_Err_NONE;
    case PF_Cmd_USER_CHANGED_PARAM: {
      /* A null extra logs index -1, and null params log -1 for both slider and checkbox. */
      const PF_UserChangedParamExtra* x = (const PF_UserChangedParamExtra*)extra;
      Log("changed index=%d time=%d step=%d scale=%u size=%dx%d params=%d slider=%d checkbox=%d",
          x != NULL ? (int)x->param_index : -1, (int)in_data->current_time, (int)in_data->time_step,
          (unsigned)in_data->time_scale, (int)in_data->width, (int)in_data->height, (int)in_data->num_params,
          params != NULL ? (int)params[kSlider]->u.sd.value : -1,
          params != NULL ? (int)params[kCheckbox]->u.bd.value : -1);
      /* Values change only when the host passed all twelve parameters, because ChangeValues reads
         params up to kPoint3D. */
      if (params != NULL && in_data->num_params == kCount) ChangeValues(params);
      return PF_Err_NONE;
    }
    case PF_Cmd_UPDATE_PARAMS_UI:
      Log("update time=%d params=%d slider=%d", (int)in_data->current_time, (int)in_data->num_params,
          params != NULL ? (int)params[kSlider]->u.sd.value : -1);
      return PF_Err_NONE;
    case PF_Cmd_COMPLETELY_GENERAL:
      Log("generic extra=%p time=%d scale=%u", extra, (int)in_data->current_time, (unsigned)in_data->time_scale);
      /* The error is returned after the log line is written. */
      return PF_Err_OUT_OF_MEMORY;
    default:
      return PF_Err_NONE;
  }
}
