#include "siblings/lumofactory/GradeBlendPrograms.h"

#include <string>

#include "modules/lumo/lumolib/materials/GradeLayerMaterial.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"

namespace kavo::lumo {

namespace {

const char* const kGradeVertexShader = R"(#version 330 compatibility
uniform mat4 clipEyeMatrix;
in vec2 in_Position;
in vec2 in_TexCoord;
in vec2 in_TexFuncFilter;
in vec4 in_TexEnvColor;
out vec2 vBlendCoord;
void main() {
  vBlendCoord = in_TexCoord;
  gl_Position = clipEyeMatrix * vec4(in_Position, 0.0, 1.0);
}
)";

// The graded picture s (premultiplied) is weighted by the mask map's alpha,
// which holds the layer's coverage, opacity and masks; every body gives the
// base d unchanged where s is transparent. The mask and the base cover the
// target pixel for pixel.
const char* const kGradeFragmentHead = R"(#version 330 compatibility
uniform sampler2D blendMap;
uniform sampler2D maskMap;
uniform sampler2D baseMap;
uniform vec2 blendMapDim;
uniform vec2 blendContentDim;
uniform vec2 baseMapDim;
uniform vec2 maskMapDim;
in vec2 vBlendCoord;
out vec4 fragColour;
void main() {
  vec4 s = texture(blendMap, vBlendCoord);
  float m = texture(maskMap, gl_FragCoord.xy / maskMapDim).a;
  vec4 d = texture(baseMap, gl_FragCoord.xy / baseMapDim);
  s *= m;
)";

const char* BodyOf(int32_t mode) {
  switch (mode) {
    case LumoBlendProgramSet::kAdd:
      return "  fragColour = vec4(s.rgb + d.rgb, s.a + d.a - s.a * d.a);\n";
    case LumoBlendProgramSet::kScreen:
      return "  fragColour = s + d - s * d;\n";
    case LumoBlendProgramSet::kOverlay:
      return R"(  vec3 dark = 2.0 * s.rgb * d.rgb;
  vec3 light = s.a * d.a - 2.0 * (d.a - d.rgb) * (s.a - s.rgb);
  vec3 both = mix(light, dark, vec3(lessThanEqual(2.0 * d.rgb, vec3(d.a))));
  fragColour = vec4(both + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), s.a + d.a - s.a * d.a);
)";
    case LumoBlendProgramSet::kMultiply:
      return "  fragColour = vec4(s.rgb * d.rgb + s.rgb * (1.0 - d.a) + d.rgb * (1.0 - s.a), "
             "s.a + d.a - s.a * d.a);\n";
    default:
      return "  fragColour = s + d * (1.0 - s.a);\n";
  }
}

}  // namespace

std::shared_ptr<lib::GradeBlendProgramTable> MakeGradeBlendProgramTable() {
  auto table = std::make_shared<lib::GradeBlendProgramTable>();
  for (const int32_t mode : LumoBlendProgramSet::kModes) {
    // The passes' own modes are no layer blend modes.
    if (mode == LumoBlendProgramSet::kIntoClearedTarget || mode == LumoBlendProgramSet::kAccumulateSamples) continue;
    auto program = std::make_shared<lib::GradeBlendProgram>();
    program->vertexSource = kGradeVertexShader;
    program->fragmentSource = std::string(kGradeFragmentHead) + BodyOf(mode) + "}\n";
    (*table)[mode] = std::move(program);
  }
  return table;
}

}  // namespace kavo::lumo
