#pragma once
// Turning a finished texture (a decoded frame, an image, a layer picture
// lent to or by a plug-in) into a texture or canvas of the renderer's own:
// the destination is attached to a framebuffer, filled with a background
// colour, and the source drawn over it as one quad with a program of the
// canvas program table, blended (GL_ONE, GL_ONE_MINUS_SRC_ALPHA) unless the
// background is transparent black. Afterwards the framebuffer is unbound and
// empty, the clear colour is (0, 0, 0, 0), and blending, when it was turned
// on, is off again with the renderer's reset function (GL_ONE, GL_ONE).
//
// A bad program number, an empty table entry or a bad quality index throws
// before the first GL call.
#include <cstdint>
#include <memory>

#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/values/KavoColor.h"

struct tagKavoTexture;

namespace zytl::gl {
class ZyFrameBuffer;
class ZyTexture;
}  // namespace zytl::gl

namespace kavo::lumo::lib {

class Canvas;
class ShaderState;

// The fill that goes under the source for `program`: 2 (R, G, B, 1), 3 (R, G,
// B, 0), 12/13/14 the red/green/blue channel as grey with alpha 0, any other
// transparent black. Channels are read in display space; the result is a
// display-space colour.
kavo::project::KavoColor BackgroundColourForProgram(int32_t program, const kavo::project::KavoColor& background);

// Diagonal exactly 1 and every other element +0 or -0.
bool IsIdentityMatrix(const zytl::matl::ZyMatrix<4, 4, float>& matrix);

// The source canvas's occupied part, flipped vertically, into `destination`
// sized width x height at `quality`; the fill covers the destination's whole
// texture.
void DrawFrameIntoCanvas(bool linear, uint32_t width, uint32_t height, int32_t quality, Canvas& destination,
                         const Canvas& source, zytl::gl::ZyFrameBuffer& frameBuffer, ShaderState& state,
                         int32_t program, const kavo::project::KavoColor& background, bool marker);

// The whole source texture over (0, 0, width, height) of the destination,
// flipped vertically when `flip`.
void DrawTextureIntoTexture(bool linear, uint32_t width, uint32_t height,
                            const std::shared_ptr<zytl::gl::ZyTexture>& destination,
                            const zytl::gl::ZyTexture& source, zytl::gl::ZyFrameBuffer& frameBuffer,
                            ShaderState& state, int32_t program, const kavo::project::KavoColor& background,
                            bool flip);

// A plug-in's texture, flipped, as a quad of quadWidth x quadHeight at the
// quality's factor, its corners passed through `matrix` (unless it is the
// identity; a corner whose w is +0 or -0 is not divided). A record whose
// name is 0 gets the fill and no quad.
void DrawPluginTextureIntoCanvas(bool linear, uint32_t width, uint32_t height, uint32_t quadWidth,
                                 uint32_t quadHeight, int32_t quality,
                                 const std::shared_ptr<zytl::gl::ZyTexture>& destination,
                                 const tagKavoTexture& texture, zytl::gl::ZyFrameBuffer& frameBuffer,
                                 ShaderState& state, const kavo::project::KavoColor& background,
                                 const zytl::matl::ZyMatrix<4, 4, float>& matrix);

// A plug-in's texture rectangle, not flipped, as a quadWidth x quadHeight
// quad into `destination` sized width x height at `quality`; corners as
// above.
void DrawTextureIntoCanvas(bool linear, uint32_t width, uint32_t height, uint32_t quadWidth, uint32_t quadHeight,
                           int32_t quality, Canvas& destination, const tagKavoTexture& texture,
                           zytl::gl::ZyFrameBuffer& frameBuffer, ShaderState& state,
                           const kavo::project::KavoColor& background,
                           const zytl::matl::ZyMatrix<4, 4, float>& matrix);

}  // namespace kavo::lumo::lib
