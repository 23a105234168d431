#include "modules/lumo/lumolib/masks/MaskDataList.h"

#include "modules/lumo/lumolib/masks/BezierPath.h"
#include "modules/lumo/lumolib/masks/MaskData.h"

namespace kavo::lumo::lib {

std::shared_ptr<MaskDataList> CreateMaskDataList() {
  auto list = std::make_shared<MaskDataList>();
  list->frames.reserve(20);
  return list;
}

bool MaskTakesPart(const MaskData& mask) {
  return mask.visible && mask.blendMode != 0 && mask.path && mask.path->closed && !mask.path->curves.empty();
}

}  // namespace kavo::lumo::lib
