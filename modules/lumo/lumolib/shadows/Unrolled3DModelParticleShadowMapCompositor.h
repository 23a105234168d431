#pragma once
// The compositor an effect layer draws its particles through in the alpha
// shadow passes: model particles go to the model program, flat particles to
// the program of the other casters, both with the same batch of maps, so
// that every kind lands in the same receivers' channels.
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/materials/Unrolled3DModelParticleCompositor.h"

namespace kavo::lumo::lib {

class AlphaShadowMap;
class AlphaShadowMapProgram;

class Unrolled3DModelParticleShadowMapCompositor : public Unrolled3DModelParticleCompositor {
 public:
  Unrolled3DModelParticleShadowMapCompositor(std::shared_ptr<ShadowDrawState> drawState,
                                             std::shared_ptr<AlphaShadowMapProgram> flatProgram,
                                             std::shared_ptr<AlphaShadowMapProgram> modelProgram,
                                             std::vector<std::shared_ptr<AlphaShadowMap>> maps, int32_t first,
                                             int32_t last);
  ~Unrolled3DModelParticleShadowMapCompositor() override;

  // The model program with the batch's uniforms (the list count is not
  // needed).
  void BeginModelParticles(Renderer& renderer, const std::shared_ptr<Camera>& lightCamera, int32_t listCount) override;
  // No program current, the shader state released.
  void EndParticles(Renderer& renderer) override;
  // The flat program with the batch's uniforms.
  void BeginParticles(Renderer& renderer, const std::shared_ptr<Camera>& lightCamera) override;
  // The shadow draw of the list's model material with the model program.
  void DrawModelParticles(Renderer& renderer, const std::shared_ptr<TriangleList>& list) override;
  // Handed to the flat program's extra uniforms as they are.
  void SetTextureUniforms(const float* textureSize, const float* extents) override;

  const std::shared_ptr<AlphaShadowMapProgram>& FlatProgram() const { return flatProgram_; }
  const std::shared_ptr<AlphaShadowMapProgram>& ModelProgram() const { return modelProgram_; }
  int32_t First() const { return first_; }
  int32_t Last() const { return last_; }

 private:
  void SetBatchUniforms(AlphaShadowMapProgram& program, Renderer& renderer, const std::shared_ptr<Camera>& camera);

  std::shared_ptr<AlphaShadowMapProgram> flatProgram_;
  std::shared_ptr<AlphaShadowMapProgram> modelProgram_;
  std::vector<std::shared_ptr<AlphaShadowMap>> maps_;
  int32_t first_;
  int32_t last_;
  // Handed to SetUniforms by address; the programs read them as their extras.
  float extraA_[2] = {0.0f, 0.0f};
  float extraB_[2] = {0.0f, 0.0f};
};

}  // namespace kavo::lumo::lib
