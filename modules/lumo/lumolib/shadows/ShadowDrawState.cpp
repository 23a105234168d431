/*
 * Sets up the GL state the shadow caster pass draws in. BeginDepthOnlyDraw and EndDepthOnlyDraw
 * bracket a depth-only draw into a framebuffer. ShadowDrawState stores a batch's parameters and
 * opens a derived state through OnBegin, either from Begin with new parameters or from Resume with
 * the stored ones, and it always ends an open state first. ClearTargets and ClearModelDepth work
 * on the map targets through the state's framebuffer, binding and releasing it around each
 * texture.
 */
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"

#include <GL/glew.h>

#include <algorithm>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMap.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

namespace {

// Whether a quad of (0, 0, 0, 0) over the viewport writes exactly what a
// clear of the whole attachment writes: nothing blends, culls, tests or
// clips it, and the viewport covers the texture.
bool ZeroQuadIsAClear(int32_t width, int32_t height) {
  // Any of these capabilities could make the quad write something other than zeros over every
  // pixel, so a single enabled one rules out the clear.
  for (const GLenum cap : {GL_BLEND, GL_SCISSOR_TEST, GL_CULL_FACE, GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST,
                           GL_RASTERIZER_DISCARD, GL_COLOR_LOGIC_OP, GL_SAMPLE_ALPHA_TO_COVERAGE}) {
    if (glIsEnabled(cap)) return false;
  }
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The viewport must reach the texture's whole extent: for a 512 by 512 texture, a viewport of
  // (0, 0, 512, 512) qualifies and one of (10, 0, 512, 512) does not.
  return viewport[0] <= 0 && viewport[1] <= 0 && viewport[0] + viewport[2] >= width &&
         viewport[1] + viewport[3] >= height;
}

// The zero quad of ClearTargets; a clear where it is one, which spares the
// shading of every pixel. The shader state ends released either way.
void ClearWithZeroQuad(int32_t width, int32_t height, ShaderState& state) {
  if (!ZeroQuadIsAClear(width, height)) {
    DrawQuadWithProgram(0.0f, 0.0f, width, height, state, 0.0f, 0.0f, 0.0f, 0.0f);
    return;
  }
  state.ProgramTable()->At(16);  // refused as the quad would be
  state.Release();
  // The clear colour is saved and put back, so the caller's clear colour survives the zero clear.
  GLfloat saved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, saved);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(saved[0], saved[1], saved[2], saved[3]);
  GLCheckRuntimeErrors();
}

}  // namespace

