#pragma once
// The renderer library's position and normal pass variants: text boxes
// (the text drawer feeds positions; the glyph plane's normal is the
// uniform "glyphNormal"), flat layers (the triangle-list layout: position
// 0, texture coordinate 8, normal 2; the layer picture on unit 0 cuts where
// it is transparent) and 3D models (position 0, normal 2). Normals are
// turned toward the eye: layers are seen from both sides.
#include <memory>

namespace kavo::lumo {

namespace lib {
class PositionNormalPassSet;
}

// Receivers write 1.0, casters 0.85: inside the bands the occlusion term
// reads (computed at 0.9 and up, sampled at 0.8 and up).
constexpr float kReceiverAlpha = 1.0f;
constexpr float kCasterAlpha = 0.85f;

std::shared_ptr<lib::PositionNormalPassSet> MakePositionNormalPassSet(float receiverAlpha = kReceiverAlpha,
                                                                      float casterAlpha = kCasterAlpha);

}  // namespace kavo::lumo
