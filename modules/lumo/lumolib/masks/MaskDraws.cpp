// The two draws of a mask outline: the even-odd interior through the
// stencil, and the distance band by minimum blending.
#include <GL/glew.h>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "modules/lumo/lumolib/masks/BezierPath.h"
#include "modules/lumo/lumolib/masks/MaskStreamDraw.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

namespace {
// Program of the shader program table that outputs the bound texture at
// the texture coordinate.
constexpr int32_t kTexturedCopyProgram = 3;
}  // namespace

void BezierPath::DrawInterior(int32_t width, int32_t height,
                              const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer) {
  using zytl::gl::GLCheckRuntimeErrors;
  // Geometry emptied by TransformQuadList is rebuilt here on demand.
  if (fanVertices.empty()) RebuildGeometry();
  // Returns before any GL state is changed when the outline gives no fan.
  if (fanVertices.empty()) return;
  glEnable(GL_STENCIL_TEST);
  glClearStencil(0);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // GL_NEVER makes every fragment fail, so only the stencil fail action runs and nothing is drawn
  // to colour.
  glStencilFunc(GL_NEVER, 0, 1);
  // Each fan triangle inverts the bit it covers, so pixels covered an odd number of times end with
  // stencil 1. This is the even-odd inside.
  glStencilOp(GL_INVERT, GL_INVERT, GL_INVERT);
  GLCheckRuntimeErrors();
  StreamDraw2DPoints(buffer, fanVertices.data(), fanVertices.size() / 2, GL_TRIANGLE_FAN);
  // Only pixels with stencil 1 pass when the covering rectangle is drawn.
  glStencilFunc(GL_EQUAL, 1, 1);
  // Zeroing on every outcome leaves the stencil cleared for the next mask.
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLCheckRuntimeErrors();
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Two triangles as a strip covering the whole width x height target; the stencil limits them to
  // the interior.
  const float rectangle[] = {0.0f, 0.0f, w, 0.0f, 0.0f, h, w, h};
  zytl::gl::DrawPositionArrays(rectangle, 4, GL_TRIANGLE_STRIP);
  glDisable(GL_STENCIL_TEST);
  GLCheckRuntimeErrors();
}

void BezierPath::DrawFeatherBand(const Matrix4& matrix, uint32_t joinTexture, uint32_t edgeTexture,
                                 const std::shared_ptr<zytl::gl::ZyVertexBufferObject>& buffer, ShaderState& state) {
  using zytl::gl::GLCheckRuntimeErrors;
  // Join vertices are the test for stale geometry; edge vertices are built in the same rebuild.
  if (joinVertices.empty()) RebuildGeometry();
  const auto pass = [&](uint32_t texture, const std::vector<float>& vertices, size_t floatsPerVertex, bool edges) {
    // Fewer than four floats cannot hold even one join vertex, so that pass is skipped.
    if (vertices.size() < 4) return;
    state.UseTableProgram(kTexturedCopyProgram, matrix, 0, 0);
    glEnable(GL_BLEND);
    // GL_MIN keeps the smallest distance where band pieces of neighbouring edges and corners
    // overlap.
    glBlendEquation(GL_MIN);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLCheckRuntimeErrors();
    // Joins carry 4 floats per vertex and edges 6, matching the join and edge layouts of the
    // stream draw.
    const size_t count = vertices.size() / floatsPerVertex;
    if (edges)
      StreamDrawBandVertices(buffer, vertices.data(), count);
    else
      StreamDrawJoinVertices(buffer, vertices.data(), count);
    glDisable(GL_BLEND);
    // Each pass restores blending to off with GL_FUNC_ADD and releases the program, so the second
    // pass starts from the same state as the first.
    glBlendEquation(GL_FUNC_ADD);
    GLCheckRuntimeErrors();
    state.Release();
  };
  pass(joinTexture, joinVertices, 4, false);
  pass(edgeTexture, edgeVertices, 6, true);
}

}  // namespace kavo::lumo::lib
