/*
 * Builds the particle sprite. ParticleSpriteTexels computes a radial smoothstep falloff for each
 * texel and writes the same byte to all four channels, so the colour is white premultiplied by
 * alpha. MakeParticleSprite uploads those bytes, sets edge clamping and restores the caller's 2D
 * texture binding.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/ParticleSprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"

namespace kavo::lumo {

std::vector<uint8_t> ParticleSpriteTexels() {
  constexpr int n = kParticleSpriteSize;
  std::vector<uint8_t> texels(static_cast<size_t>(n) * n * 4);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Texel centres are mapped to the range -0.5 to 0.5. For n = 32, x = 0 gives dx = 0.5/32 -
      // 0.5 = -0.484.
      const float dx = (static_cast<float>(x) + 0.5f) / n - 0.5f;
      const float dy = (static_cast<float>(y) + 0.5f) / n - 0.5f;
      // 0 at the centre, 1 on the rim.
      const float r = std::min(1.0f, 2.0f * std::sqrt(dx * dx + dy * dy));
      const float s = 1.0f - r;
      // This is smoothstep of s. For example, s = 0.5 gives 0.25 * 2 = 0.5, which rounds to byte
      // 128. Any r clamped to 1 gives 0, so everything outside the inscribed circle is
      // transparent.
      const float alpha = s * s * (3.0f - 2.0f * s);
      const auto byte = static_cast<uint8_t>(std::lround(alpha * 255.0f));
      std::fill_n(texels.begin() + (static_cast<size_t>(y) * n + x) * 4, 4, byte);
    }
  }
  return texels;
}

std::shared_ptr<zytl::gl::ZyTexture> MakeParticleSprite() {
  const std::vector<uint8_t> texels = ParticleSpriteTexels();
  // The current binding is saved because the wrap parameters below can only be set with the new
  // texture bound; it is put back afterwards.
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  auto texture = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA8, kParticleSpriteSize, kParticleSpriteSize, GL_RGBA,
                                                       GL_UNSIGNED_BYTE, kParticleSpriteSize * 4, texels.data(),
                                                       GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, texture->Name());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  zytl::gl::GLCheckRuntimeErrors();
  return texture;
}

}  // namespace kavo::lumo
