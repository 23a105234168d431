/*
 * Steps of putting a plug-in's render into the host's target texture. They bind a framebuffer when
 * none is bound and copy a texture into the target through the context pair's render helper; that
 * texture is the plug-in's output, an identity clip's image or a fallback. They also settle the
 * images after a render and fix the alpha of the result. The copying steps make the host context
 * current and flush before touching the target. CopyPlacedIntoTarget offsets the copy when the
 * output placement grows the frame, and SettleRender copies the fallback when the render failed or
 * wrote outside an image.
 */
#include "ofx/wrappers/RenderSteps.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "foundation/context/ContextPair.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/gl/DrawHelpers.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "siblings/project/values/KavoColor.h"
#include "ofxImageEffect.h"

namespace kavo::pendrel::OFX::renderstep {

void AttachTarget(const tagKavoTexture& target) {
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.name, 0);
}

// Clears colour attachment 0 of the bound framebuffer; the copies call it before binding their
// source, so no texture stays attached while it is drawn from.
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

// Unit 1 first, then unit 0 through UnbindTexturing, which leaves unit 0 active.
void UnbindBothUnits() {
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  UnbindTexturing();
}

// glFinish blocks until every issued command has completed, not merely been submitted.
void FlushAndFinish() {
  glFlush();
  glFinish();
}

// True only when the context draws to the default framebuffer, has a native context, and that
// context with its draw and read surfaces is the one current now; a null display in the wanted
// handles matches any display.
bool IsCurrentAsIs(const OpenGLContext& context) {
  if (context.Framebuffer() != 0 || context.Context() == nullptr) return false;
  const kavo::platform::GLContextHandles current = kavo::platform::CurrentGLContext();
  const kavo::platform::GLContextHandles& wanted = context.Handles();
  return current.context == wanted.context && current.draw == wanted.draw && current.read == wanted.read &&
         (wanted.display == nullptr || current.display == wanted.display);
}

// A null renderer counts as not aborted.
bool IsAborted(const lumo::lib::Renderer* renderer) { return renderer != nullptr && renderer->IsRenderAborted(); }

// Acts only when the default framebuffer is bound; otherwise own_ stays 0 and Release leaves the
// caller's binding alone. The pair's framebuffer is reused and marked kept so Release does not
// delete it; without one a framebuffer is generated here and deleted on Release.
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
  // Puts back the default framebuffer the constructor found bound.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const GLuint own = own_;
  if (!kept_) glDeleteFramebuffers(1, &own);
  own_ = 0;
}

namespace {

// The clip's own matrix, or the target's pixels when it gives none.
PluginRenderHelper::Matrix CopyMatrix(const float* clipMatrix, int width, int height) {
  PluginRenderHelper::Matrix matrix;
  // The clip matrix must point at 16 floats. Without it the projection maps pixels, so a 1920 by
  // 1080 target spans 0..1920 and 0..1080.
  if (clipMatrix != nullptr) {
    std::array<float, 16> elements{};
    std::copy(clipMatrix, clipMatrix + 16, elements.begin());
    matrix = PluginRenderHelper::Matrix(elements);
  } else {
    matrix.OrthoProjection(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -1.0f, 1.0f);
  }
  return matrix;
}

}  // namespace

void CopyIntoTarget(AbstractContextPair& pair, const tagKavoTexture& texture, const tagKavoTexture& target,
                    const float* clipMatrix, int width, int height) {
  pair.MakeHostCurrent();
  glFlush();
  Detach();
  BindSource(texture);
  PluginRenderHelper::Matrix matrix = CopyMatrix(clipMatrix, width, height);
  pair.RenderHelper()->DrawTextureToTexture(texture, target, matrix, width, height);
}

namespace {

// Transparent throughout, in the host context, the bound framebuffer's
// attachment and the clearing state as they were.
void ClearTarget(const tagKavoTexture& target) {
  AttachTarget(target);
  zytl::gl::ClearColourToTransparent();
  Detach();
}

}  // namespace

void CopyPlacedIntoTarget(AbstractContextPair& pair, const tagKavoTexture& texture, const tagKavoTexture& target,
                          const float* clipMatrix, int width, int height,
                          const PluginContextInstance::OutputPlacement& placement) {
  // Margins shrink the layer: width 1920 with left 100 and right 100 leaves 1720.
  const int layerWidth = width - placement.left - placement.right;
  const int layerHeight = height - placement.top - placement.bottom;
  const bool grown = placement.left != 0 || placement.right != 0 || placement.top != 0 || placement.bottom != 0;
  // A plain full-size copy when nothing grows the frame, when the placement was made for another
  // size, or when the margins leave no layer, e.g. width 100 with left 60 and right 40.
  if (!grown || placement.width != width || placement.height != height || layerWidth <= 0 || layerHeight <= 0) {
    CopyIntoTarget(pair, texture, target, clipMatrix, width, height);
    return;
  }
  pair.MakeHostCurrent();
  glFlush();
  Detach();
  // Cleared first, because the draw covers only the layer and the margins would keep earlier
  // content.
  ClearTarget(target);
  BindSource(texture);
  PluginRenderHelper::Matrix matrix = CopyMatrix(clipMatrix, width, height);
  // The target's units run from its own corner: the layer's lies at the
  // growth below and to the left of it.
  matrix.Translate(static_cast<float>(placement.left), static_cast<float>(placement.bottom), 0.0f);
  // Only the layer's size is drawn, so the margins stay transparent.
  pair.RenderHelper()->DrawTextureToTexture(texture, target, matrix, layerWidth, layerHeight);
}

