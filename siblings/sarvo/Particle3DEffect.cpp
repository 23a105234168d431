/*
 * Keeps the effect's deflectors and forces in shared-pointer lists; adding wraps the shape in a
 * new object and returns it, and that pointer is the handle for later removal.
 */
#include "siblings/sarvo/Particle3DEffect.h"

#include <algorithm>

namespace kavo::sarvo {

const zytl::ZyID EffectGUID::Particle3DEffect = zytl::ZyID::FromString("5a1e7c3b-9d42-4f0e-8b61-2c7d90e4a3f5");

std::shared_ptr<Deflector> Particle3DEffect::AddDeflector(std::shared_ptr<DeflectorShape> shape) {
  deflectors_.push_back(std::make_shared<Deflector>(std::move(shape)));
  return deflectors_.back();
}

std::shared_ptr<Force> Particle3DEffect::AddForce(std::shared_ptr<ForceShape> shape, float strength) {
  forces_.push_back(std::make_shared<Force>(std::move(shape), strength));
  return forces_.back();
}

void Particle3DEffect::RemoveDeflector(const std::shared_ptr<Deflector>& deflector) {
  // Removal compares pointers, not shapes, and drops every occurrence; a pointer not in the list
  // leaves it unchanged.
  deflectors_.erase(std::remove(deflectors_.begin(), deflectors_.end(), deflector), deflectors_.end());
}

void Particle3DEffect::RemoveForce(const std::shared_ptr<Force>& force) {
  forces_.erase(std::remove(forces_.begin(), forces_.end(), force), forces_.end());
}

}  // namespace kavo::sarvo
