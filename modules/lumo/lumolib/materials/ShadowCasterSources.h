#pragma once
// What the shadow passes need of the materials that draw their own casters
// (text boxes, 3D models, effect layers in 3D). Those materials implement it
// beside `AbstractMaterial`; the passes find it with a dynamic_cast, so a
// material without it is drawn as a flat textured caster.
namespace kavo::lumo::lib {

// A text box: with effect instances on its layer it is drawn with depth
// among its own glyphs, so it needs a depth texture as a receiver.
class TextShadowCasterSource {
 public:
  virtual ~TextShadowCasterSource() = default;
  virtual bool HasEffectInstances() const = 0;
};

}  // namespace kavo::lumo::lib
