#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/ShaderPass.h"

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

void ShaderPass::DrawCanvas(Canvas& canvas, const float* vertices, size_t floatCount, uint32_t width,
                            uint32_t height, int32_t quality, ShaderState& state, int32_t program, bool marker) {
  state.ProgramTable()->At(program);  // refused before the state changes
  state.Release();
  canvas.DrawWithProgram(vertices, floatCount, width, height, quality, *state.ProgramTable(), program, marker);
}

// Nothing on the way of a fragment (blending, tests, culling, coverage,
// stipple, logic op) may act, and only the first draw buffer may be bound,
// the one the table's programs write.
bool FragmentsWriteAsShaded() {
  static constexpr GLenum kActing[] = {GL_BLEND,       GL_DEPTH_TEST,         GL_STENCIL_TEST,
                                       GL_COLOR_LOGIC_OP, GL_SCISSOR_TEST,     GL_CULL_FACE,
                                       GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SAMPLE_COVERAGE};
  for (const GLenum cap : kActing)
    if (glIsEnabled(cap)) return false;
  // Alpha test and stipple exist only outside a core profile.
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  if (!(profile & GL_CONTEXT_CORE_PROFILE_BIT) && (glIsEnabled(GL_ALPHA_TEST) || glIsEnabled(GL_POLYGON_STIPPLE)))
    return false;
  GLint polygonMode[2] = {GL_FILL, GL_FILL};
  glGetIntegerv(GL_POLYGON_MODE, polygonMode);
  if (polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL) return false;
  GLint second = GL_NONE;
  glGetIntegerv(GL_DRAW_BUFFER1, &second);
  return second == GL_NONE;
}

namespace {

// Whether the viewport took the size as asked (past the maximum it is
// clamped, and the quad with it).
bool ViewportIs(int32_t width, int32_t height) {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  return viewport[0] == 0 && viewport[1] == 0 && viewport[2] == width && viewport[3] == height;
}

}  // namespace

void DrawQuadWithProgram(float x, float y, int32_t width, int32_t height, ShaderState& state, float red, float green,
                         float blue, float alpha) {
  state.ProgramTable()->At(16);  // refused before any GL call
  const zytl::matl::ZyMatrix<4, 4, float> matrix = zytl::gl::PixelOrthoMatrix(width, height, width, height, 1.0f);
  // A clear over the whole viewport: the same pixels through glClear, which
  // costs a software rasteriser less than half a shaded pass.
  if (x == 0.0f && y == 0.0f && red == 0.0f && green == 0.0f && blue == 0.0f && alpha == 0.0f && width > 0 &&
      height > 0 && ViewportIs(width, height) && FragmentsWriteAsShaded()) {
    state.Release();
    glUseProgram(0);
    GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLint box[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glScissor(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glScissor(box[0], box[1], box[2], box[3]);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    zytl::gl::GLCheckRuntimeErrors();
    return;
  }
  state.UseTableProgram(16, matrix, 0, 0);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float vertices[24] = {x,     y,     red, green, blue, alpha, x + w, y,     red, green, blue, alpha,
                              x,     y + h, red, green, blue, alpha, x + w, y + h, red, green, blue, alpha};
  zytl::gl::DrawColoredArrays(vertices, 4, GL_TRIANGLE_STRIP);
  state.Release();
}

}  // namespace kavo::lumo::lib
