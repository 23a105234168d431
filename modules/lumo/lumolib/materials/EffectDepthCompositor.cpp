/*
 * Routes an effect layer's depth writes through the renderer's depth pass. DepthPassDrawState
 * wraps a CompositionDepthPass: opening the state begins the pass's target, and End closes it at
 * most once per opening, guarded by open_. EffectDepthCompositor picks a program for each batch.
 * Flat batches get the renderer's depth output program, with the camera frustum's clip matrix and
 * sampler unit 0; its texture-size and picture-size locations are kept for SetTextureUniforms
 * until EndParticles. Model batches get the model renderer's first depth program. Each Begin
 * clears the remembered locations, so calls are meant to run Begin, Draw or SetTextureUniforms,
 * then End.
 */
#include "modules/lumo/lumolib/materials/EffectDepthCompositor.h"

#include <GL/glew.h>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/depth/CompositionDepthPass.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/Model3DLayerMaterial.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"

namespace kavo::lumo::lib {

using zytl::gl::GLCheckRuntimeErrors;

DepthPassDrawState::DepthPassDrawState(std::shared_ptr<CompositionDepthPass> pass)
    : ShadowDrawState(nullptr), pass_(std::move(pass)) {}

DepthPassDrawState::~DepthPassDrawState() = default;

void DepthPassDrawState::OnBegin(Renderer& renderer) {
  if (pass_) pass_->BeginTarget(renderer, ResumedFresh());
}

void DepthPassDrawState::End(Renderer& renderer) {
  // End with nothing open, including a second End, does nothing. AdoptOpenTarget sets open_ so End
  // also closes a target opened outside OnBegin.
  if (!open_) return;
  open_ = false;
  if (pass_) pass_->EndTarget(renderer);
}

EffectDepthCompositor::EffectDepthCompositor(std::shared_ptr<ShadowDrawState> target)
    : Unrolled3DModelParticleCompositor(std::move(target), 2) {}

EffectDepthCompositor::~EffectDepthCompositor() = default;

void EffectDepthCompositor::BeginParticles(Renderer& renderer, const std::shared_ptr<Camera>& camera) {
  // Cleared before any early return, so a batch with no program never writes to the previous
  // program's locations.
  textureSizeLocation_ = -1;
  pictureSizeLocation_ = -1;
  const std::shared_ptr<DepthOutputRecord>& output = renderer.DepthOutput();
  if (!output || !camera || !camera->Frustum() || !renderer.ShaderStateRef()) return;
  const DepthOutputProgram& program = output->Program();
  renderer.ShaderStateRef()->UseProgram(program.program);
  glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, camera->Frustum()->ClipMatrix().Data());
  glUniform1i(program.samplerLocation, 0);
  textureSizeLocation_ = program.textureSizeLocation;
  pictureSizeLocation_ = program.pictureSizeLocation;
  GLCheckRuntimeErrors();
}

void EffectDepthCompositor::SetTextureUniforms(const float* textureSize, const float* extents) {
  // Skips only when both locations are missing. GL ignores a uniform call at location -1, so one
  // missing location still lets the other be set.
  if (textureSizeLocation_ < 0 && pictureSizeLocation_ < 0) return;
  glUniform2f(textureSizeLocation_, textureSize[0], textureSize[1]);
  // Picture size is the texture size scaled by the extents: a 1024x512 texture with extents 0.75
  // and 0.5 gives 768x256.
  glUniform2f(pictureSizeLocation_, textureSize[0] * extents[0], textureSize[1] * extents[1]);
  GLCheckRuntimeErrors();
}

void EffectDepthCompositor::BeginModelParticles(Renderer& renderer, const std::shared_ptr<Camera>& camera, int32_t) {
  textureSizeLocation_ = -1;
  pictureSizeLocation_ = -1;
  // Model programs take no size uniforms, so both locations stay -1 and SetTextureUniforms does
  // nothing for model batches.
  if (!renderer.GetModel3DRenderer() || !camera || !camera->Frustum() || !renderer.ShaderStateRef()) return;
  const Model3DDepthProgram& program = renderer.GetModel3DRenderer()->DepthProgramA();
  renderer.ShaderStateRef()->UseProgram(program.program);
  glUniformMatrix4fv(program.clipMatrixLocation, 1, GL_FALSE, camera->Frustum()->ClipMatrix().Data());
  GLCheckRuntimeErrors();
}

void EffectDepthCompositor::DrawModelParticles(Renderer& renderer, const std::shared_ptr<TriangleList>& list) {
  // Lists whose material is not a Model3DLayerMaterial are skipped without drawing.
  auto* model = list ? dynamic_cast<Model3DLayerMaterial*>(list->Material().get()) : nullptr;
  if (!model || !renderer.GetModel3DRenderer()) return;
  const Model3DDepthProgram& program = renderer.GetModel3DRenderer()->DepthProgramA();
  const MotionBlurSampleList samples = renderer.MotionBlur()->samples;
  // The number of the list's sample matrices is passed as the group count, with the depth program
  // and its model-matrix location.
  model->DrawGroups(static_cast<int32_t>(list->SampleMatrices().size()), samples, program.program,
                    program.modelMatrixLocation, -1, -1, -1, list, renderer);
  GLCheckRuntimeErrors();
}

void EffectDepthCompositor::EndParticles(Renderer& renderer) {
  textureSizeLocation_ = -1;
  pictureSizeLocation_ = -1;
  // Released through the shader state and then at GL level, so the next draw starts with no
  // program bound.
  if (renderer.ShaderStateRef()) renderer.ShaderStateRef()->Release();
  glUseProgram(0);
}

}  // namespace kavo::lumo::lib
