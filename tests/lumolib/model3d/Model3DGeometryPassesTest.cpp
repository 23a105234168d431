// The model renderer's geometry-only passes: depth for the depth test
// (clears, programs, quality 3, and a depth test seeded from a model list),
// the group draw with a caller's program, the clip-plane upload and pass.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "modules/lumo/lumolib/depth/DepthTest.h"
#include "modules/lumo/lumolib/geometry/HalfPlane.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/resourcemanager/ScopedCacheRegistration.h"
#include "tests/lumolib/depth/DepthFixtures.h"
#include "tests/lumolib/geometry/TriangleListFixtures.h"
#include "tests/lumolib/model3d/Model3DPassFixtures.h"

namespace {

using namespace pendrel::test::modelpass;
using pendrel::test::RGBA8;
using pendrel::test::depth::Constant;
using pendrel::test::depth::DepthOf;

// Window depth of a world point through the camera, computed here.
float GeometryWindowDepth(const lumo::Camera& camera, const lumo::Point3& p) {
  // Builds the combined clip matrix, transforms the point as (x, y, z, 1), divides z by w and maps
  // the result from [-1, 1] to [0, 1], so an NDC depth of 0 gives a window depth of 0.5.
  const lumo::Matrix4 clip = camera.ProjectionMatrix() * camera.ViewMatrix();
  float v[4];
  for (int r = 0; r < 4; ++r) v[r] = clip(r, 0) * p.x + clip(r, 1) * p.y + clip(r, 2) * p.z + clip(r, 3);
  return (v[2] / v[3] + 1.0f) * 0.5f;
}

// Reads the readback as row-major with kPassSide floats per row, so (2, 2) is element 2 *
// kPassSide + 2.
float GeometryDepthAt(const std::vector<float>& depths, int x, int y) {
  return depths[static_cast<size_t>(y * kPassSide + x)];
}

// Runs every case at quality 2, where depth goes to a texture, and at quality 3, where it goes to
// a render buffer with a separate colour buffer. One scene serves all twelve runs, and each run
// seeds its own depth target from the case's start value.
TEST(Model3DGeometryPasses, RenderDepthClearsByFunctionKeepsDepthWithoutClearAndWritesTheFrontFace) {
  BoxOnSlab scene(1000, false);
  // The box's front face lies at z = 10, the slab's back face at z = -10.
  const float front = GeometryWindowDepth(*scene.camera, {0, 0, 10});
  const float back = GeometryWindowDepth(*scene.camera, {0, 0, -10});
  // start seeds the depth target. background is expected at corner pixel (2, 2), where no model
  // lies. middle is expected at the centre, where the box covers the slab.
  struct Case {
    GLenum function;
    bool clear;
    bool programB;
    float start;
    float background;
    float middle;
    const char* name;
  };
  // GL_GREATER clears to 0 and keeps the slab's back face. The other clearing cases clear to 1 and
  // keep the box front. Without a clear, a seeded 0.3 lies nearer than the front face and
  // survives, while 0.999 lies farther and is replaced. The program B case expects the front depth
  // moved by the 0.01 passed as the last argument.
  const Case cases[] = {
      {GL_GREATER, true, false, 0.5f, 0.0f, back, "GL_GREATER clears to 0, keeps the farthest"},
      {GL_LEQUAL, true, false, 0.5f, 1.0f, front, "GL_LEQUAL clears to 1"},
      {GL_LESS, true, false, 0.5f, 1.0f, front, "GL_LESS clears to 1"},
      {GL_LEQUAL, false, false, 0.3f, 0.3f, 0.3f, "no clear, nearer depth kept"},
      {GL_LEQUAL, false, false, 0.999f, 0.999f, front, "no clear, farther depth replaced"},
      {GL_LEQUAL, true, true, 0.5f, 1.0f, front + 0.01f, "program B adds its offset"},
  };
  for (int32_t quality : {2, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (quality == 3 ? ", quality 3" : ", quality 2"));
      lumo::CanvasSurface& surface = scene.Surface();
      surface.Bind();
      std::shared_ptr<zytl::gl::ZyTexture> texture;
      std::shared_ptr<zytl::gl::ZyRenderBuffer> buffer;
      std::shared_ptr<zytl::gl::ZyRenderBuffer> colour;
      const auto start = Constant(kPassSide, kPassSide, c.start);
      // At quality 3 the depth render buffer needs a colour render buffer of the same size, taken
      // from the renderer's pool. At quality 2 only the depth texture is filled.
      if (quality == 3) {
        buffer = pendrel::test::depth::DepthRenderBufferOf(start, kPassSide, kPassSide);
        colour = scene.renderer->GetResourcePool()->GetRenderBuffer(kPassSide, kPassSide, GL_RGBA, 1,
                                                                    lumo::SizeMode_Exact);
      } else {
        texture = pendrel::test::depth::DepthTextureOf(start, kPassSide, kPassSide);
      }
      scene.models->RenderDepth(1, scene.camera, {}, *scene.renderer, scene.groups, quality, texture, buffer, colour,
                                c.function, c.clear, c.programB, 0.01f);
      // A colour buffer of its own was begun and ended: the single-sample
      // framebuffer is bound again.
      ExpectPassResting(surface.FrameBuffer()->Name(), "after RenderDepth");
      // The pass must unbind its program and put the clear depth back to 1, even after a
      // GL_GREATER clear to 0, so that later clears in the frame are not changed.
      EXPECT_EQ(IntegerOf(GL_CURRENT_PROGRAM), 0);
      GLfloat clearDepth = 0;
      glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
      EXPECT_EQ(clearDepth, 1.0f);
      // Reads back whichever target this quality filled.
      const std::vector<float> depths = quality == 3 ? DepthOf(buffer) : DepthOf(texture);
      // The background is either cleared or untouched, so it must match exactly. The centre is
      // rasterised, so it gets a 2e-4 tolerance.
      EXPECT_FLOAT_EQ(GeometryDepthAt(depths, 2, 2), c.background);
      EXPECT_NEAR(GeometryDepthAt(depths, kPassSide / 2, kPassSide / 2), c.middle, 2e-4f);
    }
  }
}

