#pragma once
// A parameter set (textures and uniforms) bound for one program. The shader
// state releases it when another program takes over.
#include <memory>

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

class ShaderState;

class AbstractShaderData {
 public:
  virtual ~AbstractShaderData() = default;
  // Unbinds what the set bound.
  virtual void Release(ShaderState& state) = 0;
  // The program the set belongs to; may be empty.
  virtual std::shared_ptr<zytl::gl::ZyShaderProgram> Program() const = 0;
};

}  // namespace kavo::lumo::lib
