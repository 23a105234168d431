#pragma once
// The control flag bits the engine itself reads; every other bit goes to the
// node untouched.
#include "sdk/kavo/KavoConstants.h"

namespace kavo::pendrel::params {

constexpr int kAnimatable = KAVO_CONTROL_ANIMATABLE;
constexpr int kHidden = KAVO_CONTROL_HIDDEN;
constexpr int kNoIgnoreInvisible = KAVO_CONTROL_NO_IGNORE_INVISIBLE | KAVO_CONTROL_NO_IGNORE_INVISIBLE_ALT;
constexpr int kNoNotifications = KAVO_CONTROL_NO_NOTIFICATIONS;
constexpr int kHostOwned = KAVO_CONTROL_HOST_OWNED;
constexpr int kNoSerialization = KAVO_CONTROL_NO_SERIALIZATION;
constexpr int kParentingChain = KAVO_CONTROL_PARENTING_CHAIN;
constexpr int kLayerAttachment = KAVO_CONTROL_LAYER_ATTACHMENT;

// Write flags of the value setters.
constexpr int kWriteBit3 = KAVO_WRITE_BIT3;
constexpr int kWriteKeyframe = KAVO_WRITE_KEYFRAME;

// Suffix of a layer picker's "Ignore Invisible Layers" companion property.
constexpr char kIgnoreInvisibleSuffix[] = ":IgnoreInvisible";

}  // namespace kavo::pendrel::params
