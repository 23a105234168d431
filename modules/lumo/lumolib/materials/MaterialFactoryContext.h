#pragma once
// An object of the host handed unchanged through every material factory call
// to the scene builder; the factory itself reads nothing of it.
namespace kavo::lumo::lib {

class MaterialFactoryContext {
 public:
  virtual ~MaterialFactoryContext() = default;
};

}  // namespace kavo::lumo::lib
