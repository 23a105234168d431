#pragma once
// The 3D particle effect of a particle layer, with the deflectors that
// particles bounce off and the forces that push them, each with its shape.
#include <memory>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "siblings/project/plugins/Scripted3DEffect.h"
#include "siblings/sarvo/ParticleShape.h"

namespace kavo::sarvo {

// Identifiers of the library's effects, as their GUID operation reports them.
struct EffectGUID {
  static const zytl::ZyID Particle3DEffect;
};

class Deflector {
 public:
  explicit Deflector(std::shared_ptr<DeflectorShape> shape) : shape_(std::move(shape)) {}
  const std::shared_ptr<DeflectorShape>& Shape() const { return shape_; }

 private:
  std::shared_ptr<DeflectorShape> shape_;
};

class Force {
 public:
  explicit Force(std::shared_ptr<ForceShape> shape, float strength = 1.0f)
      : shape_(std::move(shape)), strength_(strength) {}
  const std::shared_ptr<ForceShape>& Shape() const { return shape_; }
  float Strength() const { return strength_; }

 private:
  std::shared_ptr<ForceShape> shape_;
  float strength_;
};

// Its particles are scripted per frame (the stand-in does not simulate).
class Particle3DEffect : public kavo::project::Scripted3DEffect {
 public:
  Particle3DEffect() : Scripted3DEffect(EffectGUID::Particle3DEffect) {}

  // In the order they were added.
  const std::vector<std::shared_ptr<Deflector>>& Deflectors() const { return deflectors_; }
  const std::vector<std::shared_ptr<Force>>& Forces() const { return forces_; }

  std::shared_ptr<Deflector> AddDeflector(std::shared_ptr<DeflectorShape> shape);
  std::shared_ptr<Force> AddForce(std::shared_ptr<ForceShape> shape, float strength = 1.0f);
  void RemoveDeflector(const std::shared_ptr<Deflector>& deflector);
  void RemoveForce(const std::shared_ptr<Force>& force);

 private:
  std::vector<std::shared_ptr<Deflector>> deflectors_;
  std::vector<std::shared_ptr<Force>> forces_;
};

}  // namespace kavo::sarvo
