/* A test effect for instances and smart renders. It logs what it is sent
   to the file named by PENDREL_AE_RENDER_LOG. Its sequence data is an
   8-byte handle {tag, value}: tag 'LIVE' while set up, 'FLAT' once
   flattened (a new handle; the live one is disposed of). Its smart render
   copies the input into the output; its pre-render hands the render a
   block that its delete function frees. Its one parameter is a layer
   (index 1, key "1"), checked out in pre-render with id 9.
   Variants: SEQ_FLAT answers PF_Cmd_GET_FLATTENED_SEQUENCE_DATA with a
   flat copy; FAIL_RENDER fails its smart render; THROWS calls the test's
   hook (which may throw) during its smart render; SEQ_KEEP logs every
   command by name, reads its data in pre-render and render through the
   handle's master pointer as many effects do ("render seq tag=..."), and
   leaves out_data->sequence_data as the host set it when it disposes of
   its data at set-down. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#define TAG_LIVE 0x4c495645 /* 'LIVE' */
#define TAG_FLAT 0x464c4154 /* 'FLAT' */

typedef struct Sequence {
  A_long tag;
  A_long value;
} Sequence;

typedef void (*RenderHook)(void* context, PF_Cmd cmd);
static RenderHook g_hook;
static void* g_hookContext;

DllExport void AERenderSetHook(RenderHook hook, void* context) {
  g_hook = hook;
  g_hookContext = context;
}

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void Log(const char* format, ...) {
  const char* path = getenv("PENDREL_AE_RENDER_LOG");
  FILE* f;
  va_list args;
  if (path == NULL) return;
  f = fopen(path, "a");
  if (f == NULL) return;
  va_start(args, format);
  vfprintf(f, format, args);
  va_end(args);
  fputc('\n', f);
  fclose(f);
}

static PF_Handle NewSequence(PF_InData* in, A_long tag, A_long value) {
  PF_Handle h = in->utils->host_new_handle(sizeof(Sequence));
  Sequence* s;
  if (h == NULL) return NULL;
  s = (Sequence*)in->utils->host_lock_handle(h);
  s->tag = tag;
  s->value = value;
  in->utils->host_unlock_handle(h);
  return h;
}

/* The handle's {tag, value}; tag 0 when it holds no sequence. */
static Sequence Read(PF_InData* in, PF_Handle h) {
  Sequence out = {0, 0};
  if (h != NULL && in->utils->host_get_handle_size(h) >= sizeof(Sequence)) {
    out = *(const Sequence*)in->utils->host_lock_handle(h);
    in->utils->host_unlock_handle(h);
  }
  return out;
}

static void LogSequence(const char* what, PF_InData* in, PF_Handle h) {
  const Sequence s = Read(in, h);
  Log("%s tag=%s value=%d", what, s.tag == TAG_LIVE ? "LIVE" : s.tag == TAG_FLAT ? "FLAT" : "none", (int)s.value);
}

static void DeletePreRender(void* data) {
  Log("delete pre-render %d", *(int*)data);
  free(data);
}

static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  PF_Err input, other;
  int* data;
  Log("prerender time=%d step=%d local=%d scale=%u total=%d ds=%d/%u,%d/%u size=%dx%d bitdepth=%d quality=%d",
      (int)in->current_time, (int)in->time_step, (int)in->local_time_step, (unsigned)in->time_scale,
      (int)in->total_time, (int)in->downsample_x.num, (unsigned)in->downsample_x.den, (int)in->downsample_y.num,
      (unsigned)in->downsample_y.den, (int)in->width, (int)in->height, (int)extra->input->bitdepth,
      (int)in->quality);
  LogSequence("prerender seq", in, in->sequence_data);
  memset(&result, 0, sizeof result);
  input = extra->cb->checkout_layer(in->effect_ref, 0, 7, &extra->input->output_request, in->current_time,
                                    in->time_step, in->time_scale, &result);
  Log("checkout_layer input=%d rect=%d,%d,%d,%d ref=%dx%d", (int)input, (int)result.result_rect.left,
      (int)result.result_rect.top, (int)result.result_rect.right, (int)result.result_rect.bottom,
      (int)result.ref_width, (int)result.ref_height);
  other = extra->cb->checkout_layer(in->effect_ref, 5, 8, &extra->input->output_request, in->current_time,
                                    in->time_step, in->time_scale, &result);
  Log("checkout_layer other=%d", (int)other);
  memset(&result, 0, sizeof result);
  other = extra->cb->checkout_layer(in->effect_ref, 1, 9, &extra->input->output_request, in->current_time,
                                    in->time_step, in->time_scale, &result);
  Log("checkout_layer layer=%d", (int)other);
  data = (int*)malloc(sizeof *data);
  if (data == NULL) return PF_Err_OUT_OF_MEMORY;
  *data = 4242;
  extra->output->pre_render_data = data;
  extra->output->delete_pre_render_data_func = DeletePreRender;
  return PF_Err_NONE;
}

#ifdef SEQ_KEEP
/* The published habit: the handle read as a pointer to its block, with no
   call to the host. A dead handle is a read of freed memory here. */
static void LogSequenceDirect(const char* what, PF_InData* in) {
  const Sequence* s = in->sequence_data != NULL ? *(const Sequence**)in->sequence_data : NULL;
  Log("%s seq tag=%s value=%d", what, s == NULL ? "null" : s->tag == TAG_LIVE ? "LIVE" : "other",
      s == NULL ? 0 : (int)s->value);
}

