#pragma once
// Canvas draws made through the renderer's shader state.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace kavo::lumo::lib {

class Canvas;
class ShaderState;

struct ShaderPass {
  // Releases the state's program and shader data, then
  // Canvas::DrawWithProgram with the state's program table.
  static void DrawCanvas(Canvas& canvas, const float* vertices, size_t floatCount, uint32_t width, uint32_t height,
                         int32_t quality, ShaderState& state, int32_t program, bool marker);
};

// Whether the fragments of a draw reach the bound target as the program
// shades them: no blending, test, culling, coverage, stipple or logic op
// acts, and only the first draw buffer is bound. A quad over the whole
// viewport then writes every pixel, whatever the target held.
bool FragmentsWriteAsShaded();

// Fills (x, y, width, height) of the bound target with one colour through
// table program 16; the viewport becomes width x height. Blending is the
// caller's. Releases the state afterwards. A transparent-black fill of the
// whole viewport that no fragment operation would alter is made with
// glClear instead: the same pixels, for less than half the work.
void DrawQuadWithProgram(float x, float y, int32_t width, int32_t height, ShaderState& state, float red, float green,
                         float blue, float alpha);

}  // namespace kavo::lumo::lib
