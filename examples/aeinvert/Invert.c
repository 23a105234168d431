/* AE Invert: an example After Effects-style effect that renders. It inverts
   the colour of its input by the amount of its slider (0 leaves the picture,
   100 inverts it fully), through smart pre-render and smart render, in 8,
   16 and 32-bit worlds. Its sequence data (a handle of the host's) counts
   the frames an instance rendered. Its Halve checkbox is supervised: when
   the user turns it on the effect halves its amount, when off doubles it
   again (at most 100). Its About text names it; its Options button ("Reset
   Count...") starts the count of rendered frames again. Its overlay, drawn
   with Drawbot in the composition window, frames the layer and marks its
   centre point with a handle. With AE_INVERT_LOG set, each command it
   serves adds a line to that file. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "DrawbotSuites.h"

enum { INVERT_INPUT = 0, INVERT_AMOUNT = 1, INVERT_HALVE = 2, INVERT_AMOUNT_ID = 1, INVERT_HALVE_ID = 2 };

/* The instance's sequence data: flat as it is, so flattening changes nothing. */
typedef struct InvertSequence {
  A_long magic;
  A_long frames;
} InvertSequence;

#define INVERT_MAGIC 0x494e5654 /* 'INVT' */

/* What the pre-render works out for the render. */
typedef struct InvertPlan {
  double amount; /* 0 to 1 */
} InvertPlan;

static void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

#include <stdarg.h>
static void Log(const char* format, ...) {
  const char* path = getenv("AE_INVERT_LOG");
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

/* The overlay in the composition window and the Options button's name. */
static PF_Err RegisterInterface(PF_InData* in_data) {
  PF_CustomUIInfo ui;
  const PF_EffectUISuite1* effectUI = NULL;
  memset(&ui, 0, sizeof ui);
  ui.events = PF_CustomEFlag_COMP;
  if (in_data->inter.register_ui(in_data->effect_ref, &ui) != PF_Err_NONE) Log("no custom user interface");
  if (in_data->pica_basicP->AcquireSuite(kPFEffectUISuite, 1, (const void**)&effectUI) == 0)
    effectUI->PF_SetOptionsButtonName(in_data->effect_ref, "Reset Count...");
  return PF_Err_NONE;
}

static PF_Err ParamsSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_ParamDef def;
  PF_Err err;
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_FLOAT_SLIDER;
  def.uu.id = INVERT_AMOUNT_ID;
  strncpy(def.name, "Amount", sizeof def.name - 1);
  def.u.fs_d.valid_min = 0;
  def.u.fs_d.valid_max = 100;
  def.u.fs_d.slider_min = 0;
  def.u.fs_d.slider_max = 100;
  def.u.fs_d.value = 100;
  def.u.fs_d.dephault = 100;
  def.u.fs_d.precision = 1;
  err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  if (err != PF_Err_NONE) return err;

  /* Supervised: the host tells the effect when the user changes it. */
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_CHECKBOX;
  def.uu.id = INVERT_HALVE_ID;
  def.flags = PF_ParamFlag_SUPERVISE;
  strncpy(def.name, "Halve", sizeof def.name - 1);
  def.u.bd.value = 0;
  def.u.bd.dephault = 0;
  out_data->num_params = 3; /* the input layer, the amount and the checkbox */
  err = in_data->inter.add_param(in_data->effect_ref, -1, &def);
  if (err != PF_Err_NONE) return err;
  return RegisterInterface(in_data);
}

/* The user changed a supervised control: turning Halve on halves the
   amount, turning it off doubles it again. The new amount goes back to the
   host through the flag on its copy. */
static PF_Err UserChangedParam(PF_InData* in_data, PF_ParamDef* params[], const PF_UserChangedParamExtra* extra) {
  PF_ParamDef* amount;
  double before, after;
  if (extra == NULL || extra->param_index != INVERT_HALVE || params == NULL || in_data->num_params < 3)
    return PF_Err_NONE;
  amount = params[INVERT_AMOUNT];
  before = amount->u.fs_d.value;
  after = params[INVERT_HALVE]->u.bd.value ? before / 2.0 : before * 2.0;
  if (after > 100.0) after = 100.0;
  amount->u.fs_d.value = (PF_FpLong)after;
  amount->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
  Log("halve %s: amount %.3f -> %.3f", params[INVERT_HALVE]->u.bd.value ? "on" : "off", before, after);
  return PF_Err_NONE;
}

