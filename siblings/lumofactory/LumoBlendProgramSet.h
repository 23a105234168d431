#pragma once
// The renderer library's blend programs, by blend mode. Modes that one GL
// blend function computes exactly on premultiplied colour draw in place
// (mask on unit 1); the others read the destination from unit 1 (mask on
// unit 2) and write the bracket's separate target. The source is on unit 0.
// The polygon-list set uses the same programs.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"

namespace zytl::gl {
class ZyShaderProgram;
}

namespace kavo::lumo {

class LayerLightingShader;

class LumoBlendProgramSet : public lib::BlendProgramSet {
 public:
  // Blend modes, premultiplied source s over destination d (a: alpha).
  static constexpr int32_t kNormal = 0;    // s + d (1 - sa)
  static constexpr int32_t kAdd = 1;       // colour s + d, alpha sa + da - sa da
  static constexpr int32_t kScreen = 2;    // s + d - s d
  static constexpr int32_t kOverlay = 3;   // multiply or screen by the destination (reads it)
  static constexpr int32_t kMultiply = 4;  // s d + s (1 - da) + d (1 - sa) (reads the destination)
  // The passes' draw into a cleared target: premultiplied over.
  static constexpr int32_t kIntoClearedTarget = lib::kBlendIntoClearedTarget;
  // Motion-blur samples into a cleared target: s + d, alpha too.
  static constexpr int32_t kAccumulateSamples = lib::kBlendAccumulateSamples;
  static constexpr std::array<int32_t, 7> kModes = {kNormal,   kAdd,     kScreen,   kOverlay,
                                                    kMultiply, kIntoClearedTarget, kAccumulateSamples};

  struct Program {
    std::shared_ptr<zytl::gl::ZyShaderProgram> program;
    int32_t matrixLocation = -1;
    int32_t sourceLocation = -1;            // sampler, unit 0
    int32_t destinationLocation = -1;       // sampler, unit 1 (destination-reading modes)
    int32_t destinationScaleLocation = -1;  // vec2: destination pixels per target pixel
    int32_t maskLocation = -1;              // sampler
    int32_t useMaskLocation = -1;           // int: 1 when a mask is bound
    int32_t sourceClampLocation = -1;       // vec4: the texel centres nearest the picture's edges
    int32_t sourceFadeLocation = -1;        // vec4: texels per coordinate, far edges plus half a texel
    int32_t sourceFadeStartLocation = -1;   // float: the near edges less half a texel
  };
  // The variants of a mode's unmasked program, by what DrawFlat's vertices
  // ask of it: each vertex's texture mode and colour, or texture mode 0
  // throughout (the texture as it is), or a mode other than 0 throughout
  // (every vertex's colour modulates the texture).
  static constexpr int32_t kPerVertex = 0;
  static constexpr int32_t kPlain = 1;
  static constexpr int32_t kModulating = 2;

  // A lit program and its uniform tables.
  struct LitProgram {
    std::shared_ptr<zytl::gl::ZyShaderProgram> program;
    int32_t projectionLocation = -1;
    int32_t viewLocation = -1;
    int32_t sourceLocation = -1;
    int32_t destinationLocation = -1;
    int32_t destinationScaleLocation = -1;
    int32_t maskLocation = -1;
    int32_t useMaskLocation = -1;
    int32_t extraPassLocation = -1;
    int32_t fogLocation = -1;        // vec4: on, near, far
    int32_t fogColourLocation = -1;  // vec4
    int32_t occlusionOnLocation = -1;
    int32_t occlusionMapLocation = -1;
    int32_t occlusionProjectionLocation = -1;
    int32_t occlusionExtentLocation = -1;
    int32_t sourcePictureLocation = -1;  // vec4: picture and texture size in texels
    int32_t exactCoverLocation = -1;     // int
    std::vector<int32_t> lightTable;   // LayerLightTable, then the shadow places
    std::vector<int32_t> lightTable2;  // LayerLightTable2
  };

  // Each program is built the first time its mode is used (in a current GL
  // context) and kept; a failed build throws there and is tried again next
  // time. The polygon-list set has lit programs and lighting of its own.
  explicit LumoBlendProgramSet(bool polygonLists = false);
  ~LumoBlendProgramSet() override;

  bool IsInPlace(int32_t group, int32_t blendMode) const override;
  void DrawFlat(lib::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices, int32_t vertexCount,
                uint32_t primitiveMode, lib::BlendDrawSize sourcePixels, lib::BlendDrawSize sourceTexture,
                lib::BlendDrawSize destinationPixels, lib::BlendDrawSize destinationTexture, int32_t blendMode,
                bool multisample) const override;

  // Normal, add, screen and multiply: GL blending computes them exactly for
  // one colour (multiply through the blend colour s + 1 - sa).
  bool DrawsFlatColour(int32_t blendMode) const override;
  bool DrawFlatColour(lib::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                      const float* vertices, int32_t vertexCount, uint32_t primitiveMode, const float (&colour)[4],
                      int32_t blendMode) const override;

  // The lit programs draw kLayerProgramMaxLights lights a pass at most.
  int32_t SelectLitProgram(int32_t lightClass, int32_t blendMode) const override;
  // Per fragment, lights in eye space: Lambert diffuse and Blinn specular
  // (exponent 1 + 127 x shininess) with the vertex's material coefficients,
  // ambient lights times the ambient coefficient, then for the main draw
  // (the range reaching the group's last light) the emission and the
  // accumulation of the extra passes (the mask) added and linear fog; the
  // extra passes (ranges ending earlier) write their light terms only,
  // added to the target. Vertices whose lighting word is 0 keep the plain
  // picture. The result blends as DrawFlat's.
  void DrawLit(const lib::LitDrawRequest& request) const override;
  bool IsPolygonSet() const { return polygonLists_; }
  const std::shared_ptr<LayerLightingShader>& Lighting() const { return lighting_; }
  const LitProgram& LitProgramFor(int32_t blendMode) const;

  // The program of a mode (std::out_of_range for another); `masked`: the
  // variant that can read a mask.
  // `variant` (kPerVertex, kPlain, kModulating) applies to unmasked programs;
  // unmasked programs without `faded` read the texture as it is, with no
  // clamp to the picture nor fade over its border.
  const Program& ProgramFor(int32_t blendMode, bool masked = false, int32_t variant = kPerVertex,
                            bool faded = true) const;
  // Makes the mode's program current with its samplers set for the bracket's
  // units and `matrix` (16 floats) as the projection, for (x, y, u, v)
  // vertices of a plain texture.
  void Use(int32_t blendMode, const float* matrix, bool withMask) const;

 private:
  // By mode: per vertex, masked, plain, modulating, then the three unmasked
  // ones unfaded.
  static constexpr size_t kProgramsPerMode = 7;
  mutable std::array<Program, kModes.size() * kProgramsPerMode> programs_;
  mutable std::array<LitProgram, kModes.size()> litPrograms_;
  bool polygonLists_;
  std::shared_ptr<LayerLightingShader> lighting_;
};

}  // namespace kavo::lumo
