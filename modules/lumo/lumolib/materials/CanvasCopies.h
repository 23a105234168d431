#pragma once
// Copies of a canvas into a new pooled canvas, for the caches and the lit
// draws that keep a picture beyond the pass that made it.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::lumo::lib {

class CanvasSurface;
class ResourceManager;

// `output` becomes a new canvas over a texture of exactly the source's pixel
// size in the surface's bit depth, with the source's logical size and
// picture (copied at full quality). The surface ends bound with its active
// canvas attached, also when no canvas can be made (ZyGLexception "Could not
// create a Canvas", 1285), in which case `output` stays empty.
void CopyToNewCanvas(CanvasPtr& output, const std::shared_ptr<ResourceManager>& resources, const Canvas& source,
                     CanvasSurface& surface, int32_t quality);

// The same keeping the source texture's size, internal format, format and
// type; the copy runs at `quality`.
void CopyCanvas(CanvasPtr& output, const std::shared_ptr<ResourceManager>& resources, const Canvas& source,
                CanvasSurface& surface, int32_t quality);

}  // namespace kavo::lumo::lib
