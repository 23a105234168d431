/* A test effect with a custom user interface. Its overlay (composition
   window) and its effect-window control (parameter 2, "Control") draw
   through Drawbot: a red rectangle at (2, 2) of 8 by 4 units, a green line
   one unit wide along y = 12.5 from x = 2 to 20, and a 2 x 2 BGRA image
   (red, green / blue, white) at (24, 2). Each event is logged, one line, to
   $PENDREL_AE_CUSTOMUI_LOG:
     new_context window=W
     draw window=W rect=L,T,R,B down=N/D index=I drawbot=E  (E: the first
       failing Drawbot answer, 0 when all succeeded)
     click window=W x=X y=Y clicks=N         (asks for drags; sets the
       slider, parameter 1, to X and flags it changed)
     drag x=X y=Y last=L refcon=R            (R: the click's first refcon)
     cursor x=X y=Y                          (asks for the hand cursor, or
                                              cursor 5 in mode 4)
     key code=C                              (C in hex)
     dialog seq=N                            (N counts the dialogs of the
       instance, kept in its sequence data)
   Every event is answered as handled. About writes "Custom UI test" unless
   the mode a test sets through AECustomUISetMode says otherwise (1: writes
   nothing, 2: fails, 3: fills the whole message without an end). */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "DrawbotSuites.h"

enum { kSlider = 1, kControl, kCount };

static int g_mode;

DllExport void AECustomUISetMode(int mode) { g_mode = mode; }

#define PENDREL_TEST_LOG_ENV "PENDREL_AE_CUSTOMUI_LOG"
#include "common/TestLog.h"

static void ParamsSetup(PF_InData* in_data) {
  PF_ParamDef def;
  PF_CustomUIInfo ui;
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_SLIDER;
  def.uu.id = kSlider;
  strncpy(def.name, "Slider", sizeof def.name - 1);
  def.u.sd.valid_max = def.u.sd.slider_max = 1000;
  def.u.sd.dephault = 10;
  in_data->inter.add_param(in_data->effect_ref, -1, &def);
  memset(&def, 0, sizeof def);
  def.param_type = PF_Param_SLIDER;
  def.uu.id = kControl;
  strncpy(def.name, "Control", sizeof def.name - 1);
  def.ui_flags = PF_PUI_CONTROL;
  def.ui_width = 32;
  def.ui_height = 16;
  def.u.sd.valid_max = def.u.sd.slider_max = 100;
  in_data->inter.add_param(in_data->effect_ref, -1, &def);
  memset(&ui, 0, sizeof ui);
  ui.events = PF_CustomEFlag_COMP | PF_CustomEFlag_EFFECT;
  in_data->inter.register_ui(in_data->effect_ref, &ui);
}

/* The first failing answer of the drawing, 0 when every call succeeded. */
static SPErr Draw(PF_InData* in_data, PF_ContextH context) {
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
  DRAWBOT_ImageRef image = NULL;
  const DRAWBOT_ColorRGBA red = {1, 0, 0, 1}, green = {0, 1, 0, 1};
  const DRAWBOT_RectF32 rect = {2, 2, 8, 4};
  const DRAWBOT_PointF32 origin = {24, 2};
  /* Rows of two BGRA pixels, padded to 12 bytes. */
  const unsigned char pixels[24] = {0, 0, 255, 255, 0, 255, 0, 255, 9, 9, 9, 9,
                                    255, 0, 0, 255, 255, 255, 255, 255, 9, 9, 9, 9};
  SPErr err;
  if ((err = basic->AcquireSuite(kPFEffectCustomUISuite, 1, (const void**)&custom)) != 0) return err;
  if ((err = basic->AcquireSuite(kDRAWBOT_DrawSuite, 1, (const void**)&draw)) != 0) return err;
  if ((err = basic->AcquireSuite(kDRAWBOT_SupplierSuite, 1, (const void**)&supplier)) != 0) return err;
  if ((err = basic->AcquireSuite(kDRAWBOT_SurfaceSuite, 1, (const void**)&surface)) != 0) return err;
  if ((err = basic->AcquireSuite(kDRAWBOT_PathSuite, 1, (const void**)&paths)) != 0) return err;
  if ((err = custom->PF_GetDrawingReference(context, &ref)) != 0) return err;
  if ((err = draw->GetSupplier(ref, &sup)) != 0) return err;
  if ((err = draw->GetSurface(ref, &surf)) != 0) return err;
  if ((err = surface->PushStateStack(surf)) != 0) return err;
  if ((err = surface->PaintRect(surf, &red, &rect)) != 0) return err;
  if ((err = supplier->NewPen(sup, &green, 1.0f, &pen)) != 0) return err;
  if ((err = supplier->NewPath(sup, &path)) != 0) return err;
  if ((err = paths->MoveTo(path, 2.0f, 12.5f)) != 0) return err;
  if ((err = paths->LineTo(path, 20.0f, 12.5f)) != 0) return err;
  if ((err = surface->StrokePath(surf, pen, path)) != 0) return err;
  if ((err = supplier->NewImageFromBuffer(sup, 2, 2, 12, kDRAWBOT_PixelLayout_32BGRA_Straight, pixels, &image)) != 0)
    return err;
  if ((err = surface->DrawImage(surf, image, &origin, 1.0f)) != 0) return err;
  if ((err = supplier->ReleaseObject((DRAWBOT_ObjectRef)image)) != 0) return err;
  if ((err = supplier->ReleaseObject((DRAWBOT_ObjectRef)path)) != 0) return err;
  if ((err = supplier->ReleaseObject((DRAWBOT_ObjectRef)pen)) != 0) return err;
  return surface->PopStateStack(surf);
}

