#pragma once
// The renderer's particle picture: a soft white disc on transparent black,
// premultiplied, 32 x 32 texels.
#include <cstdint>
#include <memory>
#include <vector>

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::lumo {

constexpr int32_t kParticleSpriteSize = 32;

// RGBA bytes, rows from the bottom; opaque at the centre, fading smoothly to
// nothing at the inscribed circle's rim and beyond.
std::vector<uint8_t> ParticleSpriteTexels();
// The texels in a linearly filtered, edge-clamped texture (GL context
// current). The 2D texture binding is left as it was.
std::shared_ptr<zytl::gl::ZyTexture> MakeParticleSprite();

}  // namespace kavo::lumo