void BeginDepthOnlyDraw(zytl::gl::ZyFrameBuffer& frameBuffer, const std::shared_ptr<zytl::gl::ZyTexture>& colour,
                        const std::shared_ptr<zytl::gl::ZyTexture>& depth) {
  frameBuffer.Bind(GL_FRAMEBUFFER);
  // Colour writes go off before anything is attached, so the colour attachment only completes the
  // framebuffer and its texture keeps its contents.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  frameBuffer.AttachTexture(colour, GL_COLOR_ATTACHMENT0);
  frameBuffer.AttachTexture(depth, GL_DEPTH_ATTACHMENT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // A clear depth of 1 with GL_LEQUAL lets the first fragment at any depth pass.
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  GLCheckRuntimeErrors();
}

// Undoes BeginDepthOnlyDraw in reverse order; the colour mask is set back to all true, not to
// whatever it was before.
void EndDepthOnlyDraw(zytl::gl::ZyFrameBuffer& frameBuffer) {
  glDisable(GL_DEPTH_TEST);
  frameBuffer.Detach(GL_DEPTH_ATTACHMENT);
  frameBuffer.Detach(GL_COLOR_ATTACHMENT0);
  frameBuffer.Unbind();
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  GLCheckRuntimeErrors();
}

ShadowDrawState::ShadowDrawState(std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer)
    : frameBuffer_(std::move(frameBuffer)) {}

ShadowDrawState::~ShadowDrawState() = default;

void ShadowDrawState::Begin(Renderer& renderer, int32_t passValue,
                            const std::shared_ptr<AlphaShadowMapProgram>& programValue,
                            const std::shared_ptr<Canvas>& casterCanvasValue,
                            const std::shared_ptr<Camera>& lightCameraValue,
                            const std::vector<std::shared_ptr<AlphaShadowMap>>& mapsValue, int32_t specialValue,
                            int32_t firstValue, int32_t lastValue, const std::shared_ptr<Canvas>& depthCanvasValue) {
  // A state is never opened twice: an open one is ended before the new parameters overwrite those
  // it was opened with.
  if (open_) End(renderer);
  shaderState = renderer.ShaderStateRef();
  pass = passValue;
  program = programValue;
  casterCanvas = casterCanvasValue;
  lightCamera = lightCameraValue;
  maps = mapsValue;
  special = specialValue;
  first = firstValue;
  last = lastValue;
  depthCanvas = depthCanvasValue;
  // OnBegin runs only after every parameter is stored, and while open_ is still false.
  fresh_ = false;
  OnBegin(renderer);
  open_ = true;
}

void ShadowDrawState::Resume(Renderer& renderer, bool fresh) {
  if (open_) End(renderer);
  // fresh_ holds only for the length of this OnBegin, so ResumedFresh is false on any later call.
  fresh_ = fresh;
  OnBegin(renderer);
  fresh_ = false;
  open_ = true;
}

void ShadowDrawState::ClearTargets(Renderer& renderer, int32_t target,
                                   const std::vector<std::shared_ptr<AlphaShadowMap>>& mapList, int32_t firstMap,
                                   int32_t lastMap) {
  // Without a framebuffer or a shader state, nothing is cleared.
  if (!frameBuffer_ || !renderer.ShaderStateRef()) return;
  std::vector<uint32_t> cleared;
  const int32_t lo = std::max(firstMap, 0);
  const int32_t hi = std::min(lastMap, static_cast<int32_t>(mapList.size()) - 1);
  for (int32_t m = lo; m <= hi; ++m) {
    const std::shared_ptr<AlphaShadowMap>& map = mapList[static_cast<size_t>(m)];
    if (!map) continue;
    const std::shared_ptr<zytl::gl::ZyTexture>& texture = target == 0 ? map->AlphaTarget() : map->SpreadTarget();
    // Several maps share one target texture (up to four, on distinct channels), so each texture
    // name is cleared only once per call.
    if (!texture || std::find(cleared.begin(), cleared.end(), texture->name) != cleared.end()) continue;
    cleared.push_back(texture->name);
    frameBuffer_->Bind(GL_FRAMEBUFFER);
    frameBuffer_->AttachTexture(texture, GL_COLOR_ATTACHMENT0);
    // The draw buffer is set after attaching, so the zero quad or the clear lands in this texture.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    GLCheckRuntimeErrors();
    ClearWithZeroQuad(static_cast<int32_t>(texture->width), static_cast<int32_t>(texture->height),
                      *renderer.ShaderStateRef());
    frameBuffer_->Detach(GL_COLOR_ATTACHMENT0);
    frameBuffer_->Unbind();
  }
}

void ShadowDrawState::ClearModelDepth(const AlphaShadowMap& map) {
  // Only a map with a depth texture, an alpha target and at least one layer is considered, and
  // then only when its first layer is a model receiver that casts no shadow.
  if (!frameBuffer_ || !map.DepthTexture() || !map.AlphaTarget() || map.Layers().empty()) return;
  const std::shared_ptr<TriangleList>& receiver = map.Layers().front();
  if (!receiver || !receiver->Material() || receiver->Material()->Kind() != MaterialKind_Model3D) return;
  if (receiver->ExtraData() && receiver->ExtraData()->CastShadows()) return;
  // The depth clear happens inside BeginDepthOnlyDraw; nothing is drawn between it and
  // EndDepthOnlyDraw.
  BeginDepthOnlyDraw(*frameBuffer_, map.AlphaTarget(), map.DepthTexture());
  EndDepthOnlyDraw(*frameBuffer_);
  // The flush submits the depth clear before the next batch draws.
  glFlush();
}

}  // namespace kavo::lumo::lib
