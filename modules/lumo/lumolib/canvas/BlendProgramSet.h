#pragma once
// The renderer's programs that blend a picture onto a destination, by
// program group and blend mode. Made by the renderer library; the canvas
// surface only asks whether a mode draws in place.
#include <cstdint>

namespace kavo::lumo::lib {

class BlendProgramSet {
 public:
  virtual ~BlendProgramSet() = default;

  // True: the mode draws straight into the destination with GL blending (a
  // mask on unit 1). False: its program reads the destination from unit 1
  // (a mask on unit 2) and writes a separate target. A group or mode the set
  // does not have throws std::out_of_range.
  virtual bool IsInPlace(int32_t group, int32_t blendMode) const = 0;
};

// The group the canvas surface's blend brackets ask about.
constexpr int32_t kBlendProgramGroupQuads = 1;

}  // namespace kavo::lumo::lib
