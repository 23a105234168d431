#pragma once
// Keeps an effect's positions in place on its picture when the carrier's
// size changes: 2D points follow both ratios, the floats the plug-in named
// scale-based follow the height ratio.
#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class PluginFile;

// False without change for equal sizes and for a size with a zero or
// non-finite component. Every value is read and checked before the first is
// written, so a value of the wrong type (the line `errorPrefix` + its text on
// standard output, false) leaves the effect as it was. With `defaultsOnly`
// only default values change and no control is redrawn.
bool RescalePositionControls(const PluginFile& file, project::AbstractPluginInstance* instance,
                             const zytl::matl::ZyPoint<2, float>& oldSize,
                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly,
                             const char* errorPrefix);

}  // namespace kavo::pendrel
