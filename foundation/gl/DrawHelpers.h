#pragma once
// Client-memory vertex-array draws with the engine's fixed attribute
// numbers: 0 = position, 3 = colour, 8 = texture coordinate, 9 = the
// texture-mode pair of the layer emitters.
#include <cstdint>

namespace zytl::gl {

constexpr uint32_t kPositionAttribute = 0;
constexpr uint32_t kColorAttribute = 3;
constexpr uint32_t kTexCoordAttribute = 8;
constexpr uint32_t kTextureModeAttribute = 9;

// Vertices of (x, y, u, v).
void DrawTexturedArrays(const float* vertices, int32_t count, uint32_t mode);
// Vertices of (x, y, r, g, b, a).
void DrawColoredArrays(const float* vertices, int32_t count, uint32_t mode);
// Vertices of (x, y).
void DrawPositionArrays(const float* vertices, int32_t count, uint32_t mode);
// Vertices of the layer emitters: (x, y, u, v, mode, second word, r, g, b, a).
void DrawLayerVertexArrays(const float* vertices, int32_t count, uint32_t mode);
// Vertices of (x, y, z).
void DrawPosition3DArrays(const float* vertices, int32_t count, uint32_t mode);
// Vertices of (x, y, z, u, v): stride 20 bytes.
void DrawTexturedVertices(const float* vertices, int32_t count, uint32_t mode);
// Four vertices of (x, y, u, v, r, g, b, a) drawn as a triangle strip.
void DrawColoredTexturedQuad(const float* vertices);

void SetViewport(int32_t width, int32_t height);

// The bound draw framebuffer's colour cleared to transparent black over its
// whole extent, whatever the scissor and colour mask say; they and the
// clear colour are as they were afterwards.
void ClearColourToTransparent();

}  // namespace zytl::gl
