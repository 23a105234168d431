#pragma once
// Depth read-back and depth set-up by plain GL, beside the colour read-back
// of Pixels.h: the tests' oracle for what the renderer's depth code wrote.
// Every call leaves the framebuffer, texture and render-buffer bindings as
// it found them.
#include <vector>

namespace pendrel::test {

// Level 0 of a depth texture, rows bottom-up.
std::vector<float> ReadDepthTexture(unsigned texture, int width, int height);
// A GL_DEPTH_COMPONENT32F render buffer (multisample ones resolved by a
// blit), rows bottom-up.
std::vector<float> ReadDepthRenderBuffer(unsigned renderBuffer, int width, int height);
// Writes `depths` (width x height, rows bottom-up) into a
// GL_DEPTH_COMPONENT32F render buffer of that size; every sample of a
// multisample one gets its pixel's value.
void WriteDepthRenderBuffer(unsigned renderBuffer, int width, int height, const std::vector<float>& depths);

}  // namespace pendrel::test
