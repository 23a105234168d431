/* Blur: an example After Effects-style effect. Its PiPL (blur.pipl, placed
   in the library's ".rsrc.PIPL.16000" section by piplgen) names it, its
   category, version and entry function; the host reads it without loading
   the library. On its first use the host sends the global and parameter
   set-ups: it names its Options button through the host's Effect UI suite
   and asks for its parameters, a radius slider and an alpha checkbox. Its
   global data (the radius it offers by default) lives in the host's handle
   memory from the global set-up to the set-down. It renders through smart
   render: the pre-render checks its input out and reads its parameters,
   the render blurs the input into the output with a box blur (a
   horizontal, then a vertical pass) at 8, 16 or 32 bits per channel. */
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"

enum { BLUR_RADIUS_ID = 1, BLUR_ALPHA_ID = 2 };
/* Parameter indices: 0 is the input layer. */
enum { BLUR_INPUT = 0, BLUR_RADIUS = 1, BLUR_ALPHA = 2 };

/* What the pre-render hands the render. */
typedef struct BlurPlan {
  int radius_x, radius_y; /* in pixels of this render's scale */
  int blur_alpha;
} BlurPlan;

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

/* A parameter's value at the render's time. */
static PF_Err ReadParam(PF_InData* in_data, PF_ParamIndex index, PF_ParamDef* param) {
  memset(param, 0, sizeof *param);
  return in_data->inter.checkout_param(in_data->effect_ref, index, in_data->current_time, in_data->time_step,
                                       in_data->time_scale, param);
}

static int ScaledRadius(double radius, PF_RationalScale downsample) {
  double pixels = downsample.den == 0 ? radius : radius * (double)downsample.num / (double)downsample.den;
  if (!(pixels > 0)) return 0;
  if (pixels > 1000) pixels = 1000;
  return (int)(pixels + 0.5);
}

static PF_Err PreRender(PF_InData* in_data, PF_PreRenderExtra* extra) {
  PF_CheckoutResult input;
  PF_ParamDef radius, alpha;
  BlurPlan* plan;
  PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, BLUR_INPUT, BLUR_INPUT, &extra->input->output_request,
                                         in_data->current_time, in_data->time_step, in_data->time_scale, &input);
  if (err != PF_Err_NONE) return err;
  plan = (BlurPlan*)malloc(sizeof *plan);
  if (plan == NULL) return PF_Err_OUT_OF_MEMORY;
  err = ReadParam(in_data, BLUR_RADIUS, &radius);
  if (err == PF_Err_NONE) {
    plan->radius_x = ScaledRadius(radius.u.fs_d.value, in_data->downsample_x);
    plan->radius_y = ScaledRadius(radius.u.fs_d.value, in_data->downsample_y);
    in_data->inter.checkin_param(in_data->effect_ref, &radius);
    err = ReadParam(in_data, BLUR_ALPHA, &alpha);
  }
  if (err != PF_Err_NONE) {
    free(plan);
    return err;
  }
  plan->blur_alpha = alpha.u.bd.value != 0;
  in_data->inter.checkin_param(in_data->effect_ref, &alpha);
  extra->output->result_rect = input.result_rect;
  extra->output->max_result_rect = input.max_result_rect;
  extra->output->pre_render_data = plan;
  extra->output->delete_pre_render_data_func = free;
  return PF_Err_NONE;
}

/* One pixel of a world of `bits` per channel as straight A, R, G, B in 0..1
   (floats may go past it), and back. */
static void ReadPixel(const char* row, A_long x, int bits, float* argb) {
  if (bits == 32) {
    const PF_PixelFloat* p = (const PF_PixelFloat*)row + x;
    argb[0] = p->alpha, argb[1] = p->red, argb[2] = p->green, argb[3] = p->blue;
  } else if (bits == 16) {
    const PF_Pixel16* p = (const PF_Pixel16*)row + x;
    argb[0] = p->alpha / (float)PF_MAX_CHAN16, argb[1] = p->red / (float)PF_MAX_CHAN16;
    argb[2] = p->green / (float)PF_MAX_CHAN16, argb[3] = p->blue / (float)PF_MAX_CHAN16;
  } else {
    const PF_Pixel* p = (const PF_Pixel*)row + x;
    argb[0] = p->alpha / (float)PF_MAX_CHAN8, argb[1] = p->red / (float)PF_MAX_CHAN8;
    argb[2] = p->green / (float)PF_MAX_CHAN8, argb[3] = p->blue / (float)PF_MAX_CHAN8;
  }
}

static float Clamped(float v, float max) { return v < 0 ? 0 : v > max ? max : v; }

