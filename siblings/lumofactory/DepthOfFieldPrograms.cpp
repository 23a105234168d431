/*
 * Builds the depth-of-field renderer with one maker for each of its seven programs. Each maker
 * assembles GLSL from shared pieces through MakeCanvasProgram. The thin-lens pieces take the
 * version line and ThinLensRadius in front; the pass pieces take kPassHead with its offsets and
 * clamped reads. The maker then records that program's uniform locations. The makers run only when
 * the renderer calls them, so building the renderer makes no GL call.
 */
#include <GL/glew.h>

#include "siblings/lumofactory/DepthOfFieldPrograms.h"

#include <string>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "modules/lumo/lumolib/lens/DepthOfFieldRenderer.h"
#include "siblings/lumofactory/CanvasPrograms.h"

namespace kavo::lumo {

namespace {

using Dof = lib::DepthOfFieldRenderer;

// The thin-lens radius, guarded: a division without a finite result gives 0.
const char* const kThinLens = R"(
uniform float focalLength;
uniform float aperture;
uniform float depthRange;
uniform float focusDistance;
uniform float blurAmount;
uniform float pixelsPerMM;
float ThinLensRadius(float z, float maxRadius) {
  if (!(pixelsPerMM > 0.0) || focalLength == 0.0 || focusDistance == 0.0) return 0.0;
  float inverse = 1.0 / focalLength - 1.0 / focusDistance;
  if (inverse == 0.0) return 0.0;
  float p = 1.0 / inverse + focusDistance;
  float d = abs(z) / pixelsPerMM + 50.25;
  float q = (d - focalLength) * p;
  if (q == 0.0) return 0.0;
  float r = abs((p - d) * focalLength * aperture / q) * pixelsPerMM * blurAmount;
  if (isnan(r) || isinf(r)) return 0.0;
  return clamp(r, 0.0, maxRadius);
}
)";

// The eye z is divided by w when w is nonzero and handed to the fragment stage as a fallback
// depth.
const char* const kBlurCircleVertexShader = R"(#version 330 compatibility
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
in vec4 position;
in vec2 texCoord;
out vec2 vTexCoord;
out float vEyeZ;
void main() {
  vec4 eye = viewMatrix * position;
  vEyeZ = eye.w != 0.0 ? eye.z / eye.w : eye.z;
  vTexCoord = texCoord;
  gl_Position = projectionMatrix * eye;
}
)";

// This source has no #version line: kLensFragmentHead is prepended. A nonzero
// projectionMatrix[2][3] selects the perspective inverse. Example: with near 1 and far 3, a = -2
// and b = -3, so window depth 0 (ndc -1) gives -3 / (-3) = eye z -1. A sampled depth of 1.0, the
// cleared far value, keeps the fragment's own z.
const char* const kBlurCircleFragmentShader = R"(
uniform float maxRadius;
uniform sampler2D depthMap;
uniform int useDepth;
uniform mat4 projectionMatrix;
in vec2 vTexCoord;
in float vEyeZ;
out vec4 fragColour;
// Eye z of a window depth through the projection (perspective or
// orthographic); the fragment's own z where it has none.
float EyeZ(float depth) {
  float ndc = depth * 2.0 - 1.0;
  float a = projectionMatrix[2][2];
  float b = projectionMatrix[3][2];
  if (projectionMatrix[2][3] != 0.0) {
    float den = ndc + a;
    return den != 0.0 ? -b / den : vEyeZ;
  }
  return a != 0.0 ? (ndc - b) / a : vEyeZ;
}
void main() {
  float z = vEyeZ;
  if (useDepth != 0) {
    float depth = texture(depthMap, vTexCoord).r;
    if (depth < 1.0) z = EyeZ(depth);
  }
  float r = ThinLensRadius(z, maxRadius);
  fragColour = vec4(vec3(maxRadius > 0.0 ? r / maxRadius : 0.0), 1.0);
}
)";

