#include "ofx/wrappers/RenderSteps.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/PluginRenderHelper.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofxImageEffect.h"

namespace kavo::pendrel::OFX::renderstep {

void AttachTarget(const tagKavoTexture& target) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.name, 0);
}

void Detach() { glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0); }

void BindSource(const tagKavoTexture& source) {
  glActiveTexture(GL_TEXTURE0);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, source.name);
}

void UnbindTexturing() {
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void UnbindBothUnits() {
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  UnbindTexturing();
}

void FlushAndFinish() {
  glFlush();
  glFinish();
}

bool IsCurrentAsIs(const OpenGLContext& context) {
  if (context.Framebuffer() != 0 || context.Context() == nullptr) return false;
  const kavo::platform::GLContextHandles current = kavo::platform::CurrentGLContext();
  const kavo::platform::GLContextHandles& wanted = context.Handles();
  return current.context == wanted.context && current.draw == wanted.draw && current.read == wanted.read &&
         (wanted.display == nullptr || current.display == wanted.display);
}

bool IsAborted(const lumo::lib::Renderer* renderer) { return renderer != nullptr && renderer->IsRenderAborted(); }

HostFramebuffer::HostFramebuffer(AbstractContextPair* pair) {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  if (bound != 0) return;
  // Making and deleting one per render costs the driver more than the bind.
  if (pair != nullptr) own_ = pair->HostFramebuffer();
  kept_ = own_ != 0;
  if (own_ == 0) {
    GLuint own = 0;
    glGenFramebuffers(1, &own);
    own_ = own;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, own_);
}

void HostFramebuffer::Release() {
  if (own_ == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLuint own = own_;
  if (!kept_) glDeleteFramebuffers(1, &own);
  own_ = 0;
}

void CopyIntoTarget(AbstractContextPair& pair, const tagKavoTexture& texture, const tagKavoTexture& target,
                    const float* clipMatrix, int width, int height) {
  pair.MakeHostCurrent();
  glFlush();
  Detach();
  BindSource(texture);
  PluginRenderHelper::Matrix matrix;
  if (clipMatrix != nullptr) {
    std::array<float, 16> elements{};
    std::copy(clipMatrix, clipMatrix + 16, elements.begin());
    matrix = PluginRenderHelper::Matrix(elements);
  } else {
    matrix.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  }
  pair.RenderHelper()->DrawTextureToTexture(texture, target, matrix, width, height);
}

std::shared_ptr<ClipInstance> IdentityClip(PluginContextInstance& ofx, const std::string& name) {
  if (name.empty()) return nullptr;
  for (const std::shared_ptr<ClipInstance>& clip : ofx.Clips())
    if (clip && clip->Name() == name) return clip;
  for (const std::shared_ptr<ClipInstance>& clip : ofx.Clips())
    if (clip && clip->Name() != kOfxImageEffectOutputClipName && !clip->HasSourcePicker()) return clip;
  return nullptr;
}

void CopyIdentity(AbstractContextPair& pair, PluginContextInstance& ofx, const ClipImageRequest& request,
                  const std::string& clipName, double identityTime, const tagKavoTexture& fallback) {
  pair.MakeHostCurrent();
  tagKavoTexture draw = fallback;
  std::shared_ptr<ImageInstance> image;
  if (const std::shared_ptr<ClipInstance> clip = IdentityClip(ofx, clipName)) {
    image = AcquireClipImage(request, clip, identityTime, true, true);
    if (image && image->texture.name != 0) draw = image->texture;
  }
  CopyIntoTarget(pair, draw, *request.outputTexture, request.clipMatrix, request.width, request.height);
}

bool AnyWriteOutside(const std::vector<std::shared_ptr<ImageInstance>>& images) {
  bool touched = false;
  for (const std::shared_ptr<ImageInstance>& image : images) {
    if (!image) continue;
    std::lock_guard<std::recursive_mutex> lock(image->mutex);
    if (image->cpuImageCount > 0) {
      image->cpuImageCount = 1;
      image->ReleaseImage();
    }
    touched = touched || image->ZoneTouched();
  }
  return touched;
}

bool SettleRender(bool rendered, const std::string& pluginId, std::vector<std::shared_ptr<ImageInstance>>& images,
                  AbstractContextPair& pair, const tagKavoTexture& fallback, const tagKavoTexture& target,
                  const float* clipMatrix, int width, int height) {
  const bool outside = AnyWriteOutside(images);
  if (outside) {
    std::printf("OFX render error: %s wrote outside its image\n", pluginId.c_str());
    std::fflush(stdout);
  }
  images.clear();
  if (rendered && !outside) return false;
  FlushAndFinish();
  CopyIntoTarget(pair, fallback, target, clipMatrix, width, height);
  return true;
}

}  // namespace kavo::pendrel::OFX::renderstep