static const char* CommandName(PF_Cmd cmd) {
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP: return "PARAMS_SETUP";
    case PF_Cmd_GLOBAL_SETUP: return "GLOBAL_SETUP";
    case PF_Cmd_GLOBAL_SETDOWN: return "GLOBAL_SETDOWN";
    case PF_Cmd_SEQUENCE_SETUP: return "SEQUENCE_SETUP";
    case PF_Cmd_SEQUENCE_RESETUP: return "SEQUENCE_RESETUP";
    case PF_Cmd_SEQUENCE_FLATTEN: return "SEQUENCE_FLATTEN";
    case PF_Cmd_SEQUENCE_SETDOWN: return "SEQUENCE_SETDOWN";
    case PF_Cmd_SMART_PRE_RENDER: return "SMART_PRE_RENDER";
    case PF_Cmd_SMART_RENDER: return "SMART_RENDER";
    case PF_Cmd_RENDER: return "RENDER";
    default: return NULL;
  }
}
#endif

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  PF_EffectWorld* unknown = NULL;
  PF_Err err;
  A_long y;
  const PF_Err unknownErr = extra->cb->checkout_layer_pixels(in->effect_ref, 99, &unknown);
#ifdef SEQ_KEEP
  LogSequenceDirect("render", in);
#endif
  Log("render pre=%d unknown=%d", extra->input->pre_render_data ? *(int*)extra->input->pre_render_data : -1,
      (int)unknownErr);
#ifdef THROWS
  if (g_hook != NULL) g_hook(g_hookContext, PF_Cmd_SMART_RENDER);
#endif
  err = extra->cb->checkout_layer_pixels(in->effect_ref, 7, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  if (err != PF_Err_NONE || input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  Log("output %dx%d rowbytes=%d deep=%d input %dx%d", (int)output->width, (int)output->height,
      (int)output->rowbytes, (int)((output->world_flags & PF_WorldFlag_DEEP) != 0), (int)input->width,
      (int)input->height);
  {
    PF_EffectWorld* layer = NULL;
    const PF_Err layerErr = extra->cb->checkout_layer_pixels(in->effect_ref, 9, &layer);
    if (layer == NULL)
      Log("layer pixels=%d world=none", (int)layerErr);
    else
      Log("layer pixels=%d world=%dx%d", (int)layerErr, (int)layer->width, (int)layer->height);
  }
#ifdef FAIL_RENDER
  return PF_Err_INTERNAL_STRUCT_DAMAGED;
#endif
  for (y = 0; y < input->height && y < output->height; ++y) {
    const A_long bytes = input->rowbytes < output->rowbytes ? input->rowbytes : output->rowbytes;
    memcpy((char*)output->data + (size_t)y * (size_t)output->rowbytes,
           (const char*)input->data + (size_t)y * (size_t)input->rowbytes, (size_t)bytes);
  }
  return PF_Err_NONE;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in, PF_OutData* out, PF_ParamDef* params[], PF_LayerDef* output,
                            void* extra) {
  Sequence s;
  (void)params;
  (void)output;
#ifdef SEQ_KEEP
  {
    const char* name = CommandName(cmd);
    if (name != NULL) Log("cmd %s", name);
  }
#endif
  switch (cmd) {
    case PF_Cmd_PARAMS_SETUP: {
      PF_ParamDef def;
      memset(&def, 0, sizeof def);
      def.param_type = PF_Param_LAYER;
      strncpy(def.name, "Layer", sizeof def.name - 1);
      out->num_params = 2;
      return in->inter.add_param(in->effect_ref, -1, &def);
    }
    case PF_Cmd_SEQUENCE_SETUP:
      Log("setup");
      out->sequence_data = NewSequence(in, TAG_LIVE, 1);
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_FLATTEN:
      LogSequence("flatten", in, in->sequence_data);
      s = Read(in, in->sequence_data);
      out->sequence_data = NewSequence(in, TAG_FLAT, s.value);
      if (in->sequence_data != NULL) in->utils->host_dispose_handle(in->sequence_data);
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_RESETUP:
      LogSequence("resetup", in, in->sequence_data);
      s = Read(in, in->sequence_data);
      out->sequence_data = NewSequence(in, TAG_LIVE, s.tag == TAG_FLAT ? s.value : 0);
      if (in->sequence_data != NULL) in->utils->host_dispose_handle(in->sequence_data);
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_SETDOWN:
      LogSequence("setdown", in, in->sequence_data);
#ifdef SEQ_KEEP
      Log("setdown handle=%s", in->sequence_data != NULL ? "set" : "null");
#endif
      if (in->sequence_data != NULL) in->utils->host_dispose_handle(in->sequence_data);
#ifndef SEQ_KEEP
      out->sequence_data = NULL;
#endif
      return PF_Err_NONE;
    case PF_Cmd_GET_FLATTENED_SEQUENCE_DATA:
#ifdef SEQ_FLAT
      LogSequence("get flattened", in, in->sequence_data);
      s = Read(in, in->sequence_data);
      out->sequence_data = NewSequence(in, TAG_FLAT, s.value);
#endif
      return PF_Err_NONE;
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in, (PF_SmartRenderExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