// The vertex position goes through modelView and then matrix.
const char* const kModelBlurCircleVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
uniform mat4 modelView;
in vec4 position;
in vec2 texCoord;
out vec2 vTexCoord;
void main() {
  vTexCoord = texCoord;
  gl_Position = matrix * modelView * position;
}
)";

// The eye position is rebuilt from gl_FragCoord and the sampled depth through inverseProjection.
// With texelSize as the reciprocal of the target size, gl_FragCoord.xy * texelSize * 2 - 1 spans
// -1..1. The radius is capped at blurStep and written divided by it.
const char* const kModelBlurCircleFragmentShader = R"(
uniform mat4 inverseProjection;
uniform vec2 texelSize;
uniform float blurStep;
uniform sampler2D depthMap;
in vec2 vTexCoord;
out vec4 fragColour;
void main() {
  float depth = texture(depthMap, vTexCoord).r;
  float r = 0.0;
  if (depth < 1.0) {
    vec4 ndc = vec4(gl_FragCoord.xy * texelSize * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    vec4 eye = inverseProjection * ndc;
    if (eye.w != 0.0) r = ThinLensRadius(eye.z / eye.w, blurStep);
  }
  fragColour = vec4(vec3(blurStep > 0.0 ? r / blurStep : 0.0), 1.0);
}
)";

}  // namespace

// This vertex stage is shared by the separable blur, layer blur and dilation programs.
const char* const kDepthOfFieldPassVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec4 position;
in vec2 texCoord;
out vec2 vTexCoord;
void main() {
  vTexCoord = texCoord;
  gl_Position = matrix * position;
}
)";

namespace {

// Offsets of pass i, clamped reads, and the tent kernel's normalisation.
const char* const kPassHead = R"(#version 330 compatibility
uniform int direction;
uniform float blurStep;
uniform float maxRadius;
uniform float passIndex;
uniform sampler2D sourceMap;
uniform vec4 sourceRect;
uniform vec2 sourceTexelScale;
uniform vec2 sourceExtent;
in vec2 vTexCoord;
out vec4 fragColour;
vec2 Clamped(sampler2D map, vec2 c, vec4 rect) {
  vec2 halfTexel = 0.5 / vec2(textureSize(map, 0));
  return clamp(c, rect.xy + halfTexel, rect.xy + rect.zw - halfTexel);
}
vec2 SourceAt(vec4 rect) { return rect.xy + vTexCoord * rect.zw; }
vec2 Axis() { return direction == 0 ? vec2(sourceTexelScale.x, 0.0) : vec2(0.0, sourceTexelScale.y); }
float FirstOffset() { return floor(passIndex * blurStep) + 1.0; }
float LastOffset() { return floor((passIndex + 1.0) * blurStep); }
)";

// Example: a map radius of 1.5 gives c = 2.5 and m = 2, so total = 2.5 + 2 (5 - 3) = 6.5. That
// matches the weights 2.5 at k = 0, 1.5 at ±1 and 0.5 at ±2. With blurStep 2, pass 0 takes k =
// 0..2 and pass 1 takes k = 3..4. Every pass divides by the full total, so the passes' sums add up
// to one normalised kernel.
const char* const kBlurBody = R"(
uniform sampler2D circleMap;
uniform vec4 mapRect;
uniform vec2 mapTexelScale;
uniform vec2 mapExtent;
vec4 Blurred() {
  float r = min(texture(circleMap, SourceAt(mapRect)).r * maxRadius, floor(maxRadius));
  float c = max(r, 0.0) + 1.0;
  float m = ceil(c) - 1.0;
  float total = c + 2.0 * (m * c - 0.5 * m * (m + 1.0));
  vec2 base = SourceAt(sourceRect);
  vec2 axis = Axis();
  vec4 sum = passIndex < 0.5 ? texture(sourceMap, Clamped(sourceMap, base, sourceRect)) * c : vec4(0.0);
  for (float k = FirstOffset(); k <= LastOffset(); k += 1.0) {
    float w = max(c - k, 0.0);
    sum += (texture(sourceMap, Clamped(sourceMap, base + axis * k, sourceRect)) +
            texture(sourceMap, Clamped(sourceMap, base - axis * k, sourceRect))) * w;
  }
  return sum / total;
}
)";

