#pragma once
// The renderer library's shadow caster programs: the caster-specific stages
// of the alpha shadow map program for flat textured casters, text boxes and
// 3D models, each in the additive and the maximum form, and the program sets
// of one form and caster kind for 1, 2 and 4 maps per draw.
#include <array>
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/shadows/AlphaShadowMapProgram.h"

namespace kavo::lumo {

enum ShadowCasterKind : int32_t {
  ShadowCasterKind_Flat = 0,
  ShadowCasterKind_Text = 1,
  ShadowCasterKind_Model = 2,
};

// Flat casters read the vertex layout of the triangle-list draw: 0 position,
// 8 texture coordinate, 2 normal, 9 texture mode (its bit pattern) and its
// second word, 3 texture colour; the caster canvas on unit 0. The coverage
// is the canvas's alpha after the layer's texture function.
// Text and model casters: a constant coverage ("casterAlpha", 1 unless set).
// Text: the inputs its drawer feeds, bound at 1, 4, 5 and 6 (first to fourth
// attribute location). Models: the inputs are uniform locations, known once
// built: "casterAlpha", "modelMatrix" (applied to the batch positions at 0),
// then -1 and -1 (no diffuse flag, no sampler).
std::shared_ptr<lib::AlphaShadowMapProgram> MakeShadowCasterProgram(ShadowCasterKind kind, int32_t layerCount,
                                                                    int32_t form);

// Programs for batches of 1, 2 and 4 maps (indices 0, 1, 2), made at once
// and compiled on first use.
using ShadowCasterProgramSet = std::array<std::shared_ptr<lib::AlphaShadowMapProgram>, 3>;
ShadowCasterProgramSet MakeShadowCasterProgramSet(ShadowCasterKind kind, int32_t form);

}  // namespace kavo::lumo
