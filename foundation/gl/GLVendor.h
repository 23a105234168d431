#pragma once

namespace zytl::gl {

// True when GL_VENDOR or GL_RENDERER (lower-cased) contains "intel".
bool IsIntelGLVendor();

}  // namespace zytl::gl
