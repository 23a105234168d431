/*
 * Builds a renderer whose model renderer has the lit, depth and clip-plane programs installed, and
 * a scene fixture that owns that renderer together with a camera, a material, an asset and its
 * prepared groups. BoxOnSlab's constructor resets GL, sets the blend function the resting check
 * expects, builds the asset and prepares it. Inputs then fills a render request, and Render draws
 * it, checks that GL was left at rest and reads the back canvas as RGBA8 pixels. The destructor
 * releases the shader state and drains GL errors, so the next fixture starts clean.
 */
#pragma once
// A box standing on a slab, prepared as a model layer and drawn through the
// model renderer's passes into a 64 x 64 surface; a renderer whose abort
// check trips at a chosen call; a model material that hands out its groups;
// and the GL resting state every pass returns to.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/materials/MaterialKind.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/model3d/Model3DGroupSource.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderGroup.h"
#include "modules/lumo/lumolib/model3d/Model3DRenderer.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/Model3DGeometryPrograms.h"
#include "siblings/lumofactory/Model3DPrograms.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/testing/Model3DBuilder.h"
#include "tests/lumolib/materials/MaterialFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/Pixels.h"

namespace pendrel::test::modelpass {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

// Width and height in pixels of the surface, the camera and the test material.
constexpr int kPassSide = 64;

// The abort check answers true from call `abortFrom` on (never while it is
// negative).
class TrippingRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  // Counts every query, including those made while abortFrom is negative. With abortFrom = 2,
  // calls 0 and 1 answer false and every later call answers true.
  bool IsRenderAborted() const override {
    const int call = calls++;
    return abortFrom >= 0 && call >= abortFrom;
  }
  // Mutable because the override is const.
  mutable int calls = 0;
  int abortFrom = -1;
};

// The programs compile once per test process: the context stays.
inline lumo::Model3DProgramTable LitPrograms() {
  // Built on the first call and never deleted, so the compiled programs outlive every test; each
  // call returns a copy of the table.
  static const auto* programs = new lumo::Model3DProgramTable(kavo::lumo::MakeModel3DProgramTable());
  lumo::Model3DProgramTable table = *programs;
  // Both lighting shaders are replaced by new objects on every call, so no two tables share
  // lighting shader state.
  table.mainLighting = std::make_shared<kavo::lumo::ModelLightingShader>(kavo::lumo::kModelProgramMaxLights, 2);
  table.lightPassLighting =
      std::make_shared<kavo::lumo::ModelLightingShader>(kavo::lumo::kModelProgramMaxLights, 2);
  return table;
}

inline lumo::Model3DGeometryProgramMakers GeometryPrograms() {
  lumo::Model3DGeometryProgramMakers makers;
  // Each maker returns a copy of a program built on that maker's first call.
  makers.depthA = [] {
    static const auto* a = new lumo::Model3DDepthProgram(kavo::lumo::MakeModel3DDepthProgramA());
    return *a;
  };
  makers.depthB = [] {
    static const auto* b = new lumo::Model3DDepthProgram(kavo::lumo::MakeModel3DDepthProgramB());
    return *b;
  };
  makers.clipPlane = [] {
    static const auto* c = new lumo::Model3DClipPlaneProgram(kavo::lumo::MakeModel3DClipPlaneProgram());
    return *c;
  };
  return makers;
}

// The default of 1000 is passed unchanged into the renderer options.
inline std::shared_ptr<TrippingRenderer> MakeTrippingRenderer(int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = kPassSide;
  options.surfaceHeight = kPassSide;
  // Pool and cache limits come from the default options; only the channel bits, the surface size
  // and the sample mode are changed.
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto named = std::make_shared<lumo::NamedResourceCache>();
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, named, pool);
  // The manager takes the named cache at construction and the cache gets the manager afterwards;
  // the cache is then registered with the manager, so both directions are wired before the
  // renderer uses them.
  named->SetManager(manager);
  manager->RegisterCache(named.get());
  // Four samples, as the colour buffers the tests begin.
  options.settings.renderBufferSampleMode = 1;
  auto renderer = std::make_shared<TrippingRenderer>(manager, pool, options.settings);
  // The model renderer is fetched and given its program makers only after the GL members are
  // created.
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  renderer->GetModel3DRenderer()->SetProgramMaker(LitPrograms);
  renderer->GetModel3DRenderer()->SetGeometryProgramMakers(GeometryPrograms());
  return renderer;
}

// A kind-12 material holding model groups, as the model layer material does.
class GroupedModelMaterial : public pendrel::test::TestMaterial, public lumo::Model3DGroupSource {
 public:
  // The groups are moved in and handed out by reference, so the material holds them for its whole
  // lifetime.
  explicit GroupedModelMaterial(std::vector<std::shared_ptr<lumo::Model3DRenderGroup>> groups)
      : TestMaterial(lumo::MaterialKind_Model3D, kPassSide, kPassSide), groups_(std::move(groups)) {}
  const std::vector<std::shared_ptr<lumo::Model3DRenderGroup>>& RenderGroups() const override { return groups_; }

