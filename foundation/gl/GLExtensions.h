#pragma once

namespace zytl::gl {

// Whether the current context lists the extension (GL_NUM_EXTENSIONS /
// glGetStringi). Asked of the driver itself: GLEW's flags are not filled in
// on an EGL context.
bool HasGLExtension(const char* name);

}  // namespace zytl::gl