static PF_Err Event(PF_InData* in_data, PF_ParamDef* params[], PF_EventExtra* e) {
  const int window = e->contextH != NULL && *e->contextH != NULL ? (int)(*e->contextH)->w_type : -1;
  switch (e->e_type) {
    case PF_Event_NEW_CONTEXT:
      Log("new_context window=%d", window);
      break;
    case PF_Event_DRAW: {
      const PF_Rect* r = &e->u.draw.update_rect;
      const SPErr err = Draw(in_data, e->contextH);
      Log("draw window=%d rect=%d,%d,%d,%d down=%d/%u index=%d drawbot=%08x", window, (int)r->left, (int)r->top,
          (int)r->right, (int)r->bottom, (int)in_data->downsample_x.num, (unsigned)in_data->downsample_x.den,
          (int)e->effect_win.index, (unsigned)err);
      break;
    }
    case PF_Event_DO_CLICK:
      Log("click window=%d x=%d y=%d clicks=%d", window, (int)e->u.do_click.screen_point.h,
          (int)e->u.do_click.screen_point.v, (int)e->u.do_click.num_clicks);
      e->u.do_click.send_drag = 1;
      e->u.do_click.continue_refcon[0] = 4242;
      if (params != NULL) {
        params[kSlider]->u.sd.value = e->u.do_click.screen_point.h;
        params[kSlider]->uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
      }
      break;
    case PF_Event_DRAG:
      Log("drag x=%d y=%d last=%d refcon=%ld", (int)e->u.do_click.screen_point.h, (int)e->u.do_click.screen_point.v,
          (int)e->u.do_click.last_time, (long)e->u.do_click.continue_refcon[0]);
      break;
    case PF_Event_ADJUST_CURSOR:
      Log("cursor x=%d y=%d", (int)e->u.adjust_cursor.screen_point.h, (int)e->u.adjust_cursor.screen_point.v);
      e->u.adjust_cursor.set_cursor = g_mode == 4 ? 5 : PF_Cursor_HAND;
      break;
    case PF_Event_KEYDOWN:
      Log("key code=%x", (unsigned)e->u.key_down.key_code);
      break;
    default:
      Log("event %d", (int)e->e_type);
      break;
  }
  e->evt_out_flags = PF_EO_HANDLED_EVENT;
  return PF_Err_NONE;
}

DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra) {
  (void)output;
  switch (cmd) {
    case PF_Cmd_GLOBAL_SETUP:
      out_data->out_flags = PF_OutFlag_CUSTOM_UI | PF_OutFlag_I_DO_DIALOG;
      return PF_Err_NONE;
    case PF_Cmd_PARAMS_SETUP:
      ParamsSetup(in_data);
      return PF_Err_NONE;
    case PF_Cmd_SEQUENCE_SETUP: {
      PF_Handle h = in_data->utils->host_new_handle(sizeof(int));
      if (h != NULL) {
        *(int*)in_data->utils->host_lock_handle(h) = 0;
        in_data->utils->host_unlock_handle(h);
      }
      out_data->sequence_data = h;
      return PF_Err_NONE;
    }
    case PF_Cmd_SEQUENCE_SETDOWN:
      if (in_data->sequence_data != NULL) in_data->utils->host_dispose_handle(in_data->sequence_data);
      out_data->sequence_data = NULL;
      return PF_Err_NONE;
    case PF_Cmd_DO_DIALOG: {
      int count = -1;
      if (in_data->sequence_data != NULL) {
        int* value = (int*)in_data->utils->host_lock_handle(in_data->sequence_data);
        count = ++*value;
        in_data->utils->host_unlock_handle(in_data->sequence_data);
      }
      Log("dialog seq=%d", count);
      return PF_Err_NONE;
    }
    case PF_Cmd_ABOUT:
      if (g_mode == 2) return PF_Err_INTERNAL_STRUCT_DAMAGED;
      if (g_mode == 3) memset(out_data->return_msg, 'x', sizeof out_data->return_msg);
      if (g_mode == 0) strcpy(out_data->return_msg, "Custom UI test");
      return PF_Err_NONE;
    case PF_Cmd_EVENT:
      return Event(in_data, params, (PF_EventExtra*)extra);
    default:
      return PF_Err_NONE;
  }
}
