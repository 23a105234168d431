/*
 * Sets up and tears down the GL state for drawing shadow casters into alpha shadow maps, and
 * assembles the renderer that uses it. OnBegin attaches the batch's distinct targets: spread
 * targets in pass 1, alpha targets otherwise. It also attaches an optional depth canvas, chooses
 * maximum or additive blending by pass, binds the caster canvas on unit 0 and hands the uniforms
 * to the program. End undoes this state. MakeAlphaShadowMapRenderer builds caster program sets in
 * both forms, two draw states sharing one frame buffer, and the blur program makers.
 */
#include "siblings/lumofactory/ShadowDrawStates.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <vector>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapRenderer.h"
#include "siblings/lumofactory/ShadowBlurPrograms.h"
#include "siblings/lumofactory/ShadowCasterPrograms.h"

namespace kavo::lumo {

using zytl::gl::GLCheckRuntimeErrors;

LumoShadowDrawState::LumoShadowDrawState(std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer, bool writesDepth)
    : ShadowDrawState(std::move(frameBuffer)), writesDepth_(writesDepth) {}

void LumoShadowDrawState::OnBegin(lib::Renderer&) {
  zytl::gl::ZyFrameBuffer& fb = *FrameBuffer();
  fb.Bind(GL_FRAMEBUFFER);
  // The distinct targets of the batch, as many as the program writes.
  std::vector<std::shared_ptr<zytl::gl::ZyTexture>> targets;
  // Without a program, only one target is attached.
  const int32_t wanted = program ? program->RenderTargetCount() : 1;
  // The first-to-last range is clamped to the maps present. Null maps and missing targets are
  // skipped, and a target shared by two maps, compared by texture name, is attached once.
  for (int32_t m = std::max(first, 0); m <= last && m < static_cast<int32_t>(maps.size()); ++m) {
    if (!maps[static_cast<size_t>(m)]) continue;
    const auto& texture = pass == 1 ? maps[static_cast<size_t>(m)]->SpreadTarget()
                                    : maps[static_cast<size_t>(m)]->AlphaTarget();
    // Once the program's target count is reached, any further maps are ignored.
    if (!texture || static_cast<int32_t>(targets.size()) >= wanted) continue;
    if (std::none_of(targets.begin(), targets.end(), [&](const auto& t) { return t->name == texture->name; }))
      targets.push_back(texture);
  }
  GLenum buffers[16];
  // Attachment k receives target k, and the draw buffer list names the same attachments in the
  // same order.
  for (size_t k = 0; k < targets.size(); ++k) {
    fb.AttachTexture(targets[k], GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(k));
    buffers[k] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(k);
  }
  attachedTargets_ = static_cast<int32_t>(targets.size());
  if (attachedTargets_ > 0) glDrawBuffers(attachedTargets_, buffers);
  if (depthCanvas && depthCanvas->Texture()) {
    fb.AttachTexture(depthCanvas->Texture(), GL_DEPTH_ATTACHMENT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // The main state only tests against the depth canvas. The depth state, with writesDepth_ true,
    // also clears the canvas to 1.0 and writes to it.
    glDepthMask(writesDepth_ ? GL_TRUE : GL_FALSE);
    if (writesDepth_) {
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
    }
  }
  glEnable(GL_BLEND);
  // Pass 1, the spread pass, keeps the maximum per channel; the other passes add source to
  // destination, each weighted by one.
  if (pass == 1) {
    glBlendEquation(GL_MAX);
  } else {
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
  }
  if (lightCamera)
    glViewport(0, 0, static_cast<GLsizei>(lightCamera->Width()), static_cast<GLsizei>(lightCamera->Height()));
  glActiveTexture(GL_TEXTURE0);
  // Unit 0 is where the flat caster's casterTexture sampler points; with no canvas, texture 0 is
  // bound.
  glBindTexture(GL_TEXTURE_2D, casterCanvas ? casterCanvas->TextureName() : 0);
  GLCheckRuntimeErrors();
  if (program && shaderState && lightCamera) {
    // Without a caster texture, the size stays 0 x 0 and the extents stay 1 x 1.
    float size[2] = {0.0f, 0.0f};
    std::array<float, 2> extents = {1.0f, 1.0f};
    if (casterCanvas && casterCanvas->Texture()) {
      size[0] = static_cast<float>(casterCanvas->Texture()->width);
      size[1] = static_cast<float>(casterCanvas->Texture()->height);
      extents = casterCanvas->TextureExtent();
    }
    program->SetUniforms(*shaderState, *lightCamera, maps, first, last, size, extents.data());
  }
}

void LumoShadowDrawState::End(lib::Renderer&) {
  // End does nothing unless open_ is set; clearing it first makes a repeated End a no-op.
  if (!open_) return;
  open_ = false;
  zytl::gl::ZyFrameBuffer& fb = *FrameBuffer();
  glDisable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ZERO);
  if (depthCanvas) {
    // Turning the depth test off and restoring depth writes keeps later drawing from being tested
    // against or blocked by this canvas.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    fb.Detach(GL_DEPTH_ATTACHMENT);
  }
  // Only the colour attachments that OnBegin counted are removed.
  for (int32_t k = 0; k < attachedTargets_; ++k) fb.Detach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(k));
  attachedTargets_ = 0;
  // The draw buffer is reset to a single target, attachment 0, before the shared frame buffer is
  // unbound.
  glDrawBuffer(GL_COLOR_ATTACHMENT0);
  fb.Unbind();
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (shaderState) shaderState->Release();
  GLCheckRuntimeErrors();
}

std::shared_ptr<lib::AlphaShadowMapRenderer> MakeAlphaShadowMapRenderer() {
  using R = lib::AlphaShadowMapRenderer;
  // There are six sets: text, flat (the Other sets) and model casters, each in form 0 for additive
  // and form 1 for maximum.
  std::array<R::ProgramSet, R::Set_Count> sets;
  sets[R::Set_TextAdditive] = MakeShadowCasterProgramSet(ShadowCasterKind_Text, 0);
  sets[R::Set_TextMaximum] = MakeShadowCasterProgramSet(ShadowCasterKind_Text, 1);
  sets[R::Set_OtherAdditive] = MakeShadowCasterProgramSet(ShadowCasterKind_Flat, 0);
  sets[R::Set_OtherMaximum] = MakeShadowCasterProgramSet(ShadowCasterKind_Flat, 1);
  sets[R::Set_ModelAdditive] = MakeShadowCasterProgramSet(ShadowCasterKind_Model, 0);
  sets[R::Set_ModelMaximum] = MakeShadowCasterProgramSet(ShadowCasterKind_Model, 1);
  auto drawFrameBuffer = lib::MakeFrameBuffer();
  // Both draw states share drawFrameBuffer; only the depth state writes and clears depth.
  auto mainState = std::make_shared<LumoShadowDrawState>(drawFrameBuffer, false);
  auto depthState = std::make_shared<LumoShadowDrawState>(drawFrameBuffer, true);
  // The last argument is a second frame buffer, separate from the one the draw states share.
  auto renderer = std::make_shared<R>(4, 1.0f, std::move(sets), std::move(mainState), std::move(depthState),
                                      lib::MakeFrameBuffer());
  // Functions are passed rather than programs, so no blur program is compiled in this call.
  renderer->SetBlurProgramMakers(MakeShadowSpreadBlurProgram, MakeShadowAlphaBlurProgram);
  return renderer;
}

}  // namespace kavo::lumo
