#pragma once
// The pieces of an OpenFX transition render that stand on their own: the
// action time and progress of a frame within the transition, and the
// input frames fetched before the render lock.
#include <cstddef>
#include <utility>
#include <vector>

#include "ofx/host/ClipRenderNeeds.h"

namespace kavo::pendrel::OFX {

// Input frames a transition render fetches before its render lock; frames
// past these are fetched when the plug-in asks for them.
constexpr int kMaxTransitionPrefetchFrames = 64;

struct TransitionMoment {
  double time = 0.0;      // frames since the first frame of the transition
  double progress = 0.0;  // 0 .. 1
};
// A frame outside the transition still gets a progress within 0 .. 1; a
// transition of one frame has progress 0.
TransitionMoment TransitionMomentAt(int frame, int firstFrame, int lastFrame);

// (entry index, time) of every frame to prefetch, in entry and range
// order, at most kMaxTransitionPrefetchFrames; ranges that are not finite
// or run backwards are skipped.
std::vector<std::pair<size_t, double>> TransitionPrefetchFrames(const std::vector<ClipRenderNeeds>& clips);

}  // namespace kavo::pendrel::OFX
