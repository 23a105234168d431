// DrawLitLists of one 1920x1080 3D layer lit by one point light, normal
// blend, against the same stand-in lit program drawing the same two
// triangles straight into a framebuffer set up once. Each pair runs in
// every iteration, alternating which goes first, with glFinish after each.
// Goal: ratio <= 1.25.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/LitListDraw.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/SolidLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "platform/gl/EglContext.h"
#include "siblings/lumofactory/LumoBlendProgramSet.h"
#include "siblings/lumofactory/LumoFactory.h"

namespace {

// Every texture, canvas, viewport and request size in this file is this size.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Ceiling on the ratio of summed times, Ours over Direct, for the one benchmark here.
constexpr double kGoal = 1.25;

namespace lumo = kavo::lumo::lib;

// Builds a new 1920x1080 RGBA8 texture on each call; alpha cycles 64..255 every 192 pixels, and
// each colour byte stays at or below it (red and green modulo a+1, blue a/2). Pixel 0, for
// example: a=64, red 0, green 0, blue 32.
std::shared_ptr<zytl::gl::ZyTexture> PatternTexture() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    const uint8_t a = static_cast<uint8_t>(64 + (i / 4) % 192);
    pixels[i] = static_cast<uint8_t>((i * 7) % (a + 1));
    pixels[i + 1] = static_cast<uint8_t>((i * 3) % (a + 1));
    pixels[i + 2] = static_cast<uint8_t>(a / 2);
    pixels[i + 3] = a;
  }
  return std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, kWidth * 4,
                                               pixels.data(), GL_LINEAR);
}

// Built once: the renderer with the picture in its surface, the destination canvas, one 3D quad
// list, a camera, one light group and lookup tables for Ours, and, for Direct, a prepared
// LitDrawRequest and a framebuffer.
struct Scene {
  std::shared_ptr<lumo::Renderer> renderer;
  std::shared_ptr<zytl::gl::ZyTexture> picture;
  lumo::CanvasPtr destination;
  lumo::TriangleListVector lists;
  std::shared_ptr<lumo::Camera> camera;
  // One group record; request.groupRecord points into it, so records must not be resized after the
  // constructor.
  lumo::LayerGroupRecords records{1};
  // An empty alpha shadow map table and three null pointers; Ours passes this by reference and
  // request.lookup points at the same object.
  lumo::RenderLookupTables lookup{lumo::AlphaShadowMapTable{}, nullptr, nullptr, nullptr};
  // The baseline's own target and request, made once.
  std::shared_ptr<zytl::gl::ZyTexture> directTarget;
  GLuint directFb = 0;
  std::vector<float> vertices;
  lumo::LitDrawRequest request;

