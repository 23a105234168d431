#pragma once
// GL handle types for headers that do not pull in the GL declarations.
#include <cstdint>

// Same declaration as GL's own: `typedef struct __GLsync* GLsync`.
struct __GLsync;

namespace zytl::gl {

using ZyGLsync = ::__GLsync*;

}  // namespace zytl::gl
