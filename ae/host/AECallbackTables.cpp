/*
 * Builds the callback tables handed to plug-ins: the interaction table, the utility table and the
 * suite broker's basic suite. Each fill routine zeroes its record first. It then points served
 * slots at host routines declared elsewhere, and each listed unserved slot at a stub generated for
 * that slot's exact function type. The basic suite is a function-local static built on first use,
 * so every caller gets the same pointer.
 */
#include "ae/host/AECallbackTables.h"

#include "ae/host/AESuiteDispatcher.h"
#include "ae/host/AnsiFunctions.h"
#include "ae/host/InteractCallbacks.h"
#include "ae/host/PlatformData.h"
#include "ae/host/SuiteFillers.h"
#include "ae/memory/HandleCallbacks.h"
#include "ae/worlds/EffectWorlds.h"
#include "ae/worlds/HLSColor.h"
#include "ae/worlds/PixelUtilities.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace kavo::pendrel {
namespace {

// One unserved body per slot signature, so each slot is called through its
// own type: errors answer 512, handles and sizes answer null or 0.
template <typename F>
struct Unserved;
// Specialises on the slot's function-pointer type, so the stub has exactly the slot's return type
// and parameters. The if constexpr picks 512 for error returns, a value-initialised R (null
// pointer or 0) for other returns, and no return value for void.
template <typename R, typename... A>
struct Unserved<R (*)(A...)> {
  static R Call(A...) {
    if constexpr (std::is_same_v<R, PF_Err>) {
      return PF_Err_INTERNAL_STRUCT_DAMAGED;
    } else if constexpr (!std::is_void_v<R>) {
      return R{};
    }
  }
};

template <typename F>
void Unserve(F& slot) {
  // F is deduced from the slot's declared type, so the stub's signature always matches the slot it
  // fills.
  slot = &Unserved<F>::Call;
}

// The app slot takes C variadic arguments, which the Unserved specialisation cannot match, so it
// gets its own stub answering 512.
PF_Err UnservedApp(PF_ProgPtr, A_long, ...) { return PF_Err_INTERNAL_STRUCT_DAMAGED; }

// Releasing has nothing to undo here and reports success for any suite name and version.
SPErr ReleaseSuite(const char*, int32_t) { return kSPNoError; }
// The allocation slots answer '!IMP': plug-ins allocate through handles.
SPErr AllocateBlock(size_t, void**) { return kSuiteNotImplemented; }
SPErr FreeBlock(void*) { return kSuiteNotImplemented; }
SPErr ReallocateBlock(void*, size_t, void**) { return kSuiteNotImplemented; }

}  // namespace

void FillInteractCallbacks(PF_InteractCallbacks& c) {
  // Zeroing first leaves every slot not assigned below null rather than holding leftover memory.
  std::memset(&c, 0, sizeof c);
  c.checkout_param = &CheckoutParamCallback;
  c.checkin_param = &CheckinParamCallback;
  c.add_param = &AddParamCallback;
  c.abort = &AbortCallback;
  c.progress = &ProgressCallback;
  c.register_ui = &RegisterUICallback;
  // Audio is not served: 512.
  Unserve(c.checkout_layer_audio);
  Unserve(c.checkin_layer_audio);
  Unserve(c.get_audio_data);
}

void FillUtilCallbacks(PF_UtilCallbacks& c) {
  std::memset(&c, 0, sizeof c);
  Unserve(c.begin_sampling);
  Unserve(c.subpixel_sample);
  Unserve(c.area_sample);
  Unserve(c.end_sampling);
  Unserve(c.composite_rect);
  Unserve(c.blend);
  Unserve(c.convolve);
  c.copy = &CopyWorld;
  c.fill = &FillWorld;
  Unserve(c.gaussian_kernel);
  c.iterate = &IterateUtility8;
  Unserve(c.premultiply);
  Unserve(c.premultiply_color);
  c.new_world = &NewWorldCallback;
  c.dispose_world = &DisposeWorldCallback;
  Unserve(c.iterate_origin);
  Unserve(c.iterate_lut);
  c.transfer_rect = &TransferRect;
  Unserve(c.transform_world);
  c.host_new_handle = &HostNewHandle;
  c.host_lock_handle = &HostLockHandle;
  c.host_unlock_handle = &HostUnlockHandle;
  c.host_dispose_handle = &HostDisposeHandle;
  Unserve(c.get_callback_addr);
  c.app = &UnservedApp;
  c.ansi = AnsiCallbacks();
  c.colorCB.RGBtoHLS = &RGBtoHLS;
  c.colorCB.HLStoRGB = &HLStoRGB;
  Unserve(c.colorCB.RGBtoYIQ);
  Unserve(c.colorCB.YIQtoRGB);
  Unserve(c.colorCB.Luminance);
  Unserve(c.colorCB.Hue);
  Unserve(c.colorCB.Lightness);
  Unserve(c.colorCB.Saturation);
  c.get_platform_data = &GetPlatformData;
  c.host_get_handle_size = &HostGetHandleSize;
  Unserve(c.iterate_origin_non_clip_src);
  Unserve(c.iterate_generic);
  c.host_resize_handle = &HostResizeHandle;
  Unserve(c.subpixel_sample16);
  Unserve(c.area_sample16);
  Unserve(c.fill16);
  Unserve(c.premultiply_color16);
  Unserve(c.iterate16);
  Unserve(c.iterate_origin16);
  Unserve(c.iterate_origin_non_clip_src16);
  c.get_pixel_data8 = &GetPixelData8;
  c.get_pixel_data16 = &GetPixelData16;
}

SPBasicSuite* BasicSuite() {
  static SPBasicSuite suite{&AcquireSuite, &ReleaseSuite,     &IsEqualSuiteName, &AllocateBlock,
                            &FreeBlock,    &ReallocateBlock, &SuiteUnimplemented};
  return &suite;
}

}  // namespace kavo::pendrel
