// Plug-ins are compiled against the published After Effects-style records,
// so ours must have the same size and member offsets on x86-64.
#include <cstddef>

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"
#include "AE_EffectUI.h"
#include "AE_GeneralPlug.h"
#include "SPBasic.h"
#include "DrawbotSuites.h"

namespace {

// Suite records below are tables of function pointers, so their sizes and offsets are written as
// slot counts times P: slot k sits at byte k * P, and a six-slot suite is 48 bytes.
constexpr std::size_t P = sizeof(void*);
// The fixed byte counts below, such as 120 for PF_LayerDef or 408 for PF_InData, only hold with
// 8-byte pointers, so any other pointer size is refused here first, with one clear message.
static_assert(P == 8, "x86-64 only");

// Every exact offset in this file depends on these scalar widths; a 64-bit A_long would move
// nearly every later field and fail many checks at once instead of this one.
static_assert(sizeof(A_long) == 4 && sizeof(A_u_long) == 4 && sizeof(A_short) == 2 && sizeof(A_Boolean) == 1,
              "fixed-width scalars");
// UTF-16 buffers are counted in 2-byte units, so this type must be exactly 2 bytes wide or every
// buffer length would be off by its ratio.
static_assert(sizeof(A_UTF16Char) == 2, "UTF-16 code unit");
static_assert(sizeof(PF_Err) == 4 && sizeof(PF_Cmd) == 4 && sizeof(PF_Boolean) == 1, "PF scalars");
// Commands arrive as plain PF_Cmd numbers, so the enumeration must match the published numbering
// exactly; spot values spread across the range, plus the count, catch an entry inserted or dropped
// before any of them.
static_assert(PF_Cmd_SMART_RENDER == 24 && PF_Cmd_GET_FLATTENED_SEQUENCE_DATA == 28 && PF_Cmd_NUM_CMDS == 34,
              "command numbering");
// Flags are tested bitwise on both sides of the call, so each must keep its exact bit: 0x8000 is
// bit 15 and 0x400 is bit 10.
static_assert(PF_OutFlag_CUSTOM_UI == 0x8000 && PF_OutFlag2_SUPPORTS_SMART_RENDER == 0x400, "flag values");

// A 4-byte PF_SpecVersion with minor at 2 puts minor in the second 2-byte half.
static_assert(sizeof(PF_Rect) == 16 && sizeof(PF_Point) == 8 && sizeof(PF_RationalScale) == 8 &&
                  sizeof(PF_SpecVersion) == 4 && offsetof(PF_SpecVersion, minor) == 2,
              "small records");
// A swapped channel order would pass the size check yet exchange colours in every 8-bit pixel, so
// the byte positions of red and blue are pinned as well.
static_assert(sizeof(PF_Pixel) == 4 && offsetof(PF_Pixel, red) == 1 && offsetof(PF_Pixel, blue) == 3,
              "pixel channel order");
static_assert(sizeof(PF_Pixel16) == 8, "16-bit pixel");

// opacity and rgb_only are single bytes at 8 and 9, and opacitySu starts at 10 inside the 12-byte
// record.
static_assert(sizeof(PF_CompositeMode) == 12 && offsetof(PF_CompositeMode, rand_seed) == 4 &&
                  offsetof(PF_CompositeMode, opacity) == 8 && offsetof(PF_CompositeMode, rgb_only) == 9 &&
                  offsetof(PF_CompositeMode, opacitySu) == 10,
              "PF_CompositeMode layout");
// comp_mode at 36 plus the 12-byte PF_CompositeMode ends at 48, exactly where mask0 begins;
// reserved at 72 leaves 32 bytes to the 104-byte end.
static_assert(sizeof(PF_SampPB) == 104 && offsetof(PF_SampPB, area) == 8 && offsetof(PF_SampPB, src) == 16 &&
                  offsetof(PF_SampPB, samp_behave) == 24 && offsetof(PF_SampPB, comp_mode) == 36 &&
                  offsetof(PF_SampPB, mask0) == 48 && offsetof(PF_SampPB, fcd_table) == 64 &&
                  offsetof(PF_SampPB, reserved) == 72,
              "PF_SampPB layout");
// A 16-byte float pixel is four 4-byte channels, matching the 4-byte and 8-byte integer pixels
// above channel for channel.
static_assert(sizeof(PF_PixelFloat) == 16 && sizeof(PF_PixelFormat) == 4, "float pixel and pixel format");
// Pixel formats are compared as raw 32-bit codes, so each constant must keep the exact value
// plug-ins were built with.
static_assert(PF_PixelFormat_ARGB32 == 0x62677261 && PF_PixelFormat_ARGB64 == 0x36316561 &&
                  PF_PixelFormat_ARGB128 == 0x32336561,
              "pixel format codes");
// NONE at -1 requires the transfer-mode enumeration to hold negative values; the other values are
// spot checks across the range from 3 to 25.
static_assert(PF_Xfer_NONE == -1 && PF_Xfer_DISSOLVE == 3 && PF_Xfer_DIFFERENCE == 12 && PF_Xfer_COLOR_DODGE == 23 &&
                  PF_Xfer_EXCLUSION == 25,
              "transfer modes");
// World flags are single bits combined with | (1 and 2 here), while platform-data selectors are
// plain numbers; both must match what plug-ins pass.
static_assert(PF_NewWorldFlag_CLEAR_PIXELS == 1 && PF_NewWorldFlag_DEEP_PIXELS == 2 && PF_PlatData_MAIN_WND == 0 &&
                  PF_PlatData_RES_FILE_PATH_DEPRECATED == 2,
              "world flags and platform data");
// Both handle suite versions have six slots but a different order: host_get_handle_size is slot 4
// in version 2, while host_resize_handle is slot 5 in version 1.
static_assert(sizeof(PF_HandleSuite2) == 6 * P && offsetof(PF_HandleSuite2, host_get_handle_size) == 4 * P &&
                  sizeof(PF_HandleSuite1) == 6 * P && offsetof(PF_HandleSuite1, host_resize_handle) == 5 * P,
              "PF Handle Suite");
// Three slots, with PF_GetPixelFormat the last.
static_assert(sizeof(PF_WorldSuite2) == 3 * P && offsetof(PF_WorldSuite2, PF_GetPixelFormat) == 2 * P,
              "PF World Suite");
// The 8-bit iterate suite has five slots and the 16-bit and float ones three, so each must be
// declared at its own length.
static_assert(sizeof(PF_Iterate8Suite1) == 5 * P && sizeof(PF_Iterate16Suite1) == 3 * P &&
                  sizeof(PF_IterateFloatSuite1) == 3 * P,
              "iterate suites");
// subpixel_sample_float at P is the second slot; copy_hq is slot 4 of the seven in the transform
// suite.
static_assert(offsetof(PF_SamplingFloatSuite1, subpixel_sample_float) == P &&
                  offsetof(PF_WorldTransformSuite1, copy_hq) == 4 * P && sizeof(PF_WorldTransformSuite1) == 7 * P,
              "sampling and transform suites");

// The parameter union further down is required to be exactly this size as well, so growing this
// record breaks both checks.
static_assert(sizeof(PF_LayerDef) == 120, "PF_LayerDef size");
// extent_hint at 44 is a 16-byte PF_Rect ending at 60, so platform_ref at 64 follows 4 bytes of
// gap on an 8-byte boundary; pix_aspect_ratio, an 8-byte PF_RationalScale at 88, ends at 96 where
// reserved_long2 starts, and dephault at 116 takes the last 4 bytes of 120.
static_assert(offsetof(PF_LayerDef, world_flags) == 16 && offsetof(PF_LayerDef, data) == 24 &&
                  offsetof(PF_LayerDef, rowbytes) == 32 && offsetof(PF_LayerDef, width) == 36 &&
                  offsetof(PF_LayerDef, height) == 40 && offsetof(PF_LayerDef, extent_hint) == 44 &&
                  offsetof(PF_LayerDef, platform_ref) == 64 && offsetof(PF_LayerDef, reserved_long1) == 72 &&
                  offsetof(PF_LayerDef, reserved_long4) == 80 && offsetof(PF_LayerDef, pix_aspect_ratio) == 88 &&
                  offsetof(PF_LayerDef, reserved_long2) == 96 && offsetof(PF_LayerDef, origin_x) == 104 &&
                  offsetof(PF_LayerDef, origin_y) == 108 && offsetof(PF_LayerDef, reserved_long3) == 112 &&
                  offsetof(PF_LayerDef, dephault) == 116,
              "PF_LayerDef layout");

// dataP at 24 takes the last 8 bytes of the 32-byte PF_SoundWorld, one pointer's width.
static_assert(sizeof(PF_SoundFormatInfo) == 16 && sizeof(PF_SoundWorld) == 32 &&
                  offsetof(PF_SoundWorld, num_samples) == 16 && offsetof(PF_SoundWorld, dataP) == 24,
              "sound records");

// dephault at 84 is the last 4 bytes of the 88-byte record.
static_assert(sizeof(PF_SliderDef) == 88 && offsetof(PF_SliderDef, valid_min) == 68 &&
                  offsetof(PF_SliderDef, dephault) == 84,
              "PF_SliderDef layout");
// precision at 88 sits right past the 88 bytes PF_SliderDef has, inside a 92-byte record.
static_assert(sizeof(PF_FixedSliderDef) == 92 && offsetof(PF_FixedSliderDef, precision) == 88, "PF_FixedSliderDef");
static_assert(sizeof(PF_FloatSliderDef) == 88 && offsetof(PF_FloatSliderDef, value_desc) == 16 &&
                  offsetof(PF_FloatSliderDef, precision) == 68 && offsetof(PF_FloatSliderDef, fs_flags) == 72 &&
                  offsetof(PF_FloatSliderDef, useExponent) == 80 && offsetof(PF_FloatSliderDef, exponent) == 84,
              "PF_FloatSliderDef layout");
// restrict_bounds at the odd offset 11 can only be a one-byte field packed straight after the ones
// before it, so any change in padding there moves it.
static_assert(sizeof(PF_AngleDef) == 16 && sizeof(PF_ColorDef) == 8 && sizeof(PF_PointDef) == 20 &&
                  offsetof(PF_PointDef, restrict_bounds) == 11,
              "angle, colour, point");
static_assert(sizeof(PF_CheckBoxDef) == 16 && offsetof(PF_CheckBoxDef, u) == 8, "PF_CheckBoxDef");
// dephault at 6 and u at 8 leave 6 bytes ahead of the default and 8 bytes from u to the 16-byte
// end.
static_assert(sizeof(PF_PopupDef) == 16 && offsetof(PF_PopupDef, dephault) == 6 && offsetof(PF_PopupDef, u) == 8,
              "PF_PopupDef");
static_assert(sizeof(PF_ArbitraryDef) == 32 && offsetof(PF_ArbitraryDef, dephault) == 8 &&
                  offsetof(PF_ArbitraryDef, refconPV) == 24,
              "PF_ArbitraryDef");
static_assert(sizeof(PF_PathDef) == 12 && sizeof(PF_ButtonDef) == 16 && sizeof(PF_Point3DDef) == 64,
              "path, button, 3D point");
// The union equals PF_LayerDef at 120 bytes, so no other parameter kind may grow past 120.
static_assert(sizeof(PF_ParamDefUnion) == 120, "the largest kind is the layer");

// u at 56 plus the 120-byte union gives exactly 176, so the record has no tail padding.
static_assert(sizeof(PF_ParamDef) == 176, "PF_ParamDef size");
static_assert(sizeof(PF_UserChangedParamExtra) == 4, "PF_UserChangedParamExtra size");
// name runs 32 bytes, from 16 up to flags at 48.
static_assert(offsetof(PF_ParamDef, ui_flags) == 4 && offsetof(PF_ParamDef, ui_width) == 8 &&
                  offsetof(PF_ParamDef, ui_height) == 10 && offsetof(PF_ParamDef, param_type) == 12 &&
                  offsetof(PF_ParamDef, name) == 16 && offsetof(PF_ParamDef, flags) == 48 &&
                  offsetof(PF_ParamDef, unused) == 52 && offsetof(PF_ParamDef, u) == 56,
              "PF_ParamDef layout");

// 22 slots come to 176 bytes; reserved_str at slot 9 and reserved at slot 12 put three slots'
// worth of bytes between them.
static_assert(sizeof(PF_InteractCallbacks) == 22 * P && offsetof(PF_InteractCallbacks, register_ui) == 5 * P &&
                  offsetof(PF_InteractCallbacks, get_audio_data) == 8 * P &&
                  offsetof(PF_InteractCallbacks, reserved_str) == 9 * P &&
                  offsetof(PF_InteractCallbacks, reserved) == 12 * P,
              "PF_InteractCallbacks layout");

static_assert(sizeof(PF_InData) == 408, "PF_InData size");
// current_time at 224 and time_scale at 240 are 16 bytes apart; src_snd at 352 and pica_basicP at
// 384 are 32 apart, the size of PF_SoundWorld checked above.
static_assert(offsetof(PF_InData, utils) == 176 && offsetof(PF_InData, effect_ref) == 184 &&
                  offsetof(PF_InData, quality) == 192 && offsetof(PF_InData, version) == 196 &&
                  offsetof(PF_InData, serial_num) == 200 && offsetof(PF_InData, appl_id) == 204 &&
                  offsetof(PF_InData, num_params) == 208 && offsetof(PF_InData, what_cpu) == 216 &&
                  offsetof(PF_InData, current_time) == 224 && offsetof(PF_InData, time_scale) == 240 &&
                  offsetof(PF_InData, width) == 252 && offsetof(PF_InData, extent_hint) == 260 &&
                  offsetof(PF_InData, output_origin_x) == 276 && offsetof(PF_InData, downsample_x) == 284 &&
                  offsetof(PF_InData, pixel_aspect_ratio) == 300 && offsetof(PF_InData, in_flags) == 308 &&
                  offsetof(PF_InData, global_data) == 312 && offsetof(PF_InData, sequence_data) == 320 &&
                  offsetof(PF_InData, frame_data) == 328 && offsetof(PF_InData, start_sampL) == 336 &&
                  offsetof(PF_InData, total_sampL) == 344 && offsetof(PF_InData, src_snd) == 352 &&
                  offsetof(PF_InData, pica_basicP) == 384 && offsetof(PF_InData, pre_effect_source_origin_x) == 392 &&
                  offsetof(PF_InData, shutter_phase) == 400,
              "PF_InData layout");

static_assert(sizeof(PF_OutData) == 408, "PF_OutData size");
// return_msg starts at 100 and start_sampL at 356, 256 bytes later; dest_snd at 368 plus a 32-byte
// PF_SoundWorld ends at 400, where out_flags2 begins.
static_assert(offsetof(PF_OutData, name) == 4 && offsetof(PF_OutData, global_data) == 40 &&
                  offsetof(PF_OutData, num_params) == 48 && offsetof(PF_OutData, sequence_data) == 56 &&
                  offsetof(PF_OutData, flat_sdata_size) == 64 && offsetof(PF_OutData, frame_data) == 72 &&
                  offsetof(PF_OutData, width) == 80 && offsetof(PF_OutData, origin) == 88 &&
                  offsetof(PF_OutData, out_flags) == 96 && offsetof(PF_OutData, return_msg) == 100 &&
                  offsetof(PF_OutData, start_sampL) == 356 && offsetof(PF_OutData, dest_snd) == 368 &&
                  offsetof(PF_OutData, out_flags2) == 400,
              "PF_OutData layout");

// 19 pointers take 152 bytes and the padded reserved word 8 more, 160 in all; the PF_UtilCallbacks
// offsets below are computed from this size.
static_assert(sizeof(PF_ANSICallbacks) == 19 * P + 8, "ANSI block: 19 functions and a padded reserved word");
static_assert(sizeof(PF_ColorCallbacks) == 8 * P, "colour block");
// With P = 8, ansi starts at 208, colorCB at 208 + 160 = 368, get_platform_data at 368 + 64 = 432
// and get_pixel_data16 at 432 + 104 = 536; writing later offsets from earlier sizes makes one
// wrong block size show up in every offset after it.
static_assert(offsetof(PF_UtilCallbacks, get_batch_func_is_deprecated) == 3 * P &&
                  offsetof(PF_UtilCallbacks, copy) == 8 * P && offsetof(PF_UtilCallbacks, iterate) == 11 * P &&
                  offsetof(PF_UtilCallbacks, new_world) == 14 * P &&
                  offsetof(PF_UtilCallbacks, transfer_rect) == 18 * P &&
                  offsetof(PF_UtilCallbacks, host_new_handle) == 20 * P && offsetof(PF_UtilCallbacks, app) == 25 * P &&
                  offsetof(PF_UtilCallbacks, ansi) == 26 * P &&
                  offsetof(PF_UtilCallbacks, colorCB) == 26 * P + sizeof(PF_ANSICallbacks) &&
                  offsetof(PF_UtilCallbacks, get_platform_data) == 26 * P + sizeof(PF_ANSICallbacks) + 8 * P &&
                  offsetof(PF_UtilCallbacks, get_pixel_data16) ==
                      offsetof(PF_UtilCallbacks, get_platform_data) + 13 * P,
              "PF_UtilCallbacks layout");

// events at 4 and preview_ui_alignment at 40 end the 44-byte record on one 4-byte field.
static_assert(sizeof(PF_CustomUIInfo) == 44 && offsetof(PF_CustomUIInfo, events) == 4 &&
                  offsetof(PF_CustomUIInfo, preview_ui_alignment) == 40,
              "PF_CustomUIInfo layout");

// Seven slots, 56 bytes: IsEqual is slot 2 and Undefined the last.
static_assert(sizeof(SPBasicSuite) == 7 * P && offsetof(SPBasicSuite, IsEqual) == 2 * P &&
                  offsetof(SPBasicSuite, Undefined) == 6 * P,
              "SPBasicSuite layout");

// Union members overlap from u at 8: print and scan parameters both put a size at 24 and a pointer
// at 32, interpolation puts tF at 32 and interpPH at 40, and unflatten's flat_dataPV sits at 16.
static_assert(sizeof(PF_ArbParamsExtra) == 48 && offsetof(PF_ArbParamsExtra, id) == 4 &&
                  offsetof(PF_ArbParamsExtra, padding) == 6 && offsetof(PF_ArbParamsExtra, u) == 8 &&
                  offsetof(PF_ArbParamsExtra, u.interp_func_params.tF) == 32 &&
                  offsetof(PF_ArbParamsExtra, u.interp_func_params.interpPH) == 40 &&
                  offsetof(PF_ArbParamsExtra, u.print_func_params.print_sizeLu) == 24 &&
                  offsetof(PF_ArbParamsExtra, u.print_func_params.print_bufferPC) == 32 &&
                  offsetof(PF_ArbParamsExtra, u.scan_func_params.bytes_to_scanLu) == 24 &&
                  offsetof(PF_ArbParamsExtra, u.scan_func_params.arbPH) == 32 &&
                  offsetof(PF_ArbParamsExtra, u.unflatten_func_params.flat_dataPV) == 16,
              "PF_ArbParamsExtra layout");

static_assert(sizeof(PF_ArbitraryDef) == 32 && offsetof(PF_ArbitraryDef, refconPV) == 24, "PF_ArbitraryDef layout");

// val at 8 plus a 32-byte AEGP_StreamVal2 fills the 40 bytes exactly.
static_assert(sizeof(AEGP_StreamVal2) == 32 && sizeof(AEGP_StreamValue2) == 40 &&
                  offsetof(AEGP_StreamValue2, val) == 8 && offsetof(AEGP_ColorVal, redF) == 8,
              "AEGP_StreamValue2 layout");


// reserved at 28 leaves 16 bytes to the 44-byte end.
static_assert(sizeof(PF_RenderRequest) == 44 && offsetof(PF_RenderRequest, field) == 16 &&
                  offsetof(PF_RenderRequest, channel_mask) == 20 &&
                  offsetof(PF_RenderRequest, preserve_rgb_of_zero_alpha) == 24 &&
                  offsetof(PF_RenderRequest, reserved) == 28,
              "PF_RenderRequest layout");
// reserved at 52 leaves 24 bytes to the 76-byte end.
static_assert(sizeof(PF_CheckoutResult) == 76 && offsetof(PF_CheckoutResult, max_result_rect) == 16 &&
                  offsetof(PF_CheckoutResult, par) == 32 && offsetof(PF_CheckoutResult, solid) == 40 &&
                  offsetof(PF_CheckoutResult, ref_width) == 44 && offsetof(PF_CheckoutResult, reserved) == 52,
              "PF_CheckoutResult layout");
// gpu_data at 48 is the first 8-byte boundary after bitdepth at 44; what_gpu and device_index fill
// the last 8 of 64 bytes.
static_assert(sizeof(PF_PreRenderInput) == 64 && offsetof(PF_PreRenderInput, bitdepth) == 44 &&
                  offsetof(PF_PreRenderInput, gpu_data) == 48 && offsetof(PF_PreRenderInput, what_gpu) == 56 &&
                  offsetof(PF_PreRenderInput, device_index) == 60,
              "PF_PreRenderInput layout");
// solid at 32 and flags at 34 are at most 2 bytes each, and the gap up to pre_render_data at 40
// keeps that field 8-aligned.
static_assert(sizeof(PF_PreRenderOutput) == 56 && offsetof(PF_PreRenderOutput, solid) == 32 &&
                  offsetof(PF_PreRenderOutput, flags) == 34 && offsetof(PF_PreRenderOutput, pre_render_data) == 40 &&
                  offsetof(PF_PreRenderOutput, delete_pre_render_data_func) == 48,
              "PF_PreRenderOutput layout");
static_assert(sizeof(PF_PreRenderCallbacks) == 2 * P && sizeof(PF_PreRenderExtra) == 3 * P &&
                  sizeof(PF_SmartRenderCallbacks) == 3 * P && sizeof(PF_SmartRenderExtra) == 2 * P,
              "smart-render callback records");
// Matches PF_PreRenderInput up to bitdepth at 44; pre_render_data at 48 then pushes gpu_data,
// what_gpu and device_index 8 bytes later than there, giving 72 rather than 64.
static_assert(sizeof(PF_SmartRenderInput) == 72 && offsetof(PF_SmartRenderInput, bitdepth) == 44 &&
                  offsetof(PF_SmartRenderInput, pre_render_data) == 48 &&
                  offsetof(PF_SmartRenderInput, gpu_data) == 56 && offsetof(PF_SmartRenderInput, what_gpu) == 64 &&
                  offsetof(PF_SmartRenderInput, device_index) == 68,
              "PF_SmartRenderInput layout");

static_assert(sizeof(A_Matrix4) == 128, "A_Matrix4: 16 doubles");
static_assert(sizeof(AEGP_StreamVal) == 32 && sizeof(AEGP_StreamVal2) == 32, "stream values: four doubles");
static_assert(sizeof(AEGP_StreamValue) == 40 && offsetof(AEGP_StreamValue, val) == 8 &&
                  sizeof(AEGP_StreamValue2) == 40 && offsetof(AEGP_StreamValue2, val) == 8,
              "stream value records");

static_assert(PF_Event_ADJUST_CURSOR == 9 && PF_Event_KEYDOWN == 10 && PF_Event_MOUSE_EXITED == 11,
              "event numbering keeps the retired event's number");
// send_drag and last_time are single bytes at 56 and 57, and the record is padded out to 64.
static_assert(sizeof(PF_DoClickEvent) == 64 && offsetof(PF_DoClickEvent, screen_point) == 4 &&
                  offsetof(PF_DoClickEvent, continue_refcon) == 24 && offsetof(PF_DoClickEvent, send_drag) == 56 &&
                  offsetof(PF_DoClickEvent, last_time) == 57,
              "PF_DoClickEvent layout");
static_assert(sizeof(PF_DrawEvent) == 20 && sizeof(PF_AdjustCursorEvent) == 20 &&
                  offsetof(PF_AdjustCursorEvent, set_cursor) == 16 && sizeof(PF_KeyDownEvent) == 20 &&
                  offsetof(PF_KeyDownEvent, key_code) == 12,
              "draw, cursor and key events");
static_assert(sizeof(PF_EffectWindowInfo) == 44 && offsetof(PF_EffectWindowInfo, current_frame) == 8 &&
                  offsetof(PF_EffectWindowInfo, horiz_offset) == 40,
              "PF_EffectWindowInfo layout");
static_assert(sizeof(PF_EventCallbacks) == 9 * P && offsetof(PF_EventCallbacks, source_to_frame) == 5 * P,
              "PF_EventCallbacks layout");
// u at 16 runs to effect_win at 80, 64 bytes, the size of PF_DoClickEvent; effect_win's 44 bytes
// end at 124, padded to cbs at 128, and 9 slots of 8 bytes end at 200, where evt_in_flags starts.
static_assert(sizeof(PF_EventExtra) == 208 && offsetof(PF_EventExtra, e_type) == 8 &&
                  offsetof(PF_EventExtra, u) == 16 && offsetof(PF_EventExtra, effect_win) == 80 &&
                  offsetof(PF_EventExtra, cbs) == 128 && offsetof(PF_EventExtra, evt_in_flags) == 200 &&
                  offsetof(PF_EventExtra, evt_out_flags) == 204,
              "PF_EventExtra layout");
static_assert(offsetof(PF_Context, w_type) == 4, "a context's window type follows its magic");
// Drawbot suites are slot tables too: NewImageFromBuffer is slot 5 of 13 and ReleaseObject the
// last.
static_assert(sizeof(DRAWBOT_SupplierSuite1) == 13 * P && offsetof(DRAWBOT_SupplierSuite1, NewImageFromBuffer) == 5 * P &&
                  offsetof(DRAWBOT_SupplierSuite1, ReleaseObject) == 12 * P,
              "DRAWBOT Supplier Suite");
// StrokePath, Transform and DrawImage are slots 4, 8 and 10 of the 17.
static_assert(sizeof(DRAWBOT_SurfaceSuite1) == 17 * P && offsetof(DRAWBOT_SurfaceSuite1, StrokePath) == 4 * P &&
                  offsetof(DRAWBOT_SurfaceSuite1, Transform) == 8 * P &&
                  offsetof(DRAWBOT_SurfaceSuite1, DrawImage) == 10 * P,
              "DRAWBOT Surface Suite");
static_assert(sizeof(DRAWBOT_PathSuite1) == 6 * P && offsetof(DRAWBOT_PathSuite1, AddRect) == 3 * P,
              "DRAWBOT Path Suite");
static_assert(sizeof(DRAWBOT_MatrixF32) == 36 && sizeof(DRAWBOT_RectF32) == 16 && sizeof(DRAWBOT_ColorRGBA) == 16 &&
                  sizeof(DRAWBOT_PixelLayout) == 4,
              "Drawbot records");

}  // namespace
