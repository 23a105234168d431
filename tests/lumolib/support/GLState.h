#pragma once
// GL state queries and pattern textures for the canvas tests.
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/Pixels.h"

namespace zytl::gl {
class ZyTexture;
}

namespace pendrel::test {

// Texture bound to `target` on `unit` (GL_TEXTUREi); the active unit is kept.
unsigned BoundTexture(unsigned unit, unsigned target);
unsigned ActiveTextureUnit();
unsigned FramebufferBinding(unsigned binding = 0x8CA6 /* GL_FRAMEBUFFER_BINDING */);
// Object name at `attachment` of framebuffer `fb`; the binding is kept.
unsigned AttachedName(unsigned fb, unsigned attachment);
// Framebuffer 0, unit 0 active, nothing bound on units 0-7, blending,
// scissor test and program off, every colour channel written.
void ResetGLState();

// Texel (x, y) of the 4x4-block pattern: each block a colour of its own.
RGBA8 BlockPattern(int x, int y);
// A w x h RGBA8 texture (GL_RGBA storage, linear filtering) holding
// `pixels`, row 0 first; the 2D binding of the active unit is kept.
std::shared_ptr<zytl::gl::ZyTexture> MakeTextureRGBA8(const std::vector<RGBA8>& pixels, int width, int height);
// A w x h RGBA8 texture (GL_RGBA storage) holding BlockPattern.
std::shared_ptr<zytl::gl::ZyTexture> MakePatternTexture(int width, int height);
std::vector<RGBA8> PatternPixels(int width, int height);

}  // namespace pendrel::test
