#pragma once
// Keeps an effect's positions in place on its picture when the carrier's
// size changes: 2D points follow both ratios, the floats the plug-in named
// scale-based follow the height ratio.
#include <functional>
#include <string>

#include "foundation/zytl/matl/ZyVector.h"

namespace kavo::project {
class AbstractPluginInstance;
class AbstractPluginManager;
}  // namespace kavo::project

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

// The same for any plug-in kind: `isScaleBased` names the scale-based
// floats; each changed control is redrawn through `manager`'s host
// callbacks (none: not redrawn).
using ScaleBasedQuery = std::function<bool(const std::string& name)>;
bool RescalePositionControls(project::AbstractPluginManager* manager, const ScaleBasedQuery& isScaleBased,
                             project::AbstractPluginInstance* instance,
                             const zytl::matl::ZyPoint<2, float>& oldSize,
                             const zytl::matl::ZyPoint<2, float>& newSize, bool defaultsOnly,
                             const char* errorPrefix);

}  // namespace kavo::pendrel
