/* A test effect with one supervised layer parameter (index 1, key "1")
   beside its input layer (index 0). In every command after the parameter
   set-up it checks out both layers with their pixels through
   in_data->inter and logs one line per layer to $PENDREL_AE_LAYERPARAM_LOG:

     NAME index=I err=E pos=P bits=B size=WxH data=null|marker|world
          same=S kept=K pixel=AARRGGBB

   pos and bits are the record's reserved words; same says whether a second
   checkout got the first one's pixels; kept whether, after one of the two
   was checked in, a third checkout still got them; pixel is the first
   pixel of an 8-bit world (0 otherwise). Every checkout is checked in
   again. In PF_Cmd_USER_CHANGED_PARAM it also logs the layer copy it was
   handed ("copy ..."). Its smart render copies the input to the output. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "common/PassThroughRender.h"

#define PENDREL_TEST_LOG_ENV "PENDREL_AE_LAYERPARAM_LOG"
#include "common/TestLog.h"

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

static const char* DataKind(const PF_LayerDef* ld) {
  if (ld->data == NULL) return "null";
  if ((A_intptr_t)ld->data == 1) return "marker";
  return "world";
}

static unsigned FirstPixel(const PF_LayerDef* ld) {
  const PF_Pixel* p;
  if (ld->data == NULL || (A_intptr_t)ld->data == 1 || (A_intptr_t)ld->reserved0 != 8 || ld->width <= 0 ||
      ld->height <= 0)
    return 0;
  p = (const PF_Pixel*)ld->data;
  return ((unsigned)p->alpha << 24) | ((unsigned)p->red << 16) | ((unsigned)p->green << 8) | (unsigned)p->blue;
}

static void LogLayer(const char* what, int index, PF_Err err, const PF_LayerDef* ld, int same, int kept) {
  Log("%s index=%d err=%d pos=%d bits=%d size=%dx%d data=%s same=%d kept=%d pixel=%08x", what, index, (int)err,
      (int)(A_intptr_t)ld->reserved1, (int)(A_intptr_t)ld->reserved0, (int)ld->width, (int)ld->height,
      DataKind(ld), same, kept, FirstPixel(ld));
}

static PF_Err Checkout(PF_InData* in, int index, PF_ParamDef* def) {
  memset(def, 0, sizeof *def);
  return in->inter.checkout_param(in->effect_ref, index, in->current_time, in->time_step, in->time_scale, def);
}

static void ProbeLayer(PF_InData* in, PF_Cmd cmd, int index) {
  PF_ParamDef first, second, third;
  PF_Err err;
  int same, kept;
  if (in->inter.checkout_param == NULL || in->inter.checkin_param == NULL) {
    Log("%s index=%d no checkout", CommandName(cmd), index);
    return;
  }
  err = Checkout(in, index, &first);
  if (err != PF_Err_NONE) {
    LogLayer(CommandName(cmd), index, err, &first.u.ld, 0, 0);
    return;
  }
  Checkout(in, index, &second);
  same = first.u.ld.data == second.u.ld.data;
  in->inter.checkin_param(in->effect_ref, &first);
  Checkout(in, index, &third);
  kept = third.u.ld.data == second.u.ld.data;
  LogLayer(CommandName(cmd), index, err, &first.u.ld, same, kept);
  in->inter.checkin_param(in->effect_ref, &second);
  in->inter.checkin_param(in->effect_ref, &third);
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP: {
      PF_ParamDef def;
      memset(&def, 0, sizeof def);
      def.param_type = PF_Param_LAYER;
      def.uu.id = 1;
      def.flags = PF_ParamFlag_SUPERVISE;
      strncpy(def.name, "Other", sizeof def.name - 1);
      out->num_params = 2;
      return in->inter.add_param(in->effect_ref, -1, &def);
    }
    case PF_Cmd_GLOBAL_SETDOWN:
      return PF_Err_NONE;
    default:
      break;
  }
  ProbeLayer(in, cmd, 0);
  ProbeLayer(in, cmd, 1);
  if (cmd == PF_Cmd_USER_CHANGED_PARAM && params != NULL && in->num_params >= 2)
    LogLayer("copy", 1, PF_Err_NONE, &params[1]->u.ld, 1, 1);
  if (cmd == PF_Cmd_SMART_PRE_RENDER) return PreRender(in, (PF_PreRenderExtra*)extra);
  if (cmd == PF_Cmd_SMART_RENDER) return SmartRender(in, (PF_SmartRenderExtra*)extra);
  return PF_Err_NONE;
}
