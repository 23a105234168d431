#pragma once
// A stored layer picture: a private copy of a canvas.
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::lumo::lib {

struct CanvasCacheItem {
  CanvasPtr canvas;
};

using CanvasCacheItemPtr = std::shared_ptr<CanvasCacheItem>;

}  // namespace kavo::lumo::lib
