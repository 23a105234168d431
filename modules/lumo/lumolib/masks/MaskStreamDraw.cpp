/*
 * Draws flat float vertex arrays through a shared streaming buffer, or from client memory when no
 * buffer is usable. PlanStreamChunks cuts a draw that does not fit into runs that each fit the
 * buffer. For connected modes it repeats the vertices that a run needs from before its start.
 * DrawVertices copies each run into the mapped buffer and draws it. DrawRun enables the layout's
 * attributes around each draw.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/masks/MaskStreamDraw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/ScopeExit.h"
#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"

namespace kavo::lumo::lib {

namespace {

constexpr uint32_t kEdgeDirectionAttribute = 9;

struct Attribute {
  uint32_t index;
  int32_t components;
  size_t offsetFloats;
};

struct Layout {
  size_t floatsPerVertex;
  const Attribute* attributes;
  int32_t attributeCount;
};

constexpr Attribute kPointAttributes[] = {{zytl::gl::kPositionAttribute, 2, 0}};
constexpr Attribute kJoinAttributes[] = {{zytl::gl::kPositionAttribute, 2, 0}, {zytl::gl::kTexCoordAttribute, 2, 2}};
constexpr Attribute kEdgeAttributes[] = {{zytl::gl::kPositionAttribute, 2, 0},
                                         {zytl::gl::kTexCoordAttribute, 2, 2},
                                         {kEdgeDirectionAttribute, 2, 4}};
// The three layouts match the point, join and edge vertex lists of the mask geometry: 2, 4 and 6
// floats per vertex.
constexpr Layout kPointLayout{2, kPointAttributes, 1};
constexpr Layout kJoinLayout{4, kJoinAttributes, 2};
constexpr Layout kEdgeLayout{6, kEdgeAttributes, 3};

// Vertices per primitive of a mode that is cut into independent primitives
// (0 for the connected modes).
size_t IndependentUnit(uint32_t mode) {
  switch (mode) {
    case GL_POINTS: return 1;
    case GL_LINES: return 2;
    case GL_TRIANGLES: return 3;
    default: return 0;
  }
}

// Points the enabled attributes at `base` (client memory, or 0 for the start
// of the bound buffer), draws, and disables them again, also when a check
// throws.
void DrawRun(const Layout& layout, uintptr_t base, uint32_t mode, size_t count) {
  // Counts the attributes actually enabled, so that a check throwing partway through the loop
  // disables only those.
  int32_t enabled = 0;
  zytl::ScopeExit disable([&] {
    for (int32_t i = 0; i < enabled; ++i) glDisableVertexAttribArray(layout.attributes[i].index);
  });
  const GLsizei stride = static_cast<GLsizei>(layout.floatsPerVertex * sizeof(float));
  for (int32_t i = 0; i < layout.attributeCount; ++i) {
    const Attribute& a = layout.attributes[i];
    glEnableVertexAttribArray(a.index);
    ++enabled;
    glVertexAttribPointer(a.index, a.components, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(base + a.offsetFloats * sizeof(float)));
    zytl::gl::GLCheckRuntimeErrors();
  }
  glDrawArrays(mode, 0, static_cast<GLsizei>(count));
  zytl::gl::GLCheckRuntimeErrors();
}

void DrawVertices(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* vertices,
                  size_t count, const Layout& layout, uint32_t mode) {
  // A zero-count or null array draws nothing and leaves the buffer binding as it was.
  if (count == 0 || !vertices) return;
  const std::vector<StreamChunk> chunks =
      buffer && buffer->Name() != 0 ? PlanStreamChunks(mode, count, layout.floatsPerVertex, buffer->ByteSize())
                                    : std::vector<StreamChunk>();
  // No plan happens when there is no buffer, when the buffer has no name, or when a run cannot fit
  // or the mode is not handled. The whole array is then drawn from client memory with the array
  // buffer unbound.
  if (chunks.empty()) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    DrawRun(layout, reinterpret_cast<uintptr_t>(vertices), mode, count);
    return;
  }
  // A buffer whose target is 0 is used as an array buffer.
  const GLenum target = buffer->target ? buffer->target : GL_ARRAY_BUFFER;
  const size_t stride = layout.floatsPerVertex;
  // Unbinds on every exit, including a throw while mapping or drawing.
  zytl::ScopeExit unbind([&] {
    glBindBuffer(target, 0);
  });
  for (const StreamChunk& chunk : chunks) {
    glBindBuffer(target, buffer->Name());
    auto* mapped = static_cast<float*>(glMapBuffer(target, GL_WRITE_ONLY));
    zytl::gl::GLCheckRuntimeErrors();
    // A null mapping is reported as out of memory.
    if (!mapped) zytl::gl::ThrowForGLErrorCode(GL_OUT_OF_MEMORY);
    float* out = mapped;
    // Prefix vertices come first, so the repeated vertices start the run in the order the mode
    // needs.
    for (int32_t i = 0; i < chunk.prefixCount; ++i) {
      std::memcpy(out, vertices + chunk.prefix[i] * stride, stride * sizeof(float));
      out += stride;
    }
    std::memcpy(out, vertices + chunk.first * stride, chunk.count * stride * sizeof(float));
    glUnmapBuffer(target);
    zytl::gl::GLCheckRuntimeErrors();
    // Draws from offset 0 of the bound buffer, because the run was written at its start.
    DrawRun(layout, 0, mode, static_cast<size_t>(chunk.prefixCount) + chunk.count);
  }
}

}  // namespace

std::vector<StreamChunk> PlanStreamChunks(uint32_t mode, size_t vertexCount, size_t floatsPerVertex,
                                          int64_t bufferBytes) {
  std::vector<StreamChunk> chunks;
  if (vertexCount == 0 || floatsPerVertex == 0 || bufferBytes <= 0) return chunks;
  // Example: a 4096-byte buffer holds 4096 / 4 / 6 = 170 edge vertices.
  const size_t capacity = static_cast<size_t>(bufferBytes) / sizeof(float) / floatsPerVertex;
  if (capacity >= vertexCount) {
    chunks.push_back({{0, 0}, 0, 0, vertexCount});
    return chunks;
  }
  if (const size_t unit = IndependentUnit(mode)) {
    // Rounded down to whole primitives so none is split between runs. Example: 170 gives runs of
    // 168 triangle vertices.
    const size_t run = capacity / unit * unit;
    if (run == 0) return chunks;
    const size_t whole = vertexCount / unit * unit;  // a trailing partial primitive draws nothing
    for (size_t first = 0; first < whole; first += run) chunks.push_back({{0, 0}, 0, first, std::min(run, whole - first)});
    return chunks;
  }
  if (mode == GL_LINE_STRIP) {
    if (capacity < 2) return chunks;
    chunks.push_back({{0, 0}, 0, 0, capacity});
    for (size_t next = capacity; next < vertexCount;) {
      const size_t count = std::min(capacity - 1, vertexCount - next);
      // Each later strip run repeats the previous vertex so the segment across the cut is still
      // drawn.
      chunks.push_back({{next - 1, 0}, 1, next, count});
      next += count;
    }
    return chunks;
  }
  if (mode == GL_TRIANGLE_FAN) {
    if (capacity < 3) return chunks;
    chunks.push_back({{0, 0}, 0, 0, capacity});
    for (size_t next = capacity; next < vertexCount;) {
      const size_t count = std::min(capacity - 2, vertexCount - next);
      // A fan run repeats the centre (vertex 0) and the last vertex drawn. Example: capacity 10
      // and 25 vertices give runs 0-9, then {0, 9} + 10-17, then {0, 17} + 18-24.
      chunks.push_back({{0, next - 1}, 2, next, count});
      next += count;
    }
    return chunks;
  }
  if (mode == GL_TRIANGLE_STRIP) {
    // Runs restart on an even source index so every triangle keeps its
    // winding.
    if (capacity < 4) return chunks;
    const size_t firstRun = capacity / 2 * 2;
    chunks.push_back({{0, 0}, 0, 0, firstRun});
    for (size_t next = firstRun; next < vertexCount;) {
      // Example: capacity 7 gives a first run of 6 and later runs of two prefix vertices plus 4
      // new ones.
      const size_t count = std::min((capacity - 2) / 2 * 2, vertexCount - next);
      chunks.push_back({{next - 2, next - 1}, 2, next, count});
      next += count;
    }
    return chunks;
  }
  // Other modes return no chunks, so DrawVertices draws them from client memory.
  return chunks;
}

void StreamDraw2DPoints(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* points,
                        size_t count, uint32_t mode) {
  DrawVertices(buffer, points, count, kPointLayout, mode);
}

void StreamDrawBandVertices(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* vertices,
                            size_t count) {
  DrawVertices(buffer, vertices, count, kEdgeLayout, GL_TRIANGLES);
}

void StreamDrawJoinVertices(const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, const float* vertices,
                            size_t count) {
  DrawVertices(buffer, vertices, count, kJoinLayout, GL_TRIANGLES);
}

}  // namespace kavo::lumo::lib
