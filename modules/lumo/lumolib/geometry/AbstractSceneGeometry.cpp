/*
 * Holds the interface's defaulted destructor, defined out of line.
 */
#include "modules/lumo/lumolib/geometry/AbstractSceneGeometry.h"

namespace kavo::lumo::lib {

AbstractSceneGeometry::~AbstractSceneGeometry() = default;

}  // namespace kavo::lumo::lib
