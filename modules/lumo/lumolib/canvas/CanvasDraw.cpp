/*
 * Draws a four-vertex textured strip into the attached target through a canvas's sizes, then can
 * blend a flat-colour marker square over it. Every check runs before the canvas is resized, and
 * each draw ends with no program in use.
 */
#include <GL/glew.h>

#include <stdexcept>

#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

constexpr int32_t kFlatColourProgram = 16;

bool TakesColouredVertices(int32_t program) { return program == 18 || program == 19; }

}  // namespace

void Canvas::DrawWithProgram(const float* vertices, size_t floatCount, uint32_t width_, uint32_t height_,
                             int32_t quality, const ShaderProgramTable& table, int32_t program, bool marker) {
  // Looked up only for its throw, so a missing program or marker program fails before SetSize
  // changes the canvas.
  table.At(program);
  if (marker) table.At(kFlatColourProgram);
  const size_t needed = TakesColouredVertices(program) ? 32 : 16;
  if (!vertices || floatCount < needed) throw std::invalid_argument("DrawWithProgram: too few vertex floats");
  // Result unused: called only so that an out-of-range quality throws here.
  QualityFactor(quality);

  SetSize(width_, height_, quality);
  // Logical size first, then pixel size. At quality 0, a 1920 x 1080 picture in a large enough
  // texture gets 480 x 270 pixels under the same 1920 x 1080 coordinates.
  const zytl::matl::ZyMatrix<4, 4, float> matrix =
      zytl::gl::PixelOrthoMatrix(static_cast<int32_t>(width_), static_cast<int32_t>(height_),
                                 static_cast<int32_t>(pixelWidth), static_cast<int32_t>(pixelHeight), 1.0f);
  table.UseProgram(program, matrix, 0.0f, 0.0f);
  glEnable(texture->target);
  GLCheckRuntimeErrors();
  if (TakesColouredVertices(program)) {
    zytl::gl::DrawColoredTexturedQuad(vertices);
  } else {
    zytl::gl::DrawTexturedArrays(vertices, 4, GL_TRIANGLE_STRIP);
  }
  glDisable(texture->target);
  glUseProgram(0);
  GLCheckRuntimeErrors();
  if (!marker) return;

  const ShaderProgramTable::Entry& flat = table.At(kFlatColourProgram);
  glEnable(GL_BLEND);
  // Premultiplied over: the green at alpha 0.5 below adds full green and halves what lies beneath.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(flat.program->Name());
  GLCheckRuntimeErrors();
  glUniformMatrix4fv(flat.matrixLocation, 1, GL_FALSE, matrix.Data());
  GLCheckRuntimeErrors();
  const float g[4] = {0.0f, 1.0f, 0.0f, 0.5f};
  const float square[24] = {0.0f,   0.0f,   g[0], g[1], g[2], g[3], 200.0f, 0.0f,   g[0], g[1], g[2], g[3],
                            0.0f,   200.0f, g[0], g[1], g[2], g[3], 200.0f, 200.0f, g[0], g[1], g[2], g[3]};
  zytl::gl::DrawColoredArrays(square, 4, GL_TRIANGLE_STRIP);
  glUseProgram(0);
  GLCheckRuntimeErrors();
  glDisable(GL_BLEND);
  // Ends with blending off and the blend function at (GL_ONE, GL_ONE), as DrawFlat does.
  glBlendFunc(GL_ONE, GL_ONE);
}

}  // namespace kavo::lumo::lib