// A neighbour at offset k counts only when its own circle, a x maxRadius, reaches k. The centre
// value is read only in pass 0; later passes start from 0.
const char* const kDilationFragmentShader = R"(
void main() {
  vec2 base = SourceAt(sourceRect);
  vec2 axis = Axis();
  float best = passIndex < 0.5 ? texture(sourceMap, Clamped(sourceMap, base, sourceRect)).r : 0.0;
  for (float k = FirstOffset(); k <= LastOffset(); k += 1.0) {
    float a = texture(sourceMap, Clamped(sourceMap, base + axis * k, sourceRect)).r;
    float b = texture(sourceMap, Clamped(sourceMap, base - axis * k, sourceRect)).r;
    if (a * maxRadius >= k) best = max(best, a);
    if (b * maxRadius >= k) best = max(best, b);
  }
  fragColour = vec4(vec3(best), 1.0);
}
)";

// This supplies the layer blur's main. The extra and depth samplers are declared but Blurred does
// not read them, so their locations may come back as -1.
const char* const kLayerBlurExtras = R"(
uniform sampler2D extraMap;
uniform sampler2D frontDepthMap;
uniform sampler2D backDepthMap;
uniform vec4 extraRect;
uniform vec4 frontDepthRect;
uniform vec4 backDepthRect;
uniform vec2 extraTexelScale;
uniform vec2 frontDepthTexelScale;
uniform vec2 backDepthTexelScale;
uniform vec2 extraExtent;
uniform vec2 frontDepthExtent;
uniform vec2 backDepthExtent;
void main() { fragColour = Blurred(); }
)";

// The eye position is divided by w when w is nonzero before the per-plane tests.
const char* const kClippedDepthVertexShader = R"(#version 330 compatibility
uniform mat4 projectionMatrix;
uniform mat4 viewMatrix;
in vec4 position;
out vec3 vEye;
void main() {
  vec4 eye = viewMatrix * position;
  vEye = eye.w != 0.0 ? eye.xyz / eye.w : eye.xyz;
  gl_Position = projectionMatrix * eye;
}
)";

// The loop has a constant bound of 60 and breaks at planeCount. A fragment is discarded when its
// signed distance along a plane's normal is below -0.001.
const char* const kClippedDepthFragmentShader = R"(#version 330 compatibility
uniform vec3 planeNormals[60];
uniform vec3 planePoints[60];
uniform int planeCount;
uniform int flag;
in vec3 vEye;
out vec4 fragColour;
void main() {
  for (int i = 0; i < 60; ++i) {
    if (i >= planeCount) break;
    if (dot(vEye - planePoints[i], planeNormals[i]) < -0.001) discard;
  }
  fragColour = vec4(1.0);
}
)";

// The vertex hands on its NDC position after the divide by w.
const char* const kScreenPassVertexShader = R"(#version 330 compatibility
uniform mat4 matrix;
in vec4 position;
out vec2 vNdc;
void main() {
  vec4 p = matrix * position;
  vNdc = p.xy / p.w;
  gl_Position = p;
}
)";

