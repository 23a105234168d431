#pragma once

namespace zytl::gl {

// True when GL_VENDOR or GL_RENDERER (lower-cased) contains "intel".
bool IsIntelGLVendor();

// The same test on given texts (null counts as empty), so that it can be
// tried on drivers other than the one at hand.
bool IsIntelGLVendor(const char* vendor, const char* renderer);

}  // namespace zytl::gl