/* The Options button: the count of rendered frames starts again. */
static PF_Err DoDialog(PF_InData* in_data) {
  InvertSequence* sequence;
  if (in_data->sequence_data == NULL) return PF_Err_NONE;
  sequence = (InvertSequence*)in_data->utils->host_lock_handle(in_data->sequence_data);
  if (sequence != NULL && sequence->magic == INVERT_MAGIC) {
    Log("options: count of %d frames reset", (int)sequence->frames);
    sequence->frames = 0;
  }
  in_data->utils->host_unlock_handle(in_data->sequence_data);
  return PF_Err_NONE;
}

/* The overlay: a frame one unit inside the layer's edge and a square handle
   at its centre, in the layer's pixels, y down. */
static PF_Err DrawOverlay(PF_InData* in_data, PF_EventExtra* event) {
  const SPBasicSuite* basic = in_data->pica_basicP;
  const PF_EffectCustomUISuite1* custom = NULL;
  const DRAWBOT_DrawbotSuite1* draw = NULL;
  const DRAWBOT_SupplierSuite1* supplier = NULL;
  const DRAWBOT_SurfaceSuite1* surface = NULL;
  const DRAWBOT_PathSuite1* paths = NULL;
  DRAWBOT_DrawRef ref = NULL;
  DRAWBOT_SupplierRef sup = NULL;
  DRAWBOT_SurfaceRef surf = NULL;
  DRAWBOT_PenRef pen = NULL;
  DRAWBOT_PathRef path = NULL;
  const DRAWBOT_ColorRGBA frameColor = {1.0f, 0.85f, 0.0f, 1.0f};
  const DRAWBOT_ColorRGBA handleColor = {0.0f, 0.8f, 1.0f, 1.0f};
  const PF_Rect* area = &event->u.draw.update_rect;
  const float width = (float)(in_data->width > 0 ? in_data->width : area->right - area->left);
  const float height = (float)(in_data->height > 0 ? in_data->height : area->bottom - area->top);
  DRAWBOT_RectF32 frame, handle;
  if (basic->AcquireSuite(kPFEffectCustomUISuite, 1, (const void**)&custom) != 0 ||
      basic->AcquireSuite(kDRAWBOT_DrawSuite, 1, (const void**)&draw) != 0 ||
      basic->AcquireSuite(kDRAWBOT_SupplierSuite, 1, (const void**)&supplier) != 0 ||
      basic->AcquireSuite(kDRAWBOT_SurfaceSuite, 1, (const void**)&surface) != 0 ||
      basic->AcquireSuite(kDRAWBOT_PathSuite, 1, (const void**)&paths) != 0)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (custom->PF_GetDrawingReference(event->contextH, &ref) != 0 || draw->GetSupplier(ref, &sup) != 0 ||
      draw->GetSurface(ref, &surf) != 0)
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  frame.left = 1.5f;
  frame.top = 1.5f;
  frame.width = width - 3.0f;
  frame.height = height - 3.0f;
  handle.left = width / 2.0f - 4.0f;
  handle.top = height / 2.0f - 4.0f;
  handle.width = 8.0f;
  handle.height = 8.0f;
  if (supplier->NewPen(sup, &frameColor, 1.0f, &pen) == 0 && supplier->NewPath(sup, &path) == 0 &&
      paths->AddRect(path, &frame) == 0)
    surface->StrokePath(surf, pen, path);
  surface->PaintRect(surf, &handleColor, &handle);
  if (path != NULL) supplier->ReleaseObject((DRAWBOT_ObjectRef)path);
  if (pen != NULL) supplier->ReleaseObject((DRAWBOT_ObjectRef)pen);
  Log("overlay %gx%g", width, height);
  event->evt_out_flags = PF_EO_HANDLED_EVENT;
  return PF_Err_NONE;
}

