#pragma once
// The renderer library's first blend programs: mode 0 normal, drawn in place
// with GL blending (mask on unit 1), and mode 4 multiply, which reads the
// destination from unit 1 (mask on unit 2). Both draw flat quads through the
// textured canvas vertex stage; the source is on unit 0.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo {

class LumoBlendProgramSet : public lib::BlendProgramSet {
 public:
  static constexpr int32_t kNormal = 0;
  static constexpr int32_t kMultiply = 4;

  struct Program {
    std::shared_ptr<zytl::gl::ZyShaderProgram> program;
    int32_t matrixLocation = -1;
    int32_t sourceLocation = -1;       // sampler, unit 0
    int32_t destinationLocation = -1;  // sampler, unit 1 (destination-reading modes)
    int32_t maskLocation = -1;         // sampler
    int32_t useMaskLocation = -1;      // int: 1 when a mask is bound
  };

  // Each program is built the first time its mode is used (in a current GL
  // context) and kept; a failed build throws there and is tried again next
  // time.
  LumoBlendProgramSet();

  bool IsInPlace(int32_t group, int32_t blendMode) const override;
  // The program of a mode (std::out_of_range for another).
  const Program& ProgramFor(int32_t blendMode) const;
  // Makes the mode's program current with its samplers set for the bracket's
  // units and `matrix` (16 floats) as the projection.
  void Use(int32_t blendMode, const float* matrix, bool withMask) const;

 private:
  mutable Program normal_;
  mutable Program multiply_;
};

}  // namespace kavo::lumo
