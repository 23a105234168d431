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
   its segment count ("NAME kept-path err=E segments=N").

   A generic call whose extra data is a text runs that text as a request of
   the Layer, Stream, Utility, PF Interface and Project suites instead (see
   RunRequest), logging one line
   or more per request. Layers are named by their ID (1-based position). */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "ae_aegp_probe/AEGPProbe.h"
#include "common/PassThroughRender.h"

size_t BoundedLength(const char* s, size_t n) {
  size_t i = 0;
  while (i < n && s[i] != 0) ++i;
  return i;
}

static PF_PathOutlinePtr g_keptPath;
static int g_liveValues;

/* Arbitrary values made and not yet disposed of. */
DllExport int AEGPProbeLiveValues(void) { return g_liveValues; }

PF_ArbitraryH NewValue(float amount) {
  PF_ArbitraryH h = (PF_ArbitraryH)malloc(sizeof(void*));
  ProbeValue* v = (ProbeValue*)malloc(sizeof(ProbeValue));
  if (h == NULL || v == NULL) {
    free(h);
    free(v);
    return NULL;
  }
  v->mark = kProbeMark;
  v->amount = amount;
  *h = v;
  ++g_liveValues;
  return h;
}

const ProbeValue* ValueOf(PF_ArbitraryH h) {
  if (h == NULL || *h == NULL || ((const ProbeValue*)*h)->mark != kProbeMark) return NULL;
  return (const ProbeValue*)*h;
}

void FreeValue(PF_ArbitraryH h) {
  if (ValueOf(h) == NULL) return;
  ((ProbeValue*)*h)->mark = 0;
  free(*h);
  free(h);
  --g_liveValues;
}

static PF_Err Arbitrary(PF_ArbParamsExtra* x) {
  switch (x->which_function) {
    case PF_Arbitrary_NEW_FUNC:
      *x->u.new_func_params.arbPH = NewValue(0.5f);
      return PF_Err_NONE;
    case PF_Arbitrary_DISPOSE_FUNC:
      FreeValue(x->u.dispose_func_params.arbH);
      return PF_Err_NONE;
    case PF_Arbitrary_COPY_FUNC: {
      const ProbeValue* v = ValueOf(x->u.copy_func_params.src_arbH);
      *x->u.copy_func_params.dst_arbPH = v != NULL ? NewValue(v->amount) : NULL;
      return v != NULL ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    }
    case PF_Arbitrary_COMPARE_FUNC: {
      const ProbeValue* a = ValueOf(x->u.compare_func_params.a_arbH);
      const ProbeValue* b = ValueOf(x->u.compare_func_params.b_arbH);
      *x->u.compare_func_params.compareP =
          a != NULL && b != NULL && a->amount == b->amount ? PF_ArbCompare_EQUAL : PF_ArbCompare_NOT_EQUAL;
      return PF_Err_NONE;
    }
    case PF_Arbitrary_FLAT_SIZE_FUNC:
      *x->u.flat_size_func_params.flat_data_sizePLu = (A_u_long)sizeof(float);
      return PF_Err_NONE;
    case PF_Arbitrary_FLATTEN_FUNC: {
      const ProbeValue* v = ValueOf(x->u.flatten_func_params.arbH);
      if (v == NULL || x->u.flatten_func_params.buf_sizeLu < sizeof(float)) return PF_Err_BAD_CALLBACK_PARAM;
      memcpy(x->u.flatten_func_params.flat_dataPV, &v->amount, sizeof(float));
      return PF_Err_NONE;
    }
    case PF_Arbitrary_UNFLATTEN_FUNC: {
      float amount;
      if (x->u.unflatten_func_params.buf_sizeLu != sizeof amount) return PF_Err_BAD_CALLBACK_PARAM;
      memcpy(&amount, x->u.unflatten_func_params.flat_dataPV, sizeof amount);
      *x->u.unflatten_func_params.arbPH = NewValue(amount);
      return PF_Err_NONE;
    }
    default:
      return PF_Err_UNRECOGNIZED_PARAM_TYPE;
  }
}
AEGP_StreamRefH g_keptStream;
AEGP_MaskRefH g_keptMask;

/* A mask handle a test hands over, as the Layer Mask suite would give one. */
DllExport void AEGPProbeKeepMask(void* mask) { g_keptMask = (AEGP_MaskRefH)mask; }

DllExport void AEGPProbeKeepPath(void* path) { g_keptPath = (PF_PathOutlinePtr)path; }

void Log(const char* format, ...) {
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

static void AddParam(PF_InData* in, PF_ParamType type, A_long id, const char* name, PF_ParamDef* def) {
  def->param_type = type;
  def->uu.id = id;
  strncpy(def->name, name, sizeof def->name - 1);
  in->inter.add_param(in->effect_ref, -1, def);
}

/* Parameters 1 to 6: a checkbox (off), an angle (45), a colour (opaque
   red), a float slider (2.5), arbitrary data (0.5) and a layer (none). */
static void AddParams(PF_InData* in) {
  PF_ParamDef def;
  memset(&def, 0, sizeof def);
  AddParam(in, PF_Param_CHECKBOX, 1, "Check", &def);
  memset(&def, 0, sizeof def);
  def.u.ad.dephault = 45 * 65536;
  AddParam(in, PF_Param_ANGLE, 2, "Angle", &def);
  memset(&def, 0, sizeof def);
  def.u.cd.dephault.alpha = 255;
  def.u.cd.dephault.red = 255;
  AddParam(in, PF_Param_COLOR, 3, "Colour", &def);
  memset(&def, 0, sizeof def);
  def.u.fs_d.valid_min = def.u.fs_d.slider_min = -100;
  def.u.fs_d.valid_max = def.u.fs_d.slider_max = 100;
  def.u.fs_d.dephault = 2.5f;
  def.u.fs_d.precision = 2;
  AddParam(in, PF_Param_FLOAT_SLIDER, 4, "Amount", &def);
  memset(&def, 0, sizeof def);
  def.u.arb_d.id = 5;
  def.u.arb_d.dephault = NewValue(0.5f);
  AddParam(in, PF_Param_ARBITRARY_DATA, 5, "Curve", &def);
  memset(&def, 0, sizeof def);
  AddParam(in, PF_Param_LAYER, 6, "Source", &def);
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
      AddParams(in);
      out->num_params = 7;
      return PF_Err_NONE;
    case PF_Cmd_ARBITRARY_CALLBACK:
      return Arbitrary((PF_ArbParamsExtra*)extra);
    case PF_Cmd_GLOBAL_SETDOWN:
      return PF_Err_NONE;
    default:
      break;
  }
  if (cmd == PF_Cmd_COMPLETELY_GENERAL && extra != NULL) {
    RunRequests(in, (const char*)extra);
    return PF_Err_NONE;
  }
  ProbeInterface(in, CommandName(cmd));
  ProbeKeptPath(in, CommandName(cmd));
  if (cmd == PF_Cmd_SMART_PRE_RENDER) return PreRender(in, (PF_PreRenderExtra*)extra);
  if (cmd == PF_Cmd_SMART_RENDER) return SmartRender(in, (PF_SmartRenderExtra*)extra);
  return PF_Err_NONE;
}
