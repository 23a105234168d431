/*
 * Names the host-table render-context values after the SDK's KAVO_CONTEXT constants, so each
 * enumerator equals the number the SDK defines.
 */
#pragma once
// What the host table's render-context word points to in a call.
#include <cstdint>

#include "sdk/kavo/KavoConstants.h"

namespace kavo::pendrel {

// The int32_t underlying type keeps the enum the width of the host table's word.
enum RenderContextType : int32_t {
  RenderContext2D = KAVO_CONTEXT_2D,
  RenderContextAudio = KAVO_CONTEXT_AUDIO,
  RenderContextVideoTransition = KAVO_CONTEXT_VIDEO_TRANSITION,
  RenderContextAudioTransition = KAVO_CONTEXT_AUDIO_TRANSITION,
  RenderContextCustomUI = KAVO_CONTEXT_CUSTOM_UI,
  RenderContextGeometry = KAVO_CONTEXT_GEOMETRY,
  RenderContextBehaviorTransform = KAVO_CONTEXT_BEHAVIOR_TRANSFORM,
  RenderContextBehaviorOpacity = KAVO_CONTEXT_BEHAVIOR_OPACITY,
  RenderContextSubObject = KAVO_CONTEXT_SUB_OBJECT,
  RenderContextBehaviorSimulation = KAVO_CONTEXT_BEHAVIOR_SIMULATION
};

}  // namespace kavo::pendrel