static PF_Err Event(PF_InData* in_data, PF_EventExtra* event) {
  if (event == NULL) return PF_Err_NONE;
  if (event->e_type == PF_Event_DRAW) return DrawOverlay(in_data, event);
  return PF_Err_NONE;
}

static PF_Err SequenceSetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_Handle handle = in_data->utils->host_new_handle(sizeof(InvertSequence));
  InvertSequence* sequence;
  if (handle == NULL) return PF_Err_OUT_OF_MEMORY;
  sequence = (InvertSequence*)in_data->utils->host_lock_handle(handle);
  sequence->magic = INVERT_MAGIC;
  sequence->frames = 0;
  in_data->utils->host_unlock_handle(handle);
  out_data->sequence_data = handle;
  return PF_Err_NONE;
}

/* Restored data is used when it is ours; anything else starts afresh. */
static PF_Err SequenceResetup(PF_InData* in_data, PF_OutData* out_data) {
  PF_Handle handle = in_data->sequence_data;
  const InvertSequence* sequence;
  if (handle != NULL && in_data->utils->host_get_handle_size(handle) >= sizeof(InvertSequence)) {
    sequence = (const InvertSequence*)in_data->utils->host_lock_handle(handle);
    const int ours = sequence != NULL && sequence->magic == INVERT_MAGIC;
    in_data->utils->host_unlock_handle(handle);
    if (ours) {
      out_data->sequence_data = handle;
      return PF_Err_NONE;
    }
  }
  if (handle != NULL) in_data->utils->host_dispose_handle(handle);
  return SequenceSetup(in_data, out_data);
}

static PF_Err SequenceSetdown(PF_InData* in_data, PF_OutData* out_data) {
  if (in_data->sequence_data != NULL) in_data->utils->host_dispose_handle(in_data->sequence_data);
  out_data->sequence_data = NULL;
  return PF_Err_NONE;
}

static void DeletePlan(void* data) {
  Log("delete pre-render data");
  free(data);
}

static PF_Err PreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
  PF_CheckoutResult input;
  PF_ParamDef amount;
  InvertPlan* plan;
  PF_Err err;
  Log("smart pre-render bitdepth=%d", (int)extra->input->bitdepth);
  err = extra->cb->checkout_layer(in_data->effect_ref, INVERT_INPUT, INVERT_INPUT, &extra->input->output_request,
                                  in_data->current_time, in_data->time_step, in_data->time_scale, &input);
  if (err != PF_Err_NONE) return err;
  Log("checkout input %dx%d", (int)input.ref_width, (int)input.ref_height);
  memset(&amount, 0, sizeof amount);
  err = in_data->inter.checkout_param(in_data->effect_ref, INVERT_AMOUNT, in_data->current_time, in_data->time_step,
                                      in_data->time_scale, &amount);
  if (err != PF_Err_NONE) return err;
  plan = (InvertPlan*)malloc(sizeof *plan);
  if (plan == NULL) {
    in_data->inter.checkin_param(in_data->effect_ref, &amount);
    return PF_Err_OUT_OF_MEMORY;
  }
  plan->amount = amount.u.fs_d.value / 100.0;
  if (plan->amount < 0) plan->amount = 0;
  if (plan->amount > 1) plan->amount = 1;
  in_data->inter.checkin_param(in_data->effect_ref, &amount);
  extra->output->result_rect = input.result_rect;
  extra->output->max_result_rect = input.max_result_rect;
  extra->output->pre_render_data = plan;
  extra->output->delete_pre_render_data_func = DeletePlan;
  return PF_Err_NONE;
}

static double Inverted(double value, double max, double amount) { return value + (max - 2.0 * value) * amount; }

