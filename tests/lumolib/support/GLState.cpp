/*
 * GL helpers for the canvas tests: binding queries that restore the state they touch, a reset to a
 * known baseline, and block-pattern textures.
 */
#include <GL/glew.h>

#include "tests/lumolib/support/GLState.h"

#include "foundation/gl/ZyTexture.h"

namespace pendrel::test {

unsigned ActiveTextureUnit() {
  GLint unit = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  return static_cast<unsigned>(unit);
}

// The active unit is switched only for the query and then restored. Any target other than
// rectangle or cube map is read through the 2D binding.
unsigned BoundTexture(unsigned unit, unsigned target) {
  const unsigned saved = ActiveTextureUnit();
  glActiveTexture(unit);
  GLenum binding = GL_TEXTURE_BINDING_2D;
  if (target == GL_TEXTURE_RECTANGLE) binding = GL_TEXTURE_BINDING_RECTANGLE;
  if (target == GL_TEXTURE_CUBE_MAP) binding = GL_TEXTURE_BINDING_CUBE_MAP;
  GLint name = 0;
  glGetIntegerv(binding, &name);
  glActiveTexture(saved);
  return static_cast<unsigned>(name);
}

unsigned FramebufferBinding(unsigned binding) {
  GLint name = 0;
  glGetIntegerv(binding, &name);
  return static_cast<unsigned>(name);
}

// The current binding is read before fb is bound for the query and rebound afterwards.
unsigned AttachedName(unsigned fb, unsigned attachment) {
  const unsigned saved = FramebufferBinding();
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  GLint name = 0;
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, saved);
  return static_cast<unsigned>(name);
}

// Only units 0 to 7 are cleared. The closing loop drains every pending error flag, so a later
// glGetError check sees only errors raised after the reset.
void ResetGLState() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (unsigned unit = 0; unit < 8; ++unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_RECTANGLE, 0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ZERO);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glUseProgram(0);
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Texel (5, 9) lies in block (1, 2): red 24, green 40, blue 240 because 1 + 2 is odd, alpha 255 -
// (5 % 4) * 40 = 215. Red and green wrap once a block index passes 15.
RGBA8 BlockPattern(int x, int y) {
  const int bx = x / 4;
  const int by = y / 4;
  return {static_cast<uint8_t>(bx * 16 + 8), static_cast<uint8_t>(by * 16 + 8),
          static_cast<uint8_t>(((bx + by) % 2) * 200 + 40), static_cast<uint8_t>(255 - ((bx * 3 + by) % 4) * 40)};
}

std::vector<RGBA8> PatternPixels(int width, int height) {
  std::vector<RGBA8> pixels;
  pixels.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels.push_back(BlockPattern(x, y));
  }
  return pixels;
}

std::shared_ptr<zytl::gl::ZyTexture> MakePatternTexture(int width, int height) {
  return MakeTextureRGBA8(PatternPixels(width, height), width, height);
}

// The active unit's 2D binding is saved before the texture is built and restored afterwards; rows
// are passed with a stride of width * 4 bytes.
std::shared_ptr<zytl::gl::ZyTexture> MakeTextureRGBA8(const std::vector<RGBA8>& pixels, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, width * 4,
                                                       pixels.data(), GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return texture;
}

}  // namespace pendrel::test
