#pragma once
// A program that writes the depth buffer from a texture: a position
// (attribute 0, three floats) moved by the matrix, a texture coordinate
// (attribute 8), and the red channel of the texture on unit 0 written as the
// fragment's depth. The renderer library compiles it.
#include <cstdint>
#include <memory>

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo::lib {

struct DepthWriteProgram {
  std::shared_ptr<zytl::gl::ZyShaderProgram> program;
  int32_t matrixLocation = -1;
  int32_t samplerLocation = -1;
};

}  // namespace kavo::lumo::lib
