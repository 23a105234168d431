#include "modules/lumo/lumolib/geometry/TriangleListProcessing.h"

#include <stdexcept>

namespace kavo::lumo::lib {

void ProjectEffectTriangleListsParallel(EffectTriangleListSource&, int32_t, std::shared_ptr<Camera>,
                                        std::shared_ptr<Camera>, const std::vector<std::shared_ptr<TriangleList>>&) {
  throw std::logic_error("effect layers' own lists are not prepared yet");
}

}  // namespace kavo::lumo::lib
