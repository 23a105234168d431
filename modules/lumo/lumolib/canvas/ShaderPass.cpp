#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/ShaderPass.h"

#include "foundation/gl/DrawHelpers.h"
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

void DrawQuadWithProgram(float x, float y, int32_t width, int32_t height, ShaderState& state, float red, float green,
                         float blue, float alpha) {
  state.ProgramTable()->At(16);  // refused before any GL call
  const zytl::matl::ZyMatrix<4, 4, float> matrix = zytl::gl::PixelOrthoMatrix(width, height, width, height, 1.0f);
  state.UseTableProgram(16, matrix, 0, 0);
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const float vertices[24] = {x,     y,     red, green, blue, alpha, x + w, y,     red, green, blue, alpha,
                              x,     y + h, red, green, blue, alpha, x + w, y + h, red, green, blue, alpha};
  zytl::gl::DrawColoredArrays(vertices, 4, GL_TRIANGLE_STRIP);
  state.Release();
}

}  // namespace kavo::lumo::lib