// A fragment is kept only when it is on the left of, or on, every edge. Example: for the edge
// (0,0) to (1,0), the point (0.5, 0.5) gives a cross product of 0.5 and is kept, while (0.5, -0.5)
// gives -0.5 and is discarded. NDC -1..1 maps to 0..1 and is then scaled by sourceExtent.
const char* const kScreenPassFragmentShader = R"(#version 330 compatibility
uniform sampler2D sourceMap;
uniform vec2 sourceExtent;
uniform vec2 edgeStarts[60];
uniform vec2 edgeEnds[60];
uniform int edgeCount;
in vec2 vNdc;
out vec4 fragColour;
void main() {
  for (int i = 0; i < 60; ++i) {
    if (i >= edgeCount) break;
    vec2 e = edgeEnds[i] - edgeStarts[i];
    vec2 p = vNdc - edgeStarts[i];
    if (e.x * p.y - e.y * p.x < 0.0) discard;
  }
  fragColour = texture(sourceMap, (vNdc * 0.5 + 0.5) * sourceExtent);
}
)";

// The head for every lens program: the version line, then the lens uniforms and ThinLensRadius,
// ahead of each program's own body.
const std::string kLensFragmentHead = std::string("#version 330 compatibility\n") + kThinLens;

// GL errors are checked after each lookup. A name the program does not use returns -1.
int32_t Uniform(const zytl::gl::ZyShaderProgram& program, const char* name) {
  const GLint location = glGetUniformLocation(program.Name(), name);
  zytl::gl::GLCheckRuntimeErrors();
  return location;
}

Dof::LensLocations LensOf(const zytl::gl::ZyShaderProgram& g) {
  Dof::LensLocations lens;
  lens.focalLength = Uniform(g, "focalLength");
  lens.aperture = Uniform(g, "aperture");
  lens.depthRange = Uniform(g, "depthRange");
  lens.focusDistance = Uniform(g, "focusDistance");
  lens.blurAmount = Uniform(g, "blurAmount");
  lens.pixelsPerMM = Uniform(g, "pixelsPerMM");
  return lens;
}

// The prefix is joined with each suffix; for example "source" gives sourceMap, sourceRect,
// sourceTexelScale and sourceExtent.
Dof::CanvasLocations CanvasOf(const zytl::gl::ZyShaderProgram& g, const std::string& prefix) {
  Dof::CanvasLocations at;
  at.sampler = Uniform(g, (prefix + "Map").c_str());
  at.rect = Uniform(g, (prefix + "Rect").c_str());
  at.texelScale = Uniform(g, (prefix + "TexelScale").c_str());
  at.extent = Uniform(g, (prefix + "Extent").c_str());
  return at;
}

// This fills the uniforms common to the separable blur, layer blur and dilation programs, for any
// program struct with these fields.
template <class Program>
void PassCommon(Program& p) {
  const auto& g = *p.program;
  p.matrix = Uniform(g, "matrix");
  p.direction = Uniform(g, "direction");
  p.blurStep = Uniform(g, "blurStep");
  p.maxRadius = Uniform(g, "maxRadius");
  p.passIndex = Uniform(g, "passIndex");
  p.source = CanvasOf(g, "source");
}

}  // namespace

// The separable blur's full fragment source: pass head, blur body and a main that writes
// Blurred().
std::string DepthOfFieldBlurFragmentShader() {
  return std::string(kPassHead) + kBlurBody + "void main() { fragColour = Blurred(); }\n";
}

