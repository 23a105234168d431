/*
 * Reads pixels back from GL into packed vectors, either from the framebuffer bound for reading or
 * from a 2D texture's level 0. Each call sets the pack alignment it needs, and the texture reader
 * puts back the 2D binding it found.
 */
#include "tests/support/Pixels.h"

#include <GL/glew.h>

namespace pendrel::test {

std::vector<RGBA8> ReadPixelsRGBA8(int x, int y, int width, int height) {
  std::vector<RGBA8> out(static_cast<size_t>(width) * height);
  // Alignment 1 puts the rows back to back in the vector, with no padding between them.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

std::vector<RGBAF> ReadPixelsFloat(int x, int y, int width, int height) {
  std::vector<RGBAF> out(static_cast<size_t>(width) * height);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(x, y, width, height, GL_RGBA, GL_FLOAT, out.data());
  return out;
}

// A 1x1 read gives a vector of exactly one element.
RGBA8 ReadPixelRGBA8(int x, int y) { return ReadPixelsRGBA8(x, y, 1, 1)[0]; }
RGBAF ReadPixelFloat(int x, int y) { return ReadPixelsFloat(x, y, 1, 1)[0]; }

std::vector<RGBA8> ReadTextureRGBA8(unsigned texture, int width, int height) {
  std::vector<RGBA8> out(static_cast<size_t>(width) * height);
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  // Restores the binding read above, so the caller's texture state is left as it was found.
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  return out;
}

}  // namespace pendrel::test
