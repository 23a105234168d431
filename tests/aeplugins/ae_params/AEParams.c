/* A test effect that declares parameters of every kind during its parameter
   set-up and serves its arbitrary-data parameter's callbacks.
   - Built plain (ae_params): every parameter kind, groups, a custom
     control, a popup and an arbitrary-data parameter that prints.
   - ARB_ONLY (ae_arb_print, ae_arb_flat): one arbitrary-data parameter.
   - FLAT_ONLY (ae_arb_flat): its values only flatten, never print.
   Arbitrary values are handles this plug-in allocates itself: a block of
   four floats behind a pointer. Tests reach it through its exported
   functions: the add_param answers, the number of values alive, a hook run
   on every command, and a print size to answer instead of the real one. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

/* Keeps each arbitrary-data value as a malloc'd one-pointer cell pointing at a malloc'd ArbValue
   stamped with kMagic, so the callbacks can turn away handles whose block carries no stamp, and
   g_live counts values made minus values freed. EffectMain sends the parameter set-up to
   ParamsSetup, which clears the recorded answers and adds either one arbitrary parameter or the
   full list through Add, recording each add_param answer. Arbitrary-data callbacks go to
   Arbitrary, which dispatches on which_function and builds every new value with NewValue. The test
   hook runs after every other command, and g_printSize overrides the flat and print sizes the
   callbacks answer. */
typedef struct ArbValue {
  /* Value accepts a block only while this equals kMagic; FreeValue zeroes it before freeing the
     block. */
  A_long magic;
  /* The only payload: flatten, unflatten, print, scan, compare and interpolation all work on these
     four floats. */
  float v[4];
} ArbValue;

/* kMaxResults caps g_results; answers after the 64th are neither stored nor counted. */
enum { kMagic = 0x41524256, kMaxResults = 64 };

/* Called with the context given to AEParamsSetHook, the command, the host's in_data and the
   command's extra pointer. */
typedef void (*ParamsHook)(void* context, PF_Cmd cmd, PF_InData* in_data, void* extra);

static ParamsHook g_hook;
static void* g_hookContext;
static int g_results[kMaxResults];
static int g_resultCount;
static int g_live;
/* -1 means answer the real size; any value from 0 up is answered for the flat size and, unless
   FLAT_ONLY, the print size. */
static long long g_printSize = -1;
/* Only its address is handed to the host as the arbitrary parameter's refcon; its value is never
   read here. */
static int g_refcon;

DllExport void AEParamsSetHook(ParamsHook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
}
/* The add_param answers of the set-up, in order; their number. */
DllExport int AEParamsResults(int* out, int max) {
  int i;
  /* Copies at most max answers but returns the full count, so a caller sees a cut-off list: 20
     answers with max 8 copies 8 and returns 20. */
  for (i = 0; i < g_resultCount && i < max; ++i) out[i] = g_results[i];
  return g_resultCount;
}
/* Arbitrary values made and not yet disposed of. */
DllExport int AEParamsLiveValues(void) { return g_live; }
/* Answer this print (or flat) size instead of the real one; -1: the real one. */
DllExport void AEParamsSetPrintSize(long long size) { g_printSize = size; }

/* If either allocation fails both are freed (free of NULL does nothing), NULL is returned and
   g_live is left unchanged. */
static PF_ArbitraryH NewValue(const float v[4]) {
  PF_ArbitraryH h = (PF_ArbitraryH)malloc(sizeof(void*));
  ArbValue* value = (ArbValue*)malloc(sizeof(ArbValue));
  if (h == NULL || value == NULL) {
    free(h);
    free(value);
    return NULL;
  }
  value->magic = kMagic;
  memcpy(value->v, v, sizeof value->v);
  *h = value;
  ++g_live;
  return h;
}

/* NULL for a null handle, a null cell, or a block whose magic is not kMagic. */
static const ArbValue* Value(PF_ArbitraryH h) {
  if (h == NULL || *h == NULL) return NULL;
  return ((const ArbValue*)*h)->magic == kMagic ? (const ArbValue*)*h : NULL;
}

/* Clears the stamp, frees the block and then the cell, and lowers the live count by one. */
static void FreeValue(PF_ArbitraryH h) {
  if (h == NULL) return;
  ((ArbValue*)*h)->magic = 0;
  free(*h);
  free(h);
  --g_live;
}

