/*
 * Routes an effect layer's particles into the alpha shadow passes. BeginParticles or
 * BeginModelParticles loads the flat or model program with one batch's uniforms,
 * DrawModelParticles issues each model list's shadow draw through the model program, and
 * EndParticles releases the renderer's shader state. Both programs get the same maps and
 * first/last range, so every particle kind writes the same receiver channels. If a program is
 * absent, its begin and draw calls do nothing.
 */
#include "modules/lumo/lumolib/shadows/Unrolled3DModelParticleShadowMapCompositor.h"

#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/ShadowCasterSources.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"

namespace kavo::lumo::lib {

// first and last are stored as given and passed unchanged, with the maps, to every SetUniforms
// call.
Unrolled3DModelParticleShadowMapCompositor::Unrolled3DModelParticleShadowMapCompositor(
    std::shared_ptr<ShadowDrawState> drawState, std::shared_ptr<AlphaShadowMapProgram> flatProgram,
    std::shared_ptr<AlphaShadowMapProgram> modelProgram, std::vector<std::shared_ptr<AlphaShadowMap>> maps,
    int32_t first, int32_t last)
    : Unrolled3DModelParticleCompositor(std::move(drawState)),
      flatProgram_(std::move(flatProgram)),
      modelProgram_(std::move(modelProgram)),
      maps_(std::move(maps)),
      first_(first),
      last_(last) {}

Unrolled3DModelParticleShadowMapCompositor::~Unrolled3DModelParticleShadowMapCompositor() = default;

void Unrolled3DModelParticleShadowMapCompositor::SetBatchUniforms(AlphaShadowMapProgram& program, Renderer& renderer,
                                                                  const std::shared_ptr<Camera>& camera) {
  // Without a camera or a shader state, the program keeps whatever uniforms it already had.
  if (!camera || !renderer.ShaderStateRef()) return;
  program.SetUniforms(*renderer.ShaderStateRef(), *camera, maps_, first_, last_, extraA_, extraB_);
}

void Unrolled3DModelParticleShadowMapCompositor::BeginModelParticles(Renderer& renderer,
                                                                     const std::shared_ptr<Camera>& lightCamera,
                                                                     int32_t) {
  // The list count is ignored; only the light camera and the batch's maps reach the program.
  if (modelProgram_) SetBatchUniforms(*modelProgram_, renderer, lightCamera);
}

void Unrolled3DModelParticleShadowMapCompositor::EndParticles(Renderer& renderer) {
  // Only the shader state is released here; neither program is touched.
  if (renderer.ShaderStateRef()) renderer.ShaderStateRef()->Release();
}

void Unrolled3DModelParticleShadowMapCompositor::BeginParticles(Renderer& renderer,
                                                                const std::shared_ptr<Camera>& lightCamera) {
  if (flatProgram_) SetBatchUniforms(*flatProgram_, renderer, lightCamera);
}

void Unrolled3DModelParticleShadowMapCompositor::DrawModelParticles(Renderer& renderer,
                                                                    const std::shared_ptr<TriangleList>& list) {
  if (!list || !modelProgram_) return;
  // Lists whose material is not a model shadow caster source are skipped without drawing.
  auto* model = dynamic_cast<ModelShadowCasterSource*>(list->Material().get());
  if (!model) return;
  // The model drawer takes the program's inputs as second, third, fourth,
  // first.
  const auto& a = modelProgram_->AttributeLocations();
  // For example, locations {a0, a1, a2, a3} are handed over as {a1, a2, a3, a0}.
  const int32_t attributes[4] = {a[1], a[2], a[3], a[0]};
  // The instance count given to the model drawer is the number of sample matrices the list holds.
  model->DrawShadow(static_cast<int32_t>(list->SampleMatrices().size()), modelProgram_->Program(), attributes, list,
                    renderer);
}

void Unrolled3DModelParticleShadowMapCompositor::SetTextureUniforms(const float* textureSize, const float* extents) {
  // Only the flat program takes the texture size and extents; the model program never gets them
  // from here.
  if (flatProgram_) flatProgram_->SetExtraUniforms(textureSize, extents);
}

}  // namespace kavo::lumo::lib