// When the colour buffer given is the one the surface is multisampling into, or no buffer is given
// at all, the pass must leave the multisample framebuffer bound with that same colour attachment.
TEST(Model3DGeometryPasses, RenderDepthAtQualityThreeOnTheSurfacesOwnColourBufferKeepsMultisampling) {
  BoxOnSlab scene(1000, false);
  lumo::CanvasSurface& surface = scene.Surface();
  surface.Bind();
  auto colour = scene.renderer->GetResourcePool()->GetRenderBuffer(kPassSide, kPassSide, GL_RGBA, 1,
                                                                  lumo::SizeMode_Exact);
  surface.BeginMultisample(colour);
  auto buffer = pendrel::test::depth::DepthRenderBufferOf(Constant(kPassSide, kPassSide, 0.5f), kPassSide, kPassSide);
  // First passes the surface's own buffer, then an empty pointer.
  for (const auto& given : {colour, std::shared_ptr<zytl::gl::ZyRenderBuffer>()}) {
    scene.models->RenderDepth(1, scene.camera, {}, *scene.renderer, scene.groups, 3, nullptr, buffer, given,
                              GL_LEQUAL, true, false, 0.0f);
    ExpectPassResting(surface.MultisampleFrameBuffer()->Name(), "multisampling left on");
    EXPECT_EQ(surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0), colour);
  }
}

