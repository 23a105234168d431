// DrawLayerLists of a 1920x1080 RGBA8 layer picture (one flat list) into a
// 1920x1080 destination, against the same textured quad drawn directly with
// glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA) into a framebuffer set up once.
// Each pair runs in every iteration, alternating which goes first, with
// glFinish after each. Goal for normal mode: ratio <= 1.10. Multiply, which
// copies the destination and reads it back, is reported beside it.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/materials/LayerCanvasDraw.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

// Every texture, canvas and viewport in this file is this size, so both sides cover the same
// 1920x1080 pixels.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Ceiling on the normal-mode ratio of summed times; the multiply benchmark passes 0.0 as its goal
// instead of this.
constexpr double kGoal = 1.10;

namespace lumo = kavo::lumo::lib;

// Builds a new 1920x1080 RGBA8 texture on each call. Alpha cycles 64..255 every 192 pixels, and
// red, green and blue stay at or below it: red and green are the byte index times 7 or 3, modulo
// a+1, and blue is a/2. Pixel 1, for example: i=4, a=65, red 28%66=28, green 12, blue 32.
std::shared_ptr<zytl::gl::ZyTexture> PatternTexture() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(64 + (i / 4) % 192);
    pixels[i] = static_cast<uint8_t>((i * 7) % (a + 1));
    pixels[i + 1] = static_cast<uint8_t>((i * 3) % (a + 1));
    pixels[i + 2] = static_cast<uint8_t>(a / 2);
    pixels[i + 3] = a;
  }
  // The row stride of kWidth*4 = 7680 bytes matches the tightly packed rows filled above.
  return std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, kWidth * 4,
                                               pixels.data(), GL_LINEAR);
}

// Built once and shared by both benchmarks: the renderer, the picture both sides draw, the canvas
// DrawLayerLists draws into, the one quad list, and the baseline's own target.
struct Scene {
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<zytl::gl::ZyTexture> picture;
  lumo::CanvasPtr destination;
  lumo::TriangleListVector lists;
  // The baseline's own target, attached once.
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  GLuint directFb = 0;

  Scene() {
    // The headless context is made current first, since every GL call below needs one.
    kavo::platform::CreateAndMakeCurrentHeadless();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    picture = PatternTexture();
    auto pictureCanvas = std::make_shared<lumo::Canvas>(picture);
    pictureCanvas->SetSize(kWidth, kHeight, 2);
    // The picture canvas goes to the renderer's surface here, and Ours binds that surface before
    // drawing; Direct binds picture->name itself.
    renderer->Surface()->SwapWithCanvas(pictureCanvas);
    destination = std::make_shared<lumo::Canvas>(PatternTexture());
    destination->SetSize(kWidth, kHeight, 2);
    // A full-size solid material of colour 0,0,0,0 for the single quad list below.
    auto material = lumo::CreateSolidMaterial(kWidth, kHeight, kavo::project::KavoColor(0, 0, 0, 0), 1.0, {});
    // One flat quad list with identity matrices; this vector is the list input DrawLayerLists
    // receives on every call.
    lists.push_back(lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), lumo::Matrix4(), {}, 0.0f,
                                                 lumo::TextureEnvMode::Create(0), material, zytl::ZyID(), L"", L"",
                                                 lumo::MaterialProperties::Create(), lumo::TriangleListType_Flat, {},
                                                 zytl::ZyID(), 0, 0, 0, nullptr));
    // The baseline draws into a texture of its own, so Direct never writes the canvas Ours draws
    // into.
    directTarget = PatternTexture();
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    // An incomplete framebuffer throws here, before any timing starts.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Binds the surface, draws the one list into destination with the given blend mode, and unbinds;
  // glFinish keeps the GPU work inside the timed span.
  void Ours(int32_t mode) {
    renderer->Surface()->Bind();
    lumo::DrawLayerLists(destination, lists, 0, 0, static_cast<uint32_t>(mode), *renderer, 2, 1.0f, nullptr);
    renderer->Surface()->Unbind(false);
    glFinish();
  }

  // The textured quad, straight GL.
  void Direct() {
    // Program, matrix location and sampler location come from entry 3 of the renderer's canvas
    // program table.
    const auto& copy = renderer->ShaderStateRef()->ProgramTable()->At(3);
    const float w = kWidth;
    const float h = kHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    glUseProgram(copy.program->Name());
    glUniformMatrix4fv(copy.matrixLocation, 1, GL_FALSE, matrix.Data());
    // The sampler reads unit 0, the unit made active and given the picture just below.
    glUniform1i(copy.samplerLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture->name);
    // Blending is on only around this one draw and is disabled again right after it.
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Four x,y,u,v vertices in pixels; as a strip (0,0),(w,0),(0,h),(w,h) they form two triangles
    // covering the whole target, with texture coordinates 0..1.
    const float quad[16] = {0, 0, 0, 0, w, 0, 1, 0, 0, h, 0, 1, w, h, 1, 1};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Waits for the GPU so the timed span includes the draw itself.
    glFinish();
  }
};

Scene& TheScene() {
  // Made on the first call and never deleted, so the Scene and its GL objects last until the
  // process exits; both benchmarks share it.
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

// The Scene is fetched before AlternatedRatio starts, so building it on the first call stays
// outside the timed lambdas.
void Ratio(benchmark::State& state, const char* name, int32_t mode, double goal) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(mode); }, [&] { scene.Direct(); }, name, goal);
}

void BM_DrawLayerListsNormal_Ratio(benchmark::State& state) {
  // Normal mode is the one judged against kGoal.
  Ratio(state, "DrawLayerLists normal / direct quad", kavo::lumo::LumoBlendProgramSet::kNormal, kGoal);
}
BENCHMARK(BM_DrawLayerListsNormal_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DrawLayerListsMultiply_Ratio(benchmark::State& state) {
  // Multiply mode, passed goal 0.0 rather than kGoal.
  Ratio(state, "DrawLayerLists multiply / direct quad", kavo::lumo::LumoBlendProgramSet::kMultiply, 0.0);
}
BENCHMARK(BM_DrawLayerListsMultiply_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// RunAndJudge receives the arguments and a description of the whole run, and its result becomes
// the process exit code.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "Layer list draws of 1920x1080 against the same quad drawn directly (ratio of summed times of alternated runs)");
}
