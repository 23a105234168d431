#pragma once
// The placeholders of missing media that the renderer draws itself: a small
// project made in memory (a composition with a solid, and for the text
// placeholder a text layer over it) drawn by the ordinary composition
// material and copied into a texture. Render thread, GL members built.
#include <cstdint>
#include <memory>
#include <string>

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::project {
class TextBox;
class TextTokenFormat;
}  // namespace kavo::project

namespace kavo::lumo::lib {

class Renderer;

// The placeholder colours (premultiplied, display space).
struct PlaceholderColour {
  float r, g, b, a;
};
constexpr PlaceholderColour kTextPlaceholderColour{1.0f, 0.0f, 0.0f, 1.0f};
constexpr PlaceholderColour kSolidPlaceholderColour{0.0f, 0.0f, 0.0f, 0.0f};

// The text of `box` becomes `message`: one line start, then a line start for
// every line feed and a character token in `format` for every other
// character.
void SetPlaceholderMessage(kavo::project::TextBox& box, const std::wstring& message,
                           const std::shared_ptr<kavo::project::TextTokenFormat>& format);

// Renderer::RenderPlaceholderText at a size of its own: `texture` receives a
// new width x height texture of `message` in white bold type over opaque
// red. Whatever could not be drawn (no size, no material, a cancelled or
// empty render) leaves the texture opaque red; a size of 0 gives a 1 x 1
// texture. The renderer's settings, motion blur, canvas-cache switch and
// back canvas are as before.
void RenderPlaceholderTextAt(Renderer& renderer, std::shared_ptr<zytl::gl::ZyTexture>& texture,
                             const std::wstring& message, int32_t width, int32_t height);

// Renderer::RenderPlaceholderSolid at a size of its own: a transparent-black
// texture, kept as the renderer's placeholder texture only when its render
// finished (else the next request draws it again); a size of 0 gives a
// 1 x 1 texture, kept.
std::shared_ptr<zytl::gl::ZyTexture> RenderPlaceholderSolidAt(Renderer& renderer, int32_t width, int32_t height);

}  // namespace kavo::lumo::lib
