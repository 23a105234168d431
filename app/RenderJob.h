#pragma once
// The example host's main job: one image through one 2D effect.
#include "app/Commands.h"

namespace pendrel::host {

// Arguments after "render" (see its --help). Writes nothing unless the
// whole render succeeded; the output has the input's size and orientation.
int RenderCommand(const Arguments& args);

}  // namespace pendrel::host