static void WritePixel(char* row, A_long x, int bits, const float* argb) {
  if (bits == 32) {
    PF_PixelFloat* p = (PF_PixelFloat*)row + x;
    p->alpha = argb[0], p->red = argb[1], p->green = argb[2], p->blue = argb[3];
  } else if (bits == 16) {
    PF_Pixel16* p = (PF_Pixel16*)row + x;
    p->alpha = (A_u_short)(Clamped(argb[0], 1) * PF_MAX_CHAN16 + 0.5f);
    p->red = (A_u_short)(Clamped(argb[1], 1) * PF_MAX_CHAN16 + 0.5f);
    p->green = (A_u_short)(Clamped(argb[2], 1) * PF_MAX_CHAN16 + 0.5f);
    p->blue = (A_u_short)(Clamped(argb[3], 1) * PF_MAX_CHAN16 + 0.5f);
  } else {
    PF_Pixel* p = (PF_Pixel*)row + x;
    p->alpha = (A_u_char)(Clamped(argb[0], 1) * PF_MAX_CHAN8 + 0.5f);
    p->red = (A_u_char)(Clamped(argb[1], 1) * PF_MAX_CHAN8 + 0.5f);
    p->green = (A_u_char)(Clamped(argb[2], 1) * PF_MAX_CHAN8 + 0.5f);
    p->blue = (A_u_char)(Clamped(argb[3], 1) * PF_MAX_CHAN8 + 0.5f);
  }
}

/* The mean of the `count` pixels `step` floats apart within `radius` of
   each, the picture's edge closing the box, into `to` four floats apart:
   four floats per pixel. */
static void BoxPass(const float* from, float* to, A_long count, A_long step, int radius) {
  A_long i;
  int c;
  for (c = 0; c < 4; ++c) {
    double sum = 0;
    A_long in = 0, lo = 0, hi = -1;
    for (i = 0; i < count; ++i) {
      const A_long want_hi = i + radius < count ? i + radius : count - 1;
      const A_long want_lo = i - radius > 0 ? i - radius : 0;
      while (hi < want_hi) sum += from[(++hi) * step + c], ++in;
      while (lo < want_lo) sum -= from[(lo++) * step + c], --in;
      to[i * 4 + c] = (float)(sum / (double)in);
    }
  }
}

static PF_Err SmartRender(PF_InData* in_data, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  const BlurPlan* plan = (const BlurPlan*)extra->input->pre_render_data;
  const int bits = extra->input->bitdepth;
  float *pixels, *line;
  A_long x, y, width, height, longest;
  PF_Err err;
  if (plan == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  err = extra->cb->checkout_layer_pixels(in_data->effect_ref, BLUR_INPUT, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (err != PF_Err_NONE) return err;
  if (input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  width = input->width < output->width ? input->width : output->width;
  height = input->height < output->height ? input->height : output->height;
  if (width <= 0 || height <= 0) return PF_Err_NONE;
  longest = width > height ? width : height;
  pixels = (float*)malloc((size_t)width * (size_t)height * 4 * sizeof(float));
  line = (float*)malloc((size_t)longest * 4 * sizeof(float));
  if (pixels == NULL || line == NULL) {
    free(pixels);
    free(line);
    return PF_Err_OUT_OF_MEMORY;
  }
  /* Colour is blurred weighted by its alpha, so that transparent pixels
     lend it none. */
  for (y = 0; y < height; ++y) {
    const char* row = (const char*)input->data + (size_t)y * (size_t)input->rowbytes;
    for (x = 0; x < width; ++x) {
      float* p = pixels + ((size_t)y * (size_t)width + (size_t)x) * 4;
      ReadPixel(row, x, bits, p);
      p[1] *= p[0], p[2] *= p[0], p[3] *= p[0];
    }
  }
  for (y = 0; y < height && plan->radius_x > 0; ++y) {
    float* row = pixels + (size_t)y * (size_t)width * 4;
    BoxPass(row, line, width, 4, plan->radius_x);
    memcpy(row, line, (size_t)width * 4 * sizeof(float));
  }
  for (x = 0; x < width && plan->radius_y > 0; ++x) {
    float* column = pixels + (size_t)x * 4;
    BoxPass(column, line, height, (A_long)width * 4, plan->radius_y);
    for (y = 0; y < height; ++y) memcpy(column + (size_t)y * (size_t)width * 4, line + (size_t)y * 4, 4 * sizeof(float));
  }
  for (y = 0; y < height; ++y) {
    const char* from = (const char*)input->data + (size_t)y * (size_t)input->rowbytes;
    char* to = (char*)output->data + (size_t)y * (size_t)output->rowbytes;
    for (x = 0; x < width; ++x) {
      float* p = pixels + ((size_t)y * (size_t)width + (size_t)x) * 4;
      if (p[0] > 0) p[1] /= p[0], p[2] /= p[0], p[3] /= p[0];
      if (!plan->blur_alpha) {
        /* The input's own alpha over the blurred colour. */
        float original[4];
        ReadPixel(from, x, bits, original);
        p[0] = original[0];
      }
      WritePixel(to, x, bits, p);
    }
  }
  free(pixels);
  free(line);
  return extra->cb->checkin_layer_pixels(in_data->effect_ref, BLUR_INPUT);
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)params;
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      return GlobalSetup(in_data, out_data);
    case PF_Cmd_PARAMS_SETUP:
      return ParamsSetup(in_data, out_data);
    case PF_Cmd_GLOBAL_SETDOWN:
      if (in_data->global_data != NULL) in_data->utils->host_dispose_handle(in_data->global_data);
      out_data->global_data = NULL;
      return PF_Err_NONE;
    case PF_Cmd_SMART_PRE_RENDER:
      return PreRender(in_data, (PF_PreRenderExtra*)extra);
    case PF_Cmd_SMART_RENDER:
      return SmartRender(in_data, (PF_SmartRenderExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
