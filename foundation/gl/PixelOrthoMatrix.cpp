/*
 * Sets the viewport and builds an orthographic projection from image pixels to clip space, with a
 * horizontal squeeze and shift for non-square pixels.
 */
#include <GL/glew.h>

#include "foundation/gl/PixelOrthoMatrix.h"

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/zytl/matl/Fuzzy.h"

namespace zytl::gl {

zytl::matl::ZyMatrix<4, 4, float> PixelOrthoMatrix(int32_t width, int32_t height, int32_t viewportWidth,
                                                   int32_t viewportHeight, float pixelAspect) {
  glViewport(0, 0, viewportWidth, viewportHeight);
  GLCheckRuntimeErrors();
  zytl::matl::ZyMatrix<4, 4, float> m;
  m.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  // With square pixels the plain projection is returned, and the fuzzy compare keeps values a
  // rounding step from 1 on that path.
  if (zytl::matl::FuzzyEqualFloat(pixelAspect, 1.0f)) return m;
  zytl::matl::ZyMatrix<4, 4, float> s;
  s.Scale(1.0f / pixelAspect, 1.0f, 1.0f);
  zytl::matl::ZyMatrix<4, 4, float> t;
  // With the shift applied before the 1/aspect scale, w=100 and aspect 2 send x=0 to (0+50)/2=25
  // and x=100 to 75, which centres the image.
  t.Translate((pixelAspect - 1.0f) * 0.5f * static_cast<float>(width), 0.0f, 0.0f);
  s = s * t;
  m = m * s;
  return m;
}

}  // namespace zytl::gl