  Scene() {
    // The headless context is made current before any GL work.
    kavo::platform::CreateAndMakeCurrentHeadless();
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = kWidth;
    options.surfaceHeight = kHeight;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    picture = PatternTexture();
    auto pictureCanvas = std::make_shared<lumo::Canvas>(picture);
    pictureCanvas->SetSize(kWidth, kHeight, 2);
    renderer->Surface()->SwapWithCanvas(pictureCanvas);
    destination = std::make_shared<lumo::Canvas>(PatternTexture());
    destination->SetSize(kWidth, kHeight, 2);

    // Lighting values for the layer; the quad list below is created with these properties, and
    // request.material points at the same object.
    auto material = lumo::CreateSolidMaterial(kWidth, kHeight, kavo::project::KavoColor(0, 0, 0, 0), 1.0, {});
    auto properties = lumo::MaterialProperties::Create();
    properties->ambient = 0.2f;
    properties->diffuse = 0.8f;
    properties->specular = 0.3f;
    properties->shininess = 0.2f;
    properties->illuminated = true;
    lumo::Matrix4 placement;
    // Translates by (-960, -540, 0), half the layer size on each axis.
    placement.Translate(-kWidth / 2.0f, -kHeight / 2.0f, 0.0f);
    lists.push_back(lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), placement, {}, 0.0f,
                                                 lumo::TextureEnvMode::Create(0), material, zytl::ZyID(), L"layer",
                                                 L"", properties, lumo::TriangleListType_3D, {}, zytl::ZyID(), 0, 0, 0,
                                                 nullptr));
    // The camera's projection and view matrices are copied into request below, so a later change
    // to the camera would reach Ours but not Direct.
    camera = lumo::Camera::CreateDefault(kWidth, kHeight, 1.0);
    auto light = std::make_shared<lumo::LightData>();
    // A fixed id for the one light, built from literal parts.
    const uint8_t tail[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    light->id = zytl::ZyID(1, 2, 3, tail);
    light->visible = true;
    // One visible light, moved to (300, -200, 600), white, with intensity 1.
    light->kind = 2;
    light->matrix.Translate(300.0f, -200.0f, 600.0f);
    light->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f, false);
    light->intensity = 1.0f;
    light->falloff = 1;
    // The light joins group 0, the same record that DrawLitLists receives through records and that
    // request points at.
    records[0].Add(light);

    // The same two triangles, emitted once.
    const int count = lists[0]->EmitPolygon(false, false, true, true, true, 1.0f, 1.0f, vertices, true, true);
    // request.renderer, groupRecord, lookup and vertices point at members of this Scene, which is
    // never deleted, so they stay valid across calls.
    request.renderer = renderer.get();
    request.groupRecord = &records[0];
    request.lightRange = {0, 0};
    request.lookup = &lookup;
    request.projection = camera->ProjectionMatrix();
    request.view = camera->ViewMatrix();
    // The list key is computed once, from the list as created above.
    request.listKey = lumo::LitListKey(*lists[0]);
    request.vertices = &vertices;
    request.vertexCount = count;
    // Source and destination, in pixels and in texture size, are all 1920x1080.
    request.sourcePixels = {kWidth, kHeight};
    request.sourceTexture = {kWidth, kHeight};
    request.destinationPixels = {kWidth, kHeight};
    request.destinationTexture = {kWidth, kHeight};
    // The same normal blend mode that Ours passes to DrawLitLists.
    request.blendMode = kavo::lumo::LumoBlendProgramSet::kNormal;
    request.fog = renderer->FogRef().get();
    request.material = properties.get();

    directTarget = PatternTexture();
    glGenFramebuffers(1, &directFb);
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, directTarget->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Binds the surface, runs DrawLitLists for the one list with the camera, records and lookup,
  // then unbinds; glFinish keeps the GPU work inside the timing.
  void Ours() {
    renderer->Surface()->Bind();
    lumo::DrawLitLists(destination, 0, lists, 0, 0, camera, kavo::lumo::LumoBlendProgramSet::kNormal, *renderer, 2,
                       records, lookup, nullptr, nullptr, 1.0f, false);
    renderer->Surface()->Unbind(false);
    glFinish();
  }

  // The lit program's draw of the emitted triangles, straight GL around it.
  void Direct() {
    // Direct sets up its own framebuffer, viewport and the picture on unit 0 itself, because
    // DrawLit receives only the prepared request.
    glBindFramebuffer(GL_FRAMEBUFFER, directFb);
    glViewport(0, 0, kWidth, kHeight);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, picture->name);
    // Draws the prepared triangles with the renderer's QuadBlendPrograms, using the request built
    // in the constructor.
    renderer->QuadBlendPrograms()->DrawLit(request);
    // Unbinds what it bound and waits for the GPU before the timer stops.
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
  }
};

Scene& TheScene() {
  // Made on the first call and never deleted, so the pointers held in request stay valid until the
  // process exits.
  static Scene* scene = new Scene();  // lives until the process ends
  return *scene;
}

void BM_DrawLitListsOneLight_Ratio(benchmark::State& state) {
  // The Scene is fetched before AlternatedRatio starts, so building it on the first call stays
  // outside the timed lambdas.
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(state, [&] { scene.Ours(); }, [&] { scene.Direct(); },
                                  "DrawLitLists one light, normal / lit program direct", kGoal);
}
BENCHMARK(BM_DrawLitListsOneLight_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// RunAndJudge receives the arguments and a description, and its result becomes the process exit
// code.
int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "A lit 1920x1080 3D layer against the same lit program drawn directly (ratio of summed times of alternated runs)");
}
