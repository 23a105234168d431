#pragma once
// A small RGBA8 framebuffer cleared to transparent black, bound with its
// viewport and a modelview that maps its pixels (x right, y up) to clip
// space, as a viewer sets one up before an overlay draws; read back by
// pixel. The caller's framebuffer, viewport and modelview come back at the
// end.
#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <vector>

namespace pendrel::test {

class AEDrawTarget {
 public:
  AEDrawTarget(int width, int height) : width_(width), height_(height) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
    glGetIntegerv(GL_VIEWPORT, viewport_.data());
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glViewport(0, 0, width, height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    const float ortho[16] = {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
    glLoadMatrixf(ortho);
  }
  ~AEDrawTarget() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
  }
  AEDrawTarget(const AEDrawTarget&) = delete;
  AEDrawTarget& operator=(const AEDrawTarget&) = delete;

  GLuint Framebuffer() const { return framebuffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Pixel (x, y), y counted from the top as Drawbot counts.
  std::array<uint8_t, 4> PixelFromTop(int x, int y) const {
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    std::array<uint8_t, 4> p{};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height_ - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    return p;
  }

 private:
  int width_, height_;
  GLint previous_ = 0;
  std::array<GLint, 4> viewport_{};
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
};

}  // namespace pendrel::test
