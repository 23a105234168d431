#pragma once
// Drawing vertex arrays through a vertex buffer in buffer-sized chunks, or
// from client memory. Chunks are cut at whole primitives: a triangle list
// chunk holds whole triangles, a fan chunk repeats the centre and the last
// vertex of the chunk before it, a strip chunk its last two vertices, so a
// chunked draw covers exactly the pixels the unchunked one covers. A buffer
// too small for one primitive, and a mode that cannot be cut (line loops),
// draw from client memory instead.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zytl::gl {
class ZyVertexBufferObject;
}

namespace kavo::lumo::lib {

struct StreamChunk {
  // Vertices repeated ahead of the run (fan centre and last vertex, strip
  // tail), by index into the source.
  size_t prefix[2] = {0, 0};
  int32_t prefixCount = 0;
  // The run of source vertices that follows.
  size_t first = 0;
  size_t count = 0;
};

// The chunks a draw of `vertexCount` vertices of `floatsPerVertex` floats
// with GL primitive `mode` takes through a buffer of `bufferBytes` bytes.
// Empty when it has to draw from client memory (or there is nothing).
std::vector<StreamChunk> PlanStreamChunks(uint32_t mode, size_t vertexCount, size_t floatsPerVertex,
                                          int64_t bufferBytes);

// `count` 2D points (attribute 0) drawn with `mode`.
void StreamDraw2DPoints(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* points,
                        size_t count, uint32_t mode);
// `count` band edge vertices (x, y at attribute 0, s, t at 8, a, b at 9)
// drawn as GL_TRIANGLES.
void StreamDrawBandVertices(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* vertices,
                            size_t count);
// `count` band join vertices (x, y at attribute 0, u, v at 8) drawn as
// GL_TRIANGLES.
void StreamDrawJoinVertices(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* vertices,
                            size_t count);

}  // namespace kavo::lumo::lib