// An empty name gives null. Otherwise the clip with that name wins, else the first clip that is
// neither the output nor one with a source picker.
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
    // A missing image, or one without a texture, leaves the fallback to be drawn.
    if (image && image->texture.name != 0) draw = image->texture;
  }
  CopyPlacedIntoTarget(pair, draw, *request.outputTexture, request.clipMatrix, request.width, request.height,
                       ofx.OutputPlacementFor(request.width, request.height));
}

bool AnyWriteOutside(const std::vector<std::shared_ptr<ImageInstance>>& images) {
  bool touched = false;
  for (const std::shared_ptr<ImageInstance>& image : images) {
    if (!image) continue;
    // Each image is locked while its CPU count and zone are read, since other threads may hold it.
    std::lock_guard<std::recursive_mutex> lock(image->mutex);
    if (image->cpuImageCount > 0) {
      image->cpuImageCount = 1;
      image->ReleaseImage();
    }
    // The loop never stops early, so every image gets its CPU copy released; once one answered
    // true, ZoneTouched is no longer asked.
    touched = touched || image->ZoneTouched();
  }
  return touched;
}

// True when it copied the fallback into the target, that is when the render failed or an image was
// written outside; false leaves the plug-in's output. The images are dropped either way.
bool SettleRender(bool rendered, const std::string& pluginId, std::vector<std::shared_ptr<ImageInstance>>& images,
                  AbstractContextPair& pair, const tagKavoTexture& fallback, const tagKavoTexture& target,
                  const float* clipMatrix, int width, int height,
                  const PluginContextInstance::OutputPlacement& placement) {
  const bool outside = AnyWriteOutside(images);
  if (outside) {
    std::printf("OFX render error: %s wrote outside its image\n", pluginId.c_str());
    std::fflush(stdout);
  }
  images.clear();
  if (rendered && !outside) return false;
  // The plug-in's GL work completes before the fallback overwrites the target.
  FlushAndFinish();
  CopyPlacedIntoTarget(pair, fallback, target, clipMatrix, width, height, placement);
  return true;
}

namespace {

// What the alpha pass changes, put back after it.
class SavedAlphaPassState {
 public:
  SavedAlphaPassState() {
    blend_ = glIsEnabled(GL_BLEND);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRGB_);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRGB_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRGB_);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha_);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
  }
  ~SavedAlphaPassState() {
    if (blend_) {
      glEnable(GL_BLEND);
    } else {
      glDisable(GL_BLEND);
    }
    // Scissor is only switched back on: the pass only ever disables it.
    if (scissor_) glEnable(GL_SCISSOR_TEST);
    glBlendFuncSeparate(static_cast<GLenum>(srcRGB_), static_cast<GLenum>(dstRGB_), static_cast<GLenum>(srcAlpha_),
                        static_cast<GLenum>(dstAlpha_));
    glBlendEquationSeparate(static_cast<GLenum>(equationRGB_), static_cast<GLenum>(equationAlpha_));
    glColorMask(mask_[0], mask_[1], mask_[2], mask_[3]);
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  }
  SavedAlphaPassState(const SavedAlphaPassState&) = delete;
  SavedAlphaPassState& operator=(const SavedAlphaPassState&) = delete;

 private:
  GLboolean blend_ = GL_FALSE, scissor_ = GL_FALSE;
  GLint srcRGB_ = GL_ONE, dstRGB_ = GL_ZERO, srcAlpha_ = GL_ONE, dstAlpha_ = GL_ZERO;
  GLint equationRGB_ = GL_FUNC_ADD, equationAlpha_ = GL_FUNC_ADD;
  GLboolean mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint viewport_[4] = {0, 0, 0, 0};
};

}  // namespace

void PremultiplyTarget(AbstractContextPair& pair, const tagKavoTexture& target,
                       Properties::ImageEffectPreMultiplicationEnum declared) {
  // Premultiplied output is left alone; only opaque and unpremultiplied outputs are rewritten.
  if (declared != Properties::ImageOpaque && declared != Properties::ImageAlphaUnPremultiplied) return;
  // An empty texture or zero content size has nothing to fix.
  if (target.name == 0 || target.contentWidth <= 0 || target.contentHeight <= 0) return;
  pair.MakeHostCurrent();
  glFlush();
  const float w = static_cast<float>(target.contentWidth), h = static_cast<float>(target.contentHeight);
  PluginRenderHelper::Matrix ortho;
  ortho.OrthoProjection(0.0f, w, 0.0f, h, -1.0f, 1.0f);
  {
    SavedAlphaPassState saved;
    AttachTarget(target);
    glViewport(0, 0, target.contentWidth, target.contentHeight);
    glDisable(GL_SCISSOR_TEST);
    if (declared == Properties::ImageOpaque) {
      // Alpha 1 throughout; the colour stays as drawn.
      glDisable(GL_BLEND);
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      pair.RenderHelper()->FillRect(project::KavoColor(0.0f, 0.0f, 0.0f, 1.0f), PluginRenderHelper::Matrix(), ortho,
                                    0.0f, h, w, h);
    } else {
      // Each colour times the alpha beside it, the alpha kept.
      glEnable(GL_BLEND);
      glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
      // Colour becomes 0·source plus destination times destination alpha, alpha untouched: (0.8,
      // 0.4, 0.2, 0.5) becomes (0.4, 0.2, 0.1, 0.5).
      glBlendFuncSeparate(GL_ZERO, GL_DST_ALPHA, GL_ZERO, GL_ONE);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      pair.RenderHelper()->FillRect(project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f), PluginRenderHelper::Matrix(), ortho,
                                    0.0f, h, w, h);
    }
    glFlush();
    // Detached inside the scope, so the destructor then puts back blend, scissor, blend factors,
    // mask and viewport.
    Detach();
  }
}

}  // namespace kavo::pendrel::OFX::renderstep
