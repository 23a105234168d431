#pragma once
// The colour callbacks this host serves: 8-bit RGB to hue, lightness and
// saturation (each 0..1 scaled by 32768) and back.
#include "AE_EffectCB.h"

namespace kavo::pendrel {

PF_Err RGBtoHLS(PF_ProgPtr effectRef, PF_Pixel* rgb, PF_HLS_Pixel hls);
// Alpha is left as it was.
PF_Err HLStoRGB(PF_ProgPtr effectRef, PF_HLS_Pixel hls, PF_Pixel* rgb);

}  // namespace kavo::pendrel