static PF_Err Arbitrary(PF_ArbParamsExtra* x) {
  static const float kDefault[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  switch (x->which_function) {
    /* A failed allocation stores NULL here while still answering PF_Err_NONE. */
    case PF_Arbitrary_NEW_FUNC:
      *x->u.new_func_params.arbPH = NewValue(kDefault);
      return PF_Err_NONE;
    case PF_Arbitrary_DISPOSE_FUNC:
      FreeValue(x->u.dispose_func_params.arbH);
      return PF_Err_NONE;
    /* The copy is a fresh value, never the source's block; an unrecognised source stores NULL and
       answers PF_Err_BAD_CALLBACK_PARAM. */
    case PF_Arbitrary_COPY_FUNC: {
      const ArbValue* src = Value(x->u.copy_func_params.src_arbH);
      *x->u.copy_func_params.dst_arbPH = src != NULL ? NewValue(src->v) : NULL;
      return src != NULL ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    }
    case PF_Arbitrary_INTERP_FUNC: {
      const ArbValue* a = Value(x->u.interp_func_params.left_arbH);
      const ArbValue* b = Value(x->u.interp_func_params.right_arbH);
      float v[4];
      int i;
      if (a == NULL || b == NULL) return PF_Err_BAD_CALLBACK_PARAM;
      /* Linear blend per component: left 1, right 3 and tF 0.25 give 1 + (3 - 1) * 0.25 = 1.5. */
      for (i = 0; i < 4; ++i) v[i] = (float)(a->v[i] + (b->v[i] - a->v[i]) * x->u.interp_func_params.tF);
      *x->u.interp_func_params.interpPH = NewValue(v);
      return PF_Err_NONE;
    }
    /* Equal only when both values are recognised and their floats match byte for byte, so 0.0 and
       -0.0 compare as not equal. */
    case PF_Arbitrary_COMPARE_FUNC: {
      const ArbValue* a = Value(x->u.compare_func_params.a_arbH);
      const ArbValue* b = Value(x->u.compare_func_params.b_arbH);
      *x->u.compare_func_params.compareP =
          a != NULL && b != NULL && memcmp(a->v, b->v, sizeof a->v) == 0 ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
      return PF_Err_NONE;
    }
    /* The real flat size is four floats; an override can make it differ from what FLATTEN and
       UNFLATTEN accept. */
    case PF_Arbitrary_FLAT_SIZE_FUNC:
      *x->u.flat_size_func_params.flat_data_sizePLu =
          g_printSize >= 0 ? (A_u_long)g_printSize : (A_u_long)sizeof(float[4]);
      return PF_Err_NONE;
    case PF_Arbitrary_FLATTEN_FUNC: {
      const ArbValue* a = Value(x->u.flatten_func_params.arbH);
      /* The buffer must hold at least the four floats; only those bytes are written. */
      if (a == NULL || x->u.flatten_func_params.buf_sizeLu < sizeof a->v) return PF_Err_BAD_CALLBACK_PARAM;
      memcpy(x->u.flatten_func_params.flat_dataPV, a->v, sizeof a->v);
      return PF_Err_NONE;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC: {
      float v[4];
      /* Unflatten accepts exactly the four-float size and nothing larger or smaller. */
      if (x->u.unflatten_func_params.buf_sizeLu != sizeof v) return PF_Err_BAD_CALLBACK_PARAM;
      memcpy(v, x->u.unflatten_func_params.flat_dataPV, sizeof v);
      *x->u.unflatten_func_params.arbPH = NewValue(v);
      return PF_Err_NONE;
    }
#ifdef FLAT_ONLY
    /* Built to flatten only: the print size is 0 and printing or scanning is refused. */
    case PF_Arbitrary_PRINT_SIZE_FUNC:
      *x->u.print_size_func_params.print_sizePLu = 0;
      return PF_Err_NONE;
    case PF_Arbitrary_PRINT_FUNC:
    case PF_Arbitrary_SCAN_FUNC:
      return PF_Err_UNRECOGNIZED_PARAM_TYPE;
#else
    /* snprintf with a NULL buffer measures the text, plus one for the terminator: {1, 2, 3, 4}
       prints "1 2 3 4", 7 characters, answering 8. */
    case PF_Arbitrary_PRINT_SIZE_FUNC: {
      const ArbValue* a = Value(x->u.print_size_func_params.arbH);
      if (a == NULL) return PF_Err_BAD_CALLBACK_PARAM;
      *x->u.print_size_func_params.print_sizePLu =
          g_printSize >= 0 ? (A_u_long)g_printSize
                           : (A_u_long)snprintf(NULL, 0, "%g %g %g %g", a->v[0], a->v[1], a->v[2], a->v[3]) + 1;
      return PF_Err_NONE;
    }
    case PF_Arbitrary_PRINT_FUNC: {
      const ArbValue* a = Value(x->u.print_func_params.arbH);
      if (a == NULL) return PF_Err_BAD_CALLBACK_PARAM;
      /* snprintf stops at print_sizeLu and still ends the text, so a too-small size override
         yields a shortened string. */
      snprintf(x->u.print_func_params.print_bufferPC, x->u.print_func_params.print_sizeLu, "%g %g %g %g", a->v[0],
               a->v[1], a->v[2], a->v[3]);
      return PF_Err_NONE;
    }
    case PF_Arbitrary_SCAN_FUNC: {
      float v[4];
      /* All four floats must parse; otherwise no value is made and the keyframe-text error is
         answered. */
      if (sscanf(x->u.scan_func_params.bufPC, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) != 4)
        return PF_Err_CANNOT_PARSE_KEYFRAME_TEXT;
      *x->u.scan_func_params.arbPH = NewValue(v);
      return PF_Err_NONE;
    }
#endif
    default:
      return PF_Err_BAD_CALLBACK_PARAM;
  }
}

/* Records every answer in call order, failures included, for AEParamsResults. */
static void Add(PF_InData* in_data, PF_ParamIndex index, PF_ParamDef* def) {
  const PF_Err err = in_data->inter.add_param(in_data->effect_ref, index, def);
  if (g_resultCount < kMaxResults) g_results[g_resultCount++] = (int)err;
}

/* The memset leaves every unused field zero, and because strncpy copies at most size - 1 bytes,
   the name's last byte stays zero. */
static void Clear(PF_ParamDef* def, PF_ParamType type, A_long id, const char* name) {
  memset(def, 0, sizeof *def);
  def->param_type = type;
  def->uu.id = id;
  strncpy(def->name, name, sizeof def->name - 1);
}

static void AddArbitrary(PF_InData* in_data, A_long id) {
  static const float kDefault[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  PF_ParamDef def;
  Clear(&def, PF_Param_ARBITRARY_DATA, id, "Curve");
  /* The parameter id is narrowed to A_short for the arbitrary block's own id field. */
  def.u.arb_d.id = (A_short)id;
  def.u.arb_d.pad = 7;
  def.u.arb_d.refconPV = &g_refcon;
  /* The host takes the default over. */
  def.u.arb_d.dephault = NewValue(kDefault);
  Add(in_data, -1, &def);
}

#ifndef ARB_ONLY
static void AddEveryKind(PF_InData* in_data) {
  PF_ParamDef def;

  Clear(&def, PF_Param_LAYER, 0, "Source");
  Add(in_data, -1, &def); /* index 1, id 0: key "1" */

  Clear(&def, PF_Param_SLIDER, 0, "Count");
  def.ui_flags = PF_PUI_INVISIBLE;
  def.u.sd.valid_min = 0;
  def.u.sd.valid_max = 100;
  def.u.sd.slider_min = 0;
  def.u.sd.slider_max = 50;
  def.u.sd.dephault = 10;
  strncpy(def.u.sd.value_desc, "items", sizeof def.u.sd.value_desc - 1);
  Add(in_data, 2, &def); /* the next free index, given: key "2" */

  Clear(&def, PF_Param_FIX_SLIDER, 5, "Amount");
  def.u.fd.valid_min = -10 * 65536;
  def.u.fd.valid_max = 10 * 65536;
  def.u.fd.slider_min = 0;
  def.u.fd.slider_max = 2 * 65536;
  def.u.fd.dephault = 98304; /* 1.5 */
  def.u.fd.precision = 2;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_ANGLE, 5, "Turn"); /* a used id: key "6" */
  def.u.ad.dephault = -(90 * 65536 + 16384); /* -90.25 */
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_CHECKBOX, 5, "Enabled"); /* key "7" */
  def.flags = PF_ParamFlag_CANNOT_TIME_VARY;
  def.u.bd.dephault = 1;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_COLOR, 10, "Tint");
  def.u.cd.dephault.alpha = 255;
  def.u.cd.dephault.red = 255;
  def.u.cd.dephault.green = 51;
  def.u.cd.dephault.blue = 0;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_POINT, 11, "Centre");
  def.u.td.x_dephault = 50 * 65536;
  def.u.td.y_dephault = 50 * 65536;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_POINT, 12, "Corner");
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_GROUP_START, 13, "Advanced");
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_POPUP, 14, "Mode");
  def.u.pd.num_choices = 3;
  def.u.pd.dephault = 2;
  def.u.pd.u.namesptr = "One|Two|Three";
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_FLOAT_SLIDER, 15, "Gain");
  def.u.fs_d.valid_min = -INFINITY;
  def.u.fs_d.valid_max = 4.0f;
  def.u.fs_d.slider_min = -INFINITY;
  def.u.fs_d.slider_max = 10.0f;
  def.u.fs_d.dephault = 0.5f;
  def.u.fs_d.precision = 3;
  strncpy(def.u.fs_d.value_desc, "dB", sizeof def.u.fs_d.value_desc - 1);
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_GROUP_START, 16, "Inner");
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_POINT_3D, 17, "Light");
  def.u.point3d_d.x_value = 50.0;
  def.u.point3d_d.y_value = 0.0;
  def.u.point3d_d.z_value = 100.0;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_GROUP_END, 18, "");
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_NO_DATA, 19, "Spacer"); /* no control: nothing */
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_NO_DATA, 20, "Meter");
  def.ui_flags = PF_PUI_CONTROL;
  def.ui_width = 500;
  def.ui_height = 40;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_GROUP_END, 21, "");
  Add(in_data, -1, &def);
  Clear(&def, PF_Param_GROUP_END, 22, ""); /* at the root: stays there */
  Add(in_data, -1, &def);

  AddArbitrary(in_data, 23);

  Clear(&def, PF_Param_BUTTON, 24, "Reset");
  def.u.button_d.u.namesptr = "Reset all";
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_PATH, 25, "Mask");
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_SLIDER, 26, "Size");
  def.ui_flags = PF_PUI_CONTROL | PF_PUI_DISABLED;
  def.ui_width = 120;
  def.ui_height = 20;
  def.u.sd.valid_max = 10;
  def.u.sd.slider_max = 10;
  def.u.sd.dephault = 3;
  Add(in_data, -1, &def);

  Clear(&def, PF_Param_CUSTOM, 27, "Other");
  Add(in_data, -1, &def);

  /* Indices the host must refuse, storing nothing. */
  Clear(&def, PF_Param_SLIDER, 28, "Far");
  /* Each refused add is still recorded, so a test can read the answers the host gave for these
     indices and the NULL definition. */
  Add(in_data, 1000000000, &def);
  Add(in_data, -5, &def);
  Add(in_data, 3, &def);
  Add(in_data, -1, NULL);
}
#endif

static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  /* Reset so a repeated set-up records a fresh list instead of appending to the last one. */
  g_resultCount = 0;
#ifdef ARB_ONLY
  AddArbitrary(in_data, 1);
#else
  AddEveryKind(in_data);
#endif
  /* The count comes from in_data->num_params as the host reports it, not from counting the adds
     here. */
  out_data->num_params = in_data->num_params;
  return PF_Err_NONE;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  PF_Err err = PF_Err_NONE;
  (void)params;
  (void)output;
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP:
      err = ParamsSetup(in_data, out_data);
      break;
    case PF_Cmd_ARBITRARY_CALLBACK:
      /* A missing extra block is answered with PF_Err_BAD_CALLBACK_PARAM without calling
         Arbitrary. */
      err = extra != NULL ? Arbitrary((PF_ArbParamsExtra*)extra) : PF_Err_BAD_CALLBACK_PARAM;
      break;
    default:
      break;
  }
  /* Runs after the command has been handled, even when it failed, so the hook sees the set-up's
     results; arbitrary-data callbacks never reach it. */
  if (g_hook != NULL && cmd != PF_Cmd_ARBITRARY_CALLBACK) g_hook(g_hookContext, cmd, in_data, extra);
  return err;
}
