// DrawTextureIntoTexture and DrawFrameIntoCanvas of a 1920x1080 RGBA8 texture
// with program 3 over an opaque background, against the same two draws (the
// fill with program 16, the textured quad with program 3 blended over it)
// made directly with the same programs into a framebuffer set up once. Each
// pair runs in every iteration, alternating which goes first, with glFinish
// after each. Goal: ratio <= 1.10 for each; the program exits with 1 when a
// ratio misses it.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/AlternatedPair.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/canvas/TextureIntoDestination.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

// The size of every texture, of the ortho matrix and of the pixel coordinates of Direct's quads.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kGoal = 1.10;

using kavo::lumo::lib::Canvas;
using kavo::project::KavoColor;

struct Scene {
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  // Borrowed from the renderer's shader state and used only while renderer, which Scene owns, is
  // alive.
  kavo::lumo::lib::ShaderState* state = nullptr;
  std::shared_ptr<zytl::gl::ZyTexture> source;
  std::shared_ptr<zytl::gl::ZyTexture> destination;
  std::unique_ptr<Canvas> sourceCanvas;
  std::unique_ptr<Canvas> destinationCanvas;
  std::shared_ptr<zytl::gl::ZyFrameBuffer> frameBuffer;  // made once the context exists
  // An opaque colour given to both library calls and to Direct's fill, so every side starts from
  // the same background.
  const KavoColor background{0.2f, 0.3f, 0.4f, 1.0f};
  // The baseline's own target, attached once.
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  GLuint directFb = 0;

  Scene() {
    // The context comes first: the framebuffer, the renderer's GL members and every texture below
    // need it current.
    kavo::platform::CreateAndMakeCurrentHeadless();
    frameBuffer = kavo::lumo::lib::MakeFrameBuffer();
    renderer = kavo::lumo::CreateLumoRenderer();
    kavo::lumo::CreateLumoRendererGLMembers(*renderer);
    // Read only after the renderer's GL members have been made in the step before.
    state = renderer->ShaderStateRef().get();
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    // A byte pattern wrapping modulo 256, so alpha varies from pixel to pixel too: index 3 stores
    // 21, index 39 stores 17.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    source = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, kWidth * 4,
                                                   pixels.data(), GL_LINEAR);
    destination = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                        nullptr, GL_LINEAR);
    sourceCanvas = std::make_unique<Canvas>(source);
    sourceCanvas->SetSize(kWidth, kHeight, 2);
    destinationCanvas = std::make_unique<Canvas>(destination);
    directTarget = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0,
                                                         nullptr, GL_LINEAR);
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void TextureIntoTexture() {
    // Program 3 is the same table entry Direct uses for its textured quad.
    kavo::lumo::lib::DrawTextureIntoTexture(false, kWidth, kHeight, destination, *source, *frameBuffer, *state, 3,
                                            background, false);
    glFinish();
  }

  void FrameIntoCanvas() {
    kavo::lumo::lib::DrawFrameIntoCanvas(false, kWidth, kHeight, 2, *destinationCanvas, *sourceCanvas, *frameBuffer,
                                         *state, 3, background, false);
    glFinish();
  }

  // The fill and the textured quad, straight GL.
  void Direct(bool flipped) {
    const auto& table = *state->ProgramTable();
    const auto& flat = table.At(16);
    const auto& copy = table.At(3);
    const float w = kWidth;
    const float h = kHeight;
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    // The vertices below are given in pixels, so one matrix serves both programs.
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    glUseProgram(flat.program->Name());
    glUniformMatrix4fv(flat.matrixLocation, 1, GL_FALSE, matrix.Data());
    const float r = background.R(), g = background.G(), b = background.B();
    // Four vertices of six floats (x, y, r, g, b, a) in strip order (0,0), (w,0), (0,h), (w,h):
    // two triangles covering the whole target.
    const float fill[24] = {0, 0, r, g, b, 1, w, 0, r, g, b, 1, 0, h, r, g, b, 1, w, h, r, g, b, 1};
    zytl::gl::DrawColoredArrays(fill, 4, GL_TRIANGLE_STRIP);
    glUseProgram(copy.program->Name());
    glUniformMatrix4fv(copy.matrixLocation, 1, GL_FALSE, matrix.Data());
    glUniform1i(copy.samplerLocation, 0);
    glBindTexture(GL_TEXTURE_2D, source->name);
    glEnable(GL_BLEND);
    // Source plus destination scaled by one minus source alpha: a texel of alpha 255 hides the
    // background, one of alpha 0 adds its colour onto it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    const float v0 = flipped ? 1.0f : 0.0f;
    const float v1 = flipped ? 0.0f : 1.0f;
    // Four vertices of x, y, u, v; flipped swaps v0 and v1, so with flipped true the row at y 0
    // samples v 1 and the picture lands upside down against the unflipped draw.
    const float quad[16] = {0, 0, 0, v0, w, 0, 1, v0, 0, h, 0, v1, w, h, 1, v1};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    // Blend, program, texture and framebuffer are reset so nothing set here carries into the
    // library call that runs next in the alternation.
    glDisable(GL_BLEND);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
};

Scene& TheScene() {
  // Made on first use and shared by both benchmarks, so the context and its GL objects are created
  // once; it is never deleted, so no destructor runs GL calls at exit.
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

// Pairs a library call with the direct draws of matching orientation; both lambdas reach scene and
// contender by reference, which stay valid for the whole AlternatedRatio call.
template <typename Contender>
void Ratio(benchmark::State& state, const char* name, Contender contender, bool flipped) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(
      state, [&] { contender(scene); }, [&] { scene.Direct(flipped); }, name, kGoal);
}

void BM_DrawTextureIntoTexture_Ratio(benchmark::State& state) {
  // Compared with the unflipped direct quad.
  Ratio(state, "DrawTextureIntoTexture / direct draws", [](Scene& s) { s.TextureIntoTexture(); }, false);
}
// One run with no arguments, at least 2 seconds long, with times in milliseconds.
BENCHMARK(BM_DrawTextureIntoTexture_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DrawFrameIntoCanvas_Ratio(benchmark::State& state) {
  // Compared with the flipped direct quad, hence true here.
  Ratio(state, "DrawFrameIntoCanvas / direct draws", [](Scene& s) { s.FrameIntoCanvas(); }, true);
}
BENCHMARK(BM_DrawFrameIntoCanvas_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv,
                                     "Canvas draws of 1920x1080 against the same draws made directly (ratio of summed times of alternated runs)");
}
