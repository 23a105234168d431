#pragma once
// A renderer with its GL members, as an application makes it with its
// context current.
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {
class Renderer;
}

namespace pendrel::test {

std::shared_ptr<kavo::lumo::lib::Renderer> MakeRendererWithGL(int32_t bitsPerChannel = 1000, int32_t size = 64);

}  // namespace pendrel::test