static PF_Err SmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  const InvertPlan* plan = (const InvertPlan*)extra->input->pre_render_data;
  const int bits = extra->input->bitdepth;
  PF_Err err;
  A_long x, y, width, height;
  if (plan == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  Log("smart render bitdepth=%d amount=%.3f", bits, plan->amount);
  err = extra->cb->checkout_layer_pixels(in_data->effect_ref, INVERT_INPUT, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  width = input->width < output->width ? input->width : output->width;
  height = input->height < output->height ? input->height : output->height;
  for (y = 0; y < height; ++y) {
    const char* from = (const char*)input->data + (size_t)y * (size_t)input->rowbytes;
    char* to = (char*)output->data + (size_t)y * (size_t)output->rowbytes;
    for (x = 0; x < width; ++x) {
      if (bits == 32) {
        const PF_PixelFloat* s = (const PF_PixelFloat*)from + x;
        PF_PixelFloat* d = (PF_PixelFloat*)to + x;
        d->alpha = s->alpha;
        d->red = (PF_FpShort)Inverted(s->red, 1.0, plan->amount);
        d->green = (PF_FpShort)Inverted(s->green, 1.0, plan->amount);
        d->blue = (PF_FpShort)Inverted(s->blue, 1.0, plan->amount);
      } else if (bits == 16) {
        const PF_Pixel16* s = (const PF_Pixel16*)from + x;
        PF_Pixel16* d = (PF_Pixel16*)to + x;
        d->alpha = s->alpha;
        d->red = (A_u_short)(Inverted(s->red, PF_MAX_CHAN16, plan->amount) + 0.5);
        d->green = (A_u_short)(Inverted(s->green, PF_MAX_CHAN16, plan->amount) + 0.5);
        d->blue = (A_u_short)(Inverted(s->blue, PF_MAX_CHAN16, plan->amount) + 0.5);
      } else {
        const PF_Pixel* s = (const PF_Pixel*)from + x;
        PF_Pixel* d = (PF_Pixel*)to + x;
        d->alpha = s->alpha;
        d->red = (A_u_char)(Inverted(s->red, PF_MAX_CHAN8, plan->amount) + 0.5);
        d->green = (A_u_char)(Inverted(s->green, PF_MAX_CHAN8, plan->amount) + 0.5);
        d->blue = (A_u_char)(Inverted(s->blue, PF_MAX_CHAN8, plan->amount) + 0.5);
      }
    }
  }
  err = extra->cb->checkin_layer_pixels(in_data->effect_ref, INVERT_INPUT);
  if (in_data->sequence_data != NULL) {
    InvertSequence* sequence = (InvertSequence*)in_data->utils->host_lock_handle(in_data->sequence_data);
    if (sequence != NULL) ++sequence->frames;
    in_data->utils->host_unlock_handle(in_data->sequence_data);
  }
  return err;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out_data->out_flags = PF_OutFlag_DEEP_COLOR_AWARE | PF_OutFlag_CUSTOM_UI | PF_OutFlag_I_DO_DIALOG;
      out_data->out_flags2 = PF_OutFlag2_SUPPORTS_SMART_RENDER | PF_OutFlag2_FLOAT_COLOR_AWARE;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_SETUP:
      return SequenceSetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_RESETUP:
      return SequenceResetup(in_data, out_data);
    case PF_Cmd_SEQUENCE_FLATTEN:
      /* Flat already: the handle is saved as it is. */
      out_data->sequence_data = in_data->sequence_data;
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_SETDOWN:
      return SequenceSetdown(in_data, out_data);
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in_data, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, (PF_SmartRenderExtra*)extra);
    case PF_Cmd_ABOUT:
      strncpy(out_data->return_msg, "AE Invert 1.0: inverts its input by its Amount; an example effect of Pendrel.",
              sizeof out_data->return_msg - 1);
      return PF_Err_NONE;
    case PF_Cmd_DO_DIALOG:
      return DoDialog(in_data);
    case PF_Cmd_EVENT:
      return Event(in_data, (PF_EventExtra*)extra);
    case PF_Cmd_USER_CHANGED_PARAM:
      return UserChangedParam(in_data, params, (const PF_UserChangedParamExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
