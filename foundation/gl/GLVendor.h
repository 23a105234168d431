#pragma once

namespace zytl::gl {

// True when GL_VENDOR or GL_RENDERER (lower-cased) contains "intel", unless
// a test forced the answer.
bool IsIntelGLVendor();

// Makes IsIntelGLVendor() answer `intel` (1) or not (0) on every thread, so
// that the Intel-only paths run on other drivers; -1 asks the driver again.
void ForceIntelGLVendorForTesting(int intel);

// The same test on given texts (null counts as empty), so that it can be
// tried on drivers other than the one at hand.
bool IsIntelGLVendor(const char* vendor, const char* renderer);

}  // namespace zytl::gl