// Seeds a depth test from a list of models, draws a quad at depth 0.999 behind the box, and checks
// that the box hides it at the centre while the corner still shows it. Both qualities are checked,
// each on a fresh scene.
TEST(Model3DGeometryPasses, ADepthTestSeededFromAModelListHidesALayerBehindTheModel) {
  for (int32_t quality : {2, 3}) {
    SCOPED_TRACE(quality);
    BoxOnSlab scene(1000, false);
    // The depth test is seeded through the renderer, so the test stops here if the renderer does
    // not hand out this scene's model renderer.
    ASSERT_EQ(scene.renderer->Model3DDepth().get(), scene.models) << "the renderer hands out the model renderer";
    lumo::CanvasSurface& surface = scene.Surface();
    surface.Bind();
    surface.DrawQuad(*scene.renderer->ShaderStateRef());
    std::shared_ptr<zytl::gl::ZyRenderBuffer> colour;
    if (quality == 3) {
      colour = scene.renderer->GetResourcePool()->GetRenderBuffer(kPassSide, kPassSide, GL_RGBA, 1,
                                                                  lumo::SizeMode_Exact);
      // At quality 3 the multisample colour buffer is cleared to zero, so the centre starts with a
      // red of 0 whatever DrawQuad wrote to the single-sample canvas.
      surface.BeginMultisample(colour);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glViewport(0, 0, kPassSide, kPassSide);
    pendrel::test::PolygonArgs args;
    args.type = lumo::TriangleListType_Model3D;
    args.material = std::make_shared<GroupedModelMaterial>(scene.groups);
    auto modelList = pendrel::test::MakePolygonList(args);
    lumo::ScopedCacheRegistration registration(scene.renderer.get());
    std::shared_ptr<lumo::DepthTest> test;
    // Begin and End bracket the quad draw. At quality 3 the samples must be resolved to the back
    // canvas before it is read.
    lumo::CreateDepthTestWithBuffers(registration, test, modelList, scene.camera, GL_LEQUAL);
    test->Begin(*scene.renderer, quality, surface);
    pendrel::test::depth::DrawQuadAtDepth(*scene.renderer, 0.999f);
    test->End(quality, surface);
    if (quality == 3) surface.ResolveMultisample();
    const auto& back = surface.BackCanvas()->Texture();
    const auto pixels = pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
    EXPECT_EQ(PixelAt(pixels, kPassSide / 2, kPassSide / 2)[0], 0) << "behind the box";
    EXPECT_EQ(PixelAt(pixels, 2, 2)[0], 255) << "beside the model";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Leaves depth testing off and depth writes on for the next quality's scene.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
  }
}

// Writes the alpha uniform into red and green 1; explicit locations so
// that the alpha's is never 0 (the batch draw leaves 0 and below out).
const char* const kGeometryVertex = R"(#version 430 compatibility
layout(location = 0) uniform mat4 clipMatrix;
layout(location = 1) uniform mat4 modelMatrix;
in vec3 in_Position;
void main() { gl_Position = clipMatrix * modelMatrix * vec4(in_Position, 1.0); }
)";
// The sampler branch only runs when alpha is below -1, yet it keeps `map` in use, so location 3
// stays queryable with glGetUniformiv.
const char* const kGeometryFragment = R"(#version 430 compatibility
layout(location = 2) uniform float alpha;
layout(location = 3) uniform sampler2D map;
void main() {
  gl_FragColor = vec4(alpha, 1.0, 0.0, 1.0);
  if (alpha < -1.0) gl_FragColor = texture2D(map, vec2(0.5));
}
)";

