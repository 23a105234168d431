#pragma once
// Fresh identifiers for new project objects.
#include "foundation/zytl/ZyID.h"

namespace kavo::project {

// A random (version 4) identifier; never the null identifier.
zytl::ZyID NewObjectID();

}  // namespace kavo::project
