/*
 * Copies a source texture into an output texture through the render helper, leaving the GL
 * framebuffer binding and viewport as it found them. It saves the viewport, picks a clip matrix,
 * sets the viewport to the output's content size and draws. It restores the viewport and binding
 * both after the draw and before a thrown exception leaves.
 */
#include "ae/host/SourceCopy.h"

#include <GL/glew.h>

#include <memory>

#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "sdk/kavo/KavoRenderRecords.h"

namespace kavo::pendrel {

void CopySourceToOutput(OFX::PluginRenderHelper& helper, const tagKavoTexture& source, const tagKavoTexture& output,
                        const float* clipMatrix, int width, int height) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  std::unique_ptr<zytl::gl::ZyFrameBuffer> own;
  if (bound == 0) {
    own = std::make_unique<zytl::gl::ZyFrameBuffer>();
    own->Bind(GL_FRAMEBUFFER);
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  OFX::PluginRenderHelper::Matrix clip;
  if (clipMatrix != nullptr) {
    for (int i = 0; i < 16; ++i) clip.Data()[i] = clipMatrix[i];
  } else {
    width = output.contentWidth;
    height = output.contentHeight;
    clip.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  }
  glViewport(0, 0, output.contentWidth, output.contentHeight);
  try {
    helper.DrawTextureToTexture(source, output, clip, width, height);
  } catch (...) {
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    if (own) own->Unbind();
    throw;
  }
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  if (own) own->Unbind();
}

}  // namespace kavo::pendrel