 private:
  std::vector<std::shared_ptr<lumo::Model3DRenderGroup>> groups_;
};

inline lumo::Matrix4 PassTranslation(float x, float y, float z) {
  lumo::Matrix4 m;
  m.Translate(x, y, z);
  return m;
}

inline std::shared_ptr<lumo::LightData> PassLight() {
  auto light = std::make_shared<lumo::LightData>();
  light->id = project::NewObjectID();
  light->visible = true;
  light->kind = 2;
  // Placed at z = 60, the same height as the camera's eye.
  light->matrix = PassTranslation(0, 0, 60);
  light->color = project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
  light->shadowColor = project::KavoColor(0.0f, 0.0f, 0.0f, 1.0f);
  light->intensity = 1.0f;
  light->falloff = 1;
  light->shadowOpacity = 1.0f;
  return light;
}

// These helpers query whatever context is current.
inline bool FlagOn(GLenum name) { return glIsEnabled(name) == GL_TRUE; }
inline GLint IntegerOf(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// The state every pass returns to, on the framebuffer `framebuffer`.
inline void ExpectPassResting(unsigned framebuffer, const char* where) {
  // Tags every failure below with `where`, so a failure names the step that left the state wrong.
  SCOPED_TRACE(where);
  EXPECT_FALSE(FlagOn(GL_DEPTH_TEST));
  EXPECT_EQ(IntegerOf(GL_DEPTH_FUNC), GL_LEQUAL);
  GLboolean depthMask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  EXPECT_EQ(depthMask, GL_TRUE);
  GLboolean colourMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  for (GLboolean on : colourMask) EXPECT_EQ(on, GL_TRUE);
  EXPECT_FALSE(FlagOn(GL_BLEND));
  EXPECT_EQ(IntegerOf(GL_BLEND_SRC_RGB), GL_ONE);
  EXPECT_EQ(IntegerOf(GL_BLEND_DST_RGB), GL_ONE);
  EXPECT_EQ(IntegerOf(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
  EXPECT_EQ(IntegerOf(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  EXPECT_EQ(IntegerOf(GL_CURRENT_PROGRAM), 0);
  EXPECT_FALSE(FlagOn(GL_POLYGON_OFFSET_FILL));
  // Filled with ones so that a query which writes nothing cannot pass the zero check.
  GLfloat clear[4] = {1, 1, 1, 1};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  for (GLfloat c : clear) EXPECT_EQ(c, 0.0f);
  // The pass must leave the given framebuffer bound, with no depth attachment on it.
  EXPECT_EQ(pendrel::test::FramebufferBinding(), framebuffer);
  EXPECT_EQ(pendrel::test::AttachedName(framebuffer, GL_DEPTH_ATTACHMENT), 0u);
  // Checked last, so an error raised by any of the queries above is caught as well.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A grey box (16 units, centred at z = 2) standing on a grey slab (48 x 48,
// z from -10 to -6), seen from z = 60 down -z with a 60 degree field of view.
struct BoxOnSlab {
  project::Model3DTestScene scene = project::MakeModel3DTestScene();
  std::shared_ptr<TrippingRenderer> renderer;
  lumo::Model3DRenderer* models = nullptr;
  std::shared_ptr<lumo::Camera> camera;
  std::shared_ptr<lumo::MaterialProperties> material = lumo::MaterialProperties::Create();
  std::shared_ptr<project::Model3DAsset> model;
  std::vector<std::shared_ptr<lumo::Model3DRenderGroup>> groups;
  std::shared_ptr<lumo::TriangleList> list;

  explicit BoxOnSlab(int32_t bitsPerChannel = 1000, bool occlusion = true) {
    pendrel::test::ResetGLState();
    // The resting check expects GL_ONE, GL_ONE blending, so that state is set here as the one
    // every pass starts from and must restore.
    glBlendFunc(GL_ONE, GL_ONE);
    renderer = MakeTrippingRenderer(bitsPerChannel);
    models = renderer->GetModel3DRenderer().get();
    // The view matrix moves the world by -60 in z, putting the eye at z = 60. Near 1, far 200,
    // aspect 1, and 1.0471976 radians, which is 60 degrees.
    auto frustum = lumo::PerspectiveViewFrustum::Construct(PassTranslation(0, 0, -60), 1.0f, 200.0f, 1.0f, 1.0471976f);
    camera = std::make_shared<lumo::Camera>(kPassSide, kPassSide, 1.0f, frustum);
    // Ambient occlusion is cast and received unless the caller passes false; it uses 10 samples
    // and no blur.
    material->ambient = material->diffuse = material->specular = material->shininess = 1.0f;
    material->ambientOcclusion.cast = occlusion;
    material->ambientOcclusion.receive = occlusion;
    material->ambientOcclusion.samples = 10;
    material->ambientOcclusion.blurRadius = 0;
    std::vector<std::shared_ptr<project::Model3DMaterial>> materials;
    // Two identical grey materials.
    for (int i = 0; i < 2; ++i) {
      materials.push_back(project::Model3DMaterial::Create());
      materials.back()->SetDiffuseColor(project::KavoColor(0.8f, 0.8f, 0.8f, 1.0f));
    }
    // Slab: centre z -8 and depth 4, so -10..-6. Box: centre z 2 and depth 16, so -6..10. The
    // box's base rests on the slab's top.
    model = project::Model3DAsset::Create(L"BoxOnSlab",
                                          {project::MakeModel3DBoxBatch(0, 0, -8, 48, 48, 4, 0),
                                           project::MakeModel3DBoxBatch(0, 0, 2, 16, 16, 16, 1)},
                                          materials);
    // A root transform node for the root group, so the instance has a node to take its placement
    // from.
    model->SetRootTransformNode(std::make_shared<project::Model3DTransformNode>(model->RootGroup()->ID()));
    scene.project->Assets().Add(model);
    scene.layer->AddModel(model);
    groups = Prepare(scene.layer);
  }
  ~BoxOnSlab() {
    if (renderer && renderer->ShaderStateRef()) renderer->ShaderStateRef()->Release();
    // Drains every pending error, since glGetError returns one flag per call.
    while (glGetError() != GL_NO_ERROR) {
    }
    pendrel::test::ResetGLState();
  }

  // Prepares for the normal pass at time 0 with no sample range and no animation cache. The
  // placement serves both as the layer matrix and as the single sample matrix.
  std::vector<std::shared_ptr<lumo::Model3DRenderGroup>> Prepare(const std::shared_ptr<project::Model3DLayer>& layer,
                                                                 const lumo::Matrix4& placement = lumo::Matrix4()) {
    return lumo::PrepareModel3DLayer(lumo::RenderPass_Normal, 0, 0, scene.project, layer, L"Models", {},
                                     lumo::TextureEnvMode::Create(0), material, placement, {placement}, {});
  }

  // One light group holding `lights` lights, this call drawing [first, last].
  lumo::Model3DRenderInputs Inputs(int lights = 1, int first = 0, int last = 0) const {
    lumo::Model3DRenderInputs in;
    in.width = kPassSide;
    in.height = kPassSide;
    in.camera = camera;
    // list is whatever the test stored in the fixture; the constructor never sets it, so it stays
    // null by default.
    in.list = list;
    in.groups = groups;
    // Each light is a new PassLight with its own object ID, so the lights are distinct even though
    // their settings are the same.
    for (int i = 0; i < lights; ++i) in.lights.Add(PassLight());
    in.firstLight = first;
    in.lastLight = last;
    in.flagA = 0;
    in.flagB = 0;
    return in;
  }

  lumo::CanvasSurface& Surface() const { return *renderer->Surface(); }

  // The entry drawn into the cleared back canvas (through a four-sample
  // colour buffer at quality 3, resolved afterwards), read back.
  std::vector<RGBA8> Render(int32_t quality, lumo::Model3DRenderInputs in, int32_t* result = nullptr) {
    // The surface is bound and a quad is drawn with the renderer's shader state before the model
    // pass runs.
    lumo::CanvasSurface& surface = Surface();
    surface.Bind();
    surface.DrawQuad(*renderer->ShaderStateRef());
    std::shared_ptr<zytl::gl::ZyRenderBuffer> colour;
    // At quality 3 the pass draws into a pooled render buffer of the back canvas's format, cleared
    // to transparent black; other qualities draw straight into the surface's framebuffer.
    if (quality == 3) {
      colour = renderer->GetResourcePool()->GetRenderBuffer(kPassSide, kPassSide,
                                                            surface.BackCanvas()->Texture()->internalFormat, 1,
                                                            lumo::SizeMode_Exact);
      surface.BeginMultisample(colour);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    in.quality = quality;
    // The renderer's return code is passed out only when the caller asks for it.
    const int32_t r = models->Render(*renderer, in);
    if (result) *result = r;
    // The framebuffer expected to be bound depends on quality: the multisample one at 3, the
    // surface's own otherwise.
    ExpectPassResting(quality == 3 ? surface.MultisampleFrameBuffer()->Name() : surface.FrameBuffer()->Name(),
                      "after Render");
    if (quality != 3) {
      EXPECT_EQ(pendrel::test::AttachedName(surface.FrameBuffer()->Name(), GL_COLOR_ATTACHMENT0),
                surface.BackCanvas()->Texture()->name)
          << "the back canvas attached again";
    }
    EXPECT_EQ(pendrel::test::BoundTexture(GL_TEXTURE0, GL_TEXTURE_2D), surface.ActiveCanvas()->Texture()->name)
        << "the active canvas on unit 0";
    // Resolving carries the multisampled colour into the back canvas, which is what gets read
    // back.
    if (quality == 3) surface.ResolveMultisample();
    const auto& back = surface.BackCanvas()->Texture();
    return pendrel::test::ReadTextureRGBA8(back->name, back->width, back->height);
  }
};

// Row-major: pixel (x, y) sits at y * 64 + x.
inline RGBA8 PixelAt(const std::vector<RGBA8>& pixels, int x, int y) {
  return pixels[static_cast<size_t>(y * kPassSide + x)];
}

}  // namespace pendrel::test::modelpass
