#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"

#include <algorithm>
#include <stdexcept>

namespace kavo::lumo::lib {

int32_t BlendProgramSet::SplitLightPasses(int32_t lightCount, int32_t perPass, std::vector<LightRange>& ranges) const {
  ranges.clear();
  if (lightCount <= 0) return 0;
  // A program that claims no room still draws one light a pass: a zero
  // would divide by nothing and a negative would never end the loop.
  const int32_t step = std::max(perPass, 1);
  for (int32_t first = 0; first < lightCount; first += std::min(step, lightCount - first)) {
    ranges.emplace_back(first, first + std::min(step, lightCount - first) - 1);
  }
  return static_cast<int32_t>(ranges.size()) - 1;
}

void BlendProgramSet::DrawLit(const LitDrawRequest&) const {
  throw std::logic_error("This blend program set has no lit programs");
}

}  // namespace kavo::lumo::lib