// The lambdas are only stored here. Each one compiles its program in whatever GL context is
// current when the renderer calls it, and throws from MakeCanvasProgram on failure.
std::shared_ptr<lib::DepthOfFieldRenderer> MakeDepthOfFieldRenderer(float blurStep, int32_t uniformBudget) {
  Dof::ProgramMakers makers;
  makers.blurCircle = [] {
    Dof::BlurCircleProgram p;
    p.program = MakeCanvasProgram(kBlurCircleVertexShader, kLensFragmentHead + kBlurCircleFragmentShader);
    const auto& g = *p.program;
    p.projectionMatrix = Uniform(g, "projectionMatrix");
    p.viewMatrix = Uniform(g, "viewMatrix");
    p.lens = LensOf(g);
    p.maxRadius = Uniform(g, "maxRadius");
    p.depthMap = Uniform(g, "depthMap");
    p.useDepth = Uniform(g, "useDepth");
    return p;
  };
  makers.modelBlurCircle = [] {
    Dof::ModelBlurCircleProgram p;
    p.program = MakeCanvasProgram(kModelBlurCircleVertexShader, kLensFragmentHead + kModelBlurCircleFragmentShader);
    const auto& g = *p.program;
    p.matrix = Uniform(g, "matrix");
    p.modelView = Uniform(g, "modelView");
    p.inverseProjection = Uniform(g, "inverseProjection");
    p.texelSize = Uniform(g, "texelSize");
    p.lens = LensOf(g);
    p.blurStep = Uniform(g, "blurStep");
    p.depthMap = Uniform(g, "depthMap");
    return p;
  };
  makers.separableBlur = [] {
    Dof::SeparableBlurProgram p;
    p.program = MakeCanvasProgram(kDepthOfFieldPassVertexShader, DepthOfFieldBlurFragmentShader());
    PassCommon(p);
    // The sampler is named circleMap, but its rect, scale and extent uniforms use the prefix
    // "map", so those three are looked up again.
    p.map = CanvasOf(*p.program, "circle");
    p.map.rect = Uniform(*p.program, "mapRect");
    p.map.texelScale = Uniform(*p.program, "mapTexelScale");
    p.map.extent = Uniform(*p.program, "mapExtent");
    return p;
  };
  makers.layerBlur = [] {
    Dof::LayerBlurProgram p;
    // Here kLayerBlurExtras supplies main in place of the one DepthOfFieldBlurFragmentShader
    // appends.
    p.program = MakeCanvasProgram(kDepthOfFieldPassVertexShader, std::string(kPassHead) + kBlurBody + kLayerBlurExtras);
    PassCommon(p);
    const auto& g = *p.program;
    p.map = CanvasOf(g, "circle");
    p.map.rect = Uniform(g, "mapRect");
    p.map.texelScale = Uniform(g, "mapTexelScale");
    p.map.extent = Uniform(g, "mapExtent");
    p.extra = CanvasOf(g, "extra");
    p.frontDepth = CanvasOf(g, "frontDepth");
    p.backDepth = CanvasOf(g, "backDepth");
    return p;
  };
  makers.dilation = [] {
    Dof::DilationProgram p;
    p.program = MakeCanvasProgram(kDepthOfFieldPassVertexShader, std::string(kPassHead) + kDilationFragmentShader);
    PassCommon(p);
    return p;
  };
  makers.clippedDepth = [] {
    Dof::ClippedDepthProgram p;
    p.program = MakeCanvasProgram(kClippedDepthVertexShader, kClippedDepthFragmentShader);
    const auto& g = *p.program;
    p.projectionMatrix = Uniform(g, "projectionMatrix");
    p.viewMatrix = Uniform(g, "viewMatrix");
    p.planeNormals = Uniform(g, "planeNormals");
    p.planePoints = Uniform(g, "planePoints");
    p.planeCount = Uniform(g, "planeCount");
    p.flag = Uniform(g, "flag");
    return p;
  };
  makers.screenPass = [] {
    Dof::ScreenPassProgram p;
    p.program = MakeCanvasProgram(kScreenPassVertexShader, kScreenPassFragmentShader);
    const auto& g = *p.program;
    p.matrix = Uniform(g, "matrix");
    p.sourceMap = Uniform(g, "sourceMap");
    p.sourceExtent = Uniform(g, "sourceExtent");
    p.edgeStarts = Uniform(g, "edgeStarts");
    p.edgeEnds = Uniform(g, "edgeEnds");
    p.edgeCount = Uniform(g, "edgeCount");
    return p;
  };
  // blurStep and uniformBudget go to the renderer unchanged.
  return std::make_shared<lib::DepthOfFieldRenderer>(blurStep, uniformBudget, std::move(makers));
}

}  // namespace kavo::lumo
