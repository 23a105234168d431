#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pendrel::test {

using RGBA8 = std::array<uint8_t, 4>;
using RGBAF = std::array<float, 4>;

// Reads back from the framebuffer bound for reading (rows bottom-up, as GL).
std::vector<RGBA8> ReadPixelsRGBA8(int x, int y, int width, int height);
std::vector<RGBAF> ReadPixelsFloat(int x, int y, int width, int height);
RGBA8 ReadPixelRGBA8(int x, int y);
RGBAF ReadPixelFloat(int x, int y);

// Reads a whole 2D texture's level 0.
std::vector<RGBA8> ReadTextureRGBA8(unsigned texture, int width, int height);

}  // namespace pendrel::test
