/* A smart render that hands the effect's input through unchanged: test
 * plug-ins whose interest lies elsewhere still render. Include once, after
 * AE_Effect.h and AE_EffectCB.h. */
#ifndef PENDREL_TEST_AE_PASS_THROUGH_RENDER_H
#define PENDREL_TEST_AE_PASS_THROUGH_RENDER_H

#include <string.h>

/* Checks out the input, layer 0 under checkout id 0, for exactly the requested area. It passes the
   result and max result rects on as this effect's own. A failed checkout's error is returned
   unchanged. */
static PF_Err PreRender(PF_InData* in, PF_PreRenderExtra* extra) {
  PF_CheckoutResult result;
  PF_Err err;
  memset(&result, 0, sizeof result);
  err = extra->cb->checkout_layer(in->effect_ref, 0, 0, &extra->input->output_request, in->current_time,
                                  in->time_step, in->time_scale, &result);
  if (err != PF_Err_NONE) return err;
  extra->output->result_rect = result.result_rect;
  extra->output->max_result_rect = result.max_result_rect;
  return PF_Err_NONE;
}

static PF_Err SmartRender(PF_InData* in, PF_SmartRenderExtra* extra) {
  PF_EffectWorld* input = NULL;
  PF_EffectWorld* output = NULL;
  A_long y;
  /* Id 0 must match the checkout made in PreRender. */
  PF_Err err = extra->cb->checkout_layer_pixels(in->effect_ref, 0, &input);
  if (err == PF_Err_NONE) err = extra->cb->checkout_output(in->effect_ref, &output);
  /* Unlike the test effects that share this copy loop, a checkout error is passed on as the host
     gave it. */
  if (err != PF_Err_NONE) return err;
  if (input == NULL || output == NULL) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  for (y = 0; y < input->height && y < output->height; ++y) {
    const A_long bytes = input->rowbytes < output->rowbytes ? input->rowbytes : output->rowbytes;
    memcpy((char*)output->data + (size_t)y * (size_t)output->rowbytes,
           (const char*)input->data + (size_t)y * (size_t)input->rowbytes, (size_t)bytes);
  }
  /* The input is checked back in after the copy, and that call's error becomes the render's
     result. */
  return extra->cb->checkin_layer_pixels(in->effect_ref, 0);
}

#endif
