#pragma once
// How an effect layer's scene writes its depth: the renderer's depth pass as
// the target of the sequence draw, flat lists through the depth output
// program (their picture's opaque part), model lists through the model
// renderer's depth program.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/materials/Unrolled3DModelParticleCompositor.h"
#include "modules/lumo/lumolib/shadows/ShadowDrawState.h"

namespace kavo::lumo::lib {

class CompositionDepthPass;

// The depth pass's target as a draw state: opening it binds the target
// (cleared when resumed fresh), ending it closes the target. The shadow
// parameters are not used.
class DepthPassDrawState : public ShadowDrawState {
 public:
  explicit DepthPassDrawState(std::shared_ptr<CompositionDepthPass> pass);
  ~DepthPassDrawState() override;
  void End(Renderer& renderer) override;
  // Marks a target the caller already opened as open.
  void AdoptOpenTarget() { open_ = true; }

 protected:
  void OnBegin(Renderer& renderer) override;

 private:
  std::shared_ptr<CompositionDepthPass> pass_;
};

class EffectDepthCompositor : public Unrolled3DModelParticleCompositor {
 public:
  // Canvas mode 2: pictures drawn for the depth are made at exactly the
  // target's size.
  explicit EffectDepthCompositor(std::shared_ptr<ShadowDrawState> target);
  ~EffectDepthCompositor() override;

  void BeginModelParticles(Renderer& renderer, const std::shared_ptr<Camera>& camera, int32_t listCount) override;
  void EndParticles(Renderer& renderer) override;
  void BeginParticles(Renderer& renderer, const std::shared_ptr<Camera>& camera) override;
  void DrawModelParticles(Renderer& renderer, const std::shared_ptr<TriangleList>& list) override;
  void SetTextureUniforms(const float* textureSize, const float* extents) override;

 private:
  int32_t textureSizeLocation_ = -1;
  int32_t pictureSizeLocation_ = -1;
};

}  // namespace kavo::lumo::lib
