#pragma once
// The pixel routines of the utility callbacks and their suites: copy,
// copy_hq, fill, the iterate family, transfer_rect and float sampling.
// Rectangles from the plug-in are clipped to the worlds; an empty result
// does nothing. Nothing throws into the plug-in.
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectSuites.h"

namespace kavo::pendrel {

PF_Err CopyWorld(PF_ProgPtr effectRef, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect, PF_Rect* dstRect);
PF_Err CopyWorldHQ(PF_ProgPtr effectRef, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* srcRect,
                   PF_Rect* dstRect);
PF_Err FillWorld(PF_ProgPtr effectRef, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world);

// Utility table: a null source hands the destination pixel in.
PF_Err IterateUtility8(PF_InData* in, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                       void* refcon, PF_IteratePixel8Func fn, PF_EffectWorld* dst);
// Suites: a null source hands a null input in.
PF_Err IterateSuite8(PF_InData* in, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                     void* refcon, PF_IteratePixel8SuiteFunc fn, PF_EffectWorld* dst);
PF_Err IterateSuite16(PF_InData* in, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                      void* refcon, PF_IteratePixel16SuiteFunc fn, PF_EffectWorld* dst);
PF_Err IterateSuiteFloat(PF_InData* in, A_long base, A_long final, PF_EffectWorld* src, const PF_Rect* area,
                         void* refcon, PF_IteratePixelFloatFunc fn, PF_EffectWorld* dst);

PF_Err TransferRect(PF_ProgPtr effectRef, PF_Quality quality, PF_ModeFlags modeFlags, PF_Field field,
                    const PF_Rect* srcRect, const PF_EffectWorld* src, const PF_CompositeMode* mode,
                    const PF_MaskWorld* mask, A_long destX, A_long destY, PF_EffectWorld* dst);

// One channel set of transfer_rect's blend, floats in, floats out.
struct TransferPixel {
  float a, r, g, b;
};
TransferPixel TransferBlend(PF_TransferMode mode, const TransferPixel& source, const TransferPixel& destination);

PF_Err SubpixelSampleFloat(PF_ProgPtr effectRef, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                           PF_PixelFloat* out);

}  // namespace kavo::pendrel