// Additive blending with GL_MAX shows the largest single write, and GL_FUNC_ADD shows the sum of
// all writes.
TEST(Model3DGeometryPasses, GroupsDrawnOverFourSamplesScaleTheAlphaByAQuarterAndStopAtAnAbort) {
  BoxOnSlab scene(1000, false);
  auto program = std::make_shared<zytl::gl::ZyShaderProgram>(kGeometryVertex, kGeometryFragment, false);
  glBindAttribLocation(program->Name(), 0, "in_Position");
  program->Link(false);
  // A float target keeps fractional and summed values such as 0.25 or 4 without clamping.
  auto target = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA32F, kPassSide, kPassSide, GL_RGBA, GL_FLOAT, 0,
                                                      nullptr, GL_NEAREST);
  auto framebuffer = lumo::MakeFrameBuffer();
  auto draw = [&](int32_t samples, GLenum equation, int32_t samplerLocation) {
    framebuffer->Bind(GL_FRAMEBUFFER);
    framebuffer->AttachTexture(target, GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, kPassSide, kPassSide);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glBlendEquation(equation);
    glUseProgram(program->Name());
    glUniformMatrix4fv(0, 1, GL_FALSE, scene.camera->Frustum()->ClipMatrix().Data());
    // Presets the sampler to unit 5, so reading back any other value shows the draw set it.
    glUniform1i(3, 5);
    lumo::MotionBlurSampleList cameraSamples;
    // Builds one camera sample for each requested sample.
    for (int s = 0; s < samples; ++s) cameraSamples.push_back(lumo::MotionBlurCameraSample::Create(scene.camera, s));
    scene.models->DrawGroupsGeometry(*scene.renderer, cameraSamples, samples, program, scene.groups, 1.0f, 1, -1,
                                     samplerLocation, 2);
    GLint sampler = -1;
    glGetUniformiv(program->Name(), 3, &sampler);
    glUseProgram(0);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    const auto pixels = pendrel::test::ReadPixelsFloat(0, 0, kPassSide, kPassSide);
    framebuffer->Detach(GL_COLOR_ATTACHMENT0);
    framebuffer->Unbind();
    return std::make_pair(pixels, sampler);
  };
  auto middle = [](const std::vector<pendrel::test::RGBAF>& pixels) {
    return pixels[static_cast<size_t>(kPassSide / 2 * kPassSide + kPassSide / 2)];
  };
  scene.renderer->Settings().motionBlurAllowed = true;
  // With four samples, the largest single red is alpha scaled by 1/4, which gives 0.25.
  const auto four = draw(4, GL_MAX, 3);
  EXPECT_FLOAT_EQ(middle(four.first)[0], 0.25f);
  EXPECT_EQ(four.second, 0) << "the sampler set to unit 0";
  const auto summed = draw(4, GL_FUNC_ADD, -1);
  // Green is 1 on every draw and red is the scaled alpha, so the ratio cancels how often the pixel
  // was covered. Four draws of 0.25 give red 1 and green 4, a ratio of 4.
  EXPECT_FLOAT_EQ(middle(summed.first)[1] / middle(summed.first)[0], 4.0f) << "every draw wrote a quarter";
  EXPECT_EQ(summed.second, 5) << "location -1 sets no sampler";
  scene.renderer->Settings().motionBlurAllowed = false;
  // With motion blur disallowed, four requested samples still draw once with weight 1.
  EXPECT_FLOAT_EQ(middle(draw(4, GL_MAX, -1).first)[0], 1.0f) << "without motion blur one sample of weight 1";

  // Checks: at the start, before and after the rebuild, then before every
  // item: tripping at the fourth stops before the first item.
  scene.renderer->Settings().motionBlurAllowed = true;
  // The renderer counts abort checks in calls and trips from check index abortFrom onward. With
  // abortFrom at 3, green stays 0 because nothing was drawn, and calls stops at 4.
  scene.renderer->calls = 0;
  scene.renderer->abortFrom = 3;
  EXPECT_EQ(middle(draw(4, GL_MAX, -1).first)[1], 0.0f);
  EXPECT_EQ(scene.renderer->calls, 4);
  // Resets abortFrom to -1 so that later checks never trip.
  scene.renderer->abortFrom = -1;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The capacity is (budget - 10) / 6 - 1, clamped to between 0 and 60. Budget 100 gives 90 / 6 - 1
