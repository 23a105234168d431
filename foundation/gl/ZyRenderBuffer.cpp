/*
 * Allocates GL render buffer storage for one of ten multisample modes, each a coverage and a
 * colour sample count, clamped to the driver's maximum. Modes 5-9 use NV coverage multisampling
 * when the extension exists. On destruction a release callback may take the buffer over, receiving
 * a fresh fence; otherwise the GL name is deleted.
 */
#include <GL/glew.h>

#include "foundation/gl/ZyRenderBuffer.h"

#include <algorithm>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/GLExtensions.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {
namespace {

struct SampleMode {
  uint32_t coverage;
  uint32_t color;
};

// The index is the mode: 0 asks for no multisampling, 1-4 give equal coverage and colour counts,
// and 5-9 more coverage than colour samples; mode 7, for instance, is 16 coverage and 4 colour.
constexpr SampleMode kModes[10] = {{0, 0}, {4, 4}, {8, 8}, {16, 16}, {32, 32},
                                   {8, 4}, {8, 8}, {16, 4}, {16, 8}, {24, 8}};

bool HasCoverageMultisampling() {
  // Queried once per process on first use, after which the answer stays fixed.
  static const bool available = HasGLExtension("GL_NV_framebuffer_multisample_coverage");
  return available;
}

GLint MaxSamples() {
  GLint maxSamples = 0;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  GLCheckRuntimeErrors();
  return maxSamples;
}

}  // namespace

uint32_t ColorSamplesForMode(uint32_t mode) { return mode < 10 ? kModes[mode].color : 4; }

uint32_t CoverageSamplesForMode(uint32_t mode) { return mode < 10 ? kModes[mode].coverage : 4; }

ZyRenderBuffer::ZyRenderBuffer(uint32_t mode_, uint32_t internalFormat_, int32_t width_, int32_t height_) {
  DrainPendingGLErrors("render buffer allocation");
  GLuint newName = 0;
  // Whichever check throws: no render buffer left behind or bound.
  ScopeExit undo([&] {
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    if (newName != 0) glDeleteRenderbuffers(1, &newName);
  });
  glFlush();
  GLCheckRuntimeErrors();
  glFinish();
  GLCheckRuntimeErrors();
  glGenRenderbuffers(1, &newName);
  GLCheckRuntimeErrors();
  glBindRenderbuffer(GL_RENDERBUFFER, newName);
  GLCheckRuntimeErrors();
  // For mode 10 or above no storage call is made, and allocatedSamples_ stays 0.
  if (mode_ < 10) {
    // Drivers cap the sample count (llvmpipe at 4); the mode table still
    // decides what a pool counts for the buffer.
    const GLint maxSamples = MaxSamples();
    // Mode 4 (32, 32) with GL_MAX_SAMPLES 8 asks for 8 samples.
    const GLint coverage = std::min<GLint>(static_cast<GLint>(CoverageSamplesForMode(mode_)), maxSamples);
    const GLint color = std::min<GLint>(static_cast<GLint>(ColorSamplesForMode(mode_)), maxSamples);
    if (mode_ >= 5 && HasCoverageMultisampling()) {
      glRenderbufferStorageMultisampleCoverageNV(GL_RENDERBUFFER, coverage, color, internalFormat_, width_, height_);
    } else {
      // Plain multisampling takes the coverage count, so mode 9 (24, 8) without the extension asks
      // for min(24, max) samples.
      glRenderbufferStorageMultisample(GL_RENDERBUFFER, coverage, internalFormat_, width_, height_);
    }
    // Records the clamped coverage count; with plain multisampling this is the sample count
    // requested.
    allocatedSamples_ = coverage;
  }
  ThrowGLError();
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  GLCheckRuntimeErrors();
  glFlush();
  GLCheckRuntimeErrors();
  glFinish();
  GLCheckRuntimeErrors();
  undo.Dismiss();
  name = newName;
  mode = mode_;
  internalFormat = internalFormat_;
  width = width_;
  height = height_;
}

ZyRenderBuffer::~ZyRenderBuffer() {
  if (releaseCallback) {
    // The fence covers every GL command issued so far and is stored in the record, so whoever
    // takes the buffer has something to wait on.
    fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    releaseCallback(name, this);
    // Cleared so that the callback cannot run a second time.
    releaseCallback = nullptr;
    // A callback that did not take the buffer has no use for its fence.
    if (name != 0 && fence != nullptr) {
      glDeleteSync(fence);
      fence = nullptr;
    }
  }
  // When the callback took the buffer, name is 0 and Delete does nothing.
  Delete();
}

void ZyRenderBuffer::Delete() noexcept {
  if (name == 0) return;
  // The error check's exception is swallowed because Delete is noexcept and also runs from the
  // destructor.
  try {
    glDeleteRenderbuffers(1, &name);
    GLCheckRuntimeErrors();
  } catch (...) {
  }
  name = 0;
}

}  // namespace zytl::gl
