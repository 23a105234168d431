#pragma once
// GL scaffolding of the mask draw tests: a target with a stencil, and
// float read-back of textures.
#include <GL/glew.h>

#include <vector>

#include "foundation/gl/PixelOrthoMatrix.h"

namespace pendrel::test::masks {

// A framebuffer with a size x size texture of `format` and a depth-stencil
// render buffer, bound while it lives, viewport on it.
class MaskTarget {
 public:
  MaskTarget(int size, GLenum format) : size_(size) {
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), size, size, 0, GL_RGBA, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size, size);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &fb_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    glViewport(0, 0, size, size);
  }
  ~MaskTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb_);
    glDeleteRenderbuffers(1, &depthStencil_);
    glDeleteTextures(1, &texture_);
  }
  MaskTarget(const MaskTarget&) = delete;
  MaskTarget& operator=(const MaskTarget&) = delete;

  void Clear(float value) {
    glClearColor(value, value, value, value);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
  }
  // Red channel, rows bottom-up.
  std::vector<float> Red() const {
    std::vector<float> rgba(static_cast<size_t>(size_) * size_ * 4);
    glReadPixels(0, 0, size_, size_, GL_RGBA, GL_FLOAT, rgba.data());
    std::vector<float> red(static_cast<size_t>(size_) * size_);
    for (size_t i = 0; i < red.size(); ++i) red[i] = rgba[i * 4];
    return red;
  }
  zytl::matl::ZyMatrix<4, 4, float> Matrix() const { return zytl::gl::PixelOrthoMatrix(size_, size_, size_, size_, 1.0f); }

 private:
  int size_;
  GLuint texture_ = 0, depthStencil_ = 0, fb_ = 0;
};

// Alpha of level 0 of a 2D texture, rows bottom-up.
inline std::vector<float> TextureAlpha(GLuint texture, int width, int height) {
  std::vector<float> rgba(static_cast<size_t>(width) * height * 4);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  std::vector<float> alpha(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = rgba[i * 4 + 3];
  return alpha;
}

}  // namespace pendrel::test::masks