// = 14, so 14 of the twenty planes are uploaded. Budget 16 gives 0. Budget 5 gives -5 / 6 = 0,
// then -1, clamped to 0. Budget 400 gives 64, capped at 60, which is more than the twenty planes.
TEST(Model3DGeometryPasses, ClipPlaneUploadsFollowTheBudgetInEyeSpace) {
  BoxOnSlab scene(1000, false);
  auto plane = [](lumo::Point3 point, lumo::Vector3 normal) {
    auto p = std::make_shared<lumo::HalfPlane>();
    lumo::MakeEdgeRecord(*p, point, normal, {}, {});
    return p;
  };
  std::vector<std::shared_ptr<lumo::HalfPlane>> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back(plane({0, 0, static_cast<float>(i)}, {0, 0, 1}));
  // The normals have lengths 2, 3 and 1e-6, which tests normalisation and the near-zero case.
  const std::vector<std::shared_ptr<lumo::HalfPlane>> three = {plane({0, 0, 5}, {0, 0, 2}),
                                                               plane({1, 2, 3}, {0, 3, 0}),
                                                               plane({0, 0, 0}, {0, 0, 1e-6f})};
  struct Case {
    int32_t budget;
    const std::vector<std::shared_ptr<lumo::HalfPlane>>* planes;
    int32_t uploaded;
  };
  for (const Case& c : {Case{100, &twenty, 14}, Case{16, &three, 0}, Case{100, &three, 3}, Case{5, &three, 0},
                        Case{15, &twenty, 0}, Case{400, &twenty, 20}}) {
    SCOPED_TRACE("budget " + std::to_string(c.budget));
    EXPECT_EQ(lumo::ClipPlaneCapacity(c.budget), std::min(std::max((c.budget - 10) / 6 - 1, 0), 60));
    lumo::Model3DGeometryProgramMakers makers = GeometryPrograms();
    const auto made = makers.clipPlane;
    // Wraps the default maker so that only the budget differs from the regular clip-plane program.
    makers.clipPlane = [made, c] {
      lumo::Model3DClipPlaneProgram program = made();
      program.budget = c.budget;
      return program;
    };
    scene.models->SetGeometryProgramMakers(makers);
    const lumo::Model3DClipPlaneProgram& program = scene.models->ClipPlaneProgram();
    const GLuint name = program.program->Name();
    glUseProgram(name);
    // Presets the count to -7, so an upload of 0 is told apart from no upload at all.
    glUniform1i(program.planeCountLocation, -7);
    scene.models->SetClipPlanes(*scene.camera, *c.planes);
    GLint count = -1;
    glGetUniformiv(name, program.planeCountLocation, &count);
    EXPECT_EQ(count, c.uploaded);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Point and normal values are only checked when all three planes were uploaded.
    if (c.planes == &three && c.uploaded == 3) {
      // The camera sits at z = 60 looking down -z: eye = world - (0, 0, 60).
      float p[3];
      float n[3];
      glGetUniformfv(name, glGetUniformLocation(name, "planePoints[1]"), p);
      glGetUniformfv(name, glGetUniformLocation(name, "planeNormals[1]"), n);
      EXPECT_FLOAT_EQ(p[0], 1.0f);
      EXPECT_FLOAT_EQ(p[1], 2.0f);
      // A world z of 3 minus the camera's 60 gives -57.
      EXPECT_FLOAT_EQ(p[2], -57.0f);
      EXPECT_FLOAT_EQ(n[1], 1.0f) << "normalised";
      glGetUniformfv(name, glGetUniformLocation(name, "planeNormals[2]"), n);
      EXPECT_FLOAT_EQ(n[2], 1e-6f) << "a vanishing normal is left as it is";
    }
    glUseProgram(0);
  }
}

// Keeps the side of the plane x = 0 that its +x normal points to. The test expects column 44 to
// show the model in white and column 20 to be blanked, both on the middle row.
TEST(Model3DGeometryPasses, TheClipPlanePassBlanksThePartOfTheModelBeyondAPlane) {
  BoxOnSlab scene(1000, false);
  lumo::CanvasSurface& surface = scene.Surface();
  surface.Bind();
  auto keepRight = std::make_shared<lumo::HalfPlane>();
  lumo::MakeEdgeRecord(*keepRight, {0, 0, 0}, {1, 0, 0}, {}, {});
  scene.models->RenderClipPlanePass(*scene.renderer, scene.camera, {}, 1, scene.groups, {keepRight});
  ExpectPassResting(surface.FrameBuffer()->Name(), "after the clip-plane pass");
  const auto& back = surface.BackCanvas()->Texture();
  const auto pixels = pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
  EXPECT_EQ(PixelAt(pixels, 44, kPassSide / 2), (RGBA8{255, 255, 255, 255})) << "kept side";
  EXPECT_EQ(PixelAt(pixels, 20, kPassSide / 2), (RGBA8{0, 0, 0, 0})) << "beyond the plane";
  // The corner has no model and stays transparent black.
  EXPECT_EQ(PixelAt(pixels, 2, 2), (RGBA8{0, 0, 0, 0})) << "no model";
}

}  // namespace
