/*
 * Tests that draw text boxes through the lit text path and check both the pixels and the calls the
 * draw makes. The fixture builds a 64-pixel renderer whose text data wraps every fragment stage of
 * the lit program in a RecordingTextModule and installs a RecordingTextLighting. Both write into
 * the fixture's shared LitTextRecord, which each test resets or reads after drawing. Draws run
 * either through DrawTextBox with a request from Request(), or through
 * TextBoxMaterial::RenderContent onto a pooled canvas. Results are read back with LitReadTexture
 * and judged by the largest red value, the ink box, or the recorded light ranges and stages. Tests
 * that draw to another surface or target unbind the fixture's surface and bind it again before
 * returning, so the unbind in TearDown matches the bind in SetUp.
 */
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyShaderProgram.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/camera/Camera.h"
#include "modules/lumo/lumolib/camera/MotionBlurRenderer.h"
#include "modules/lumo/lumolib/camera/ViewFrustum.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/canvas/ShaderPass.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightData.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/AmbientOcclusionMapCache.h"
#include "modules/lumo/lumolib/materials/DynamicReflectionsMapCache.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/materials/RenderLookupTables.h"
#include "modules/lumo/lumolib/materials/TextBoxMaterial.h"
#include "modules/lumo/lumolib/renderer/ModelDrawRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/LumoTextData.h"
#include "modules/lumo/lumolib/text/TextBoxLayout.h"
#include "modules/lumo/lumolib/text/TextFragmentShaderData.h"
#include "siblings/lumofactory/LitTextProgram.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/lumofactory/TextPrograms.h"
#include "sdk/kavo/KavoMessageRecords.h"
#include "siblings/project/plugins/AbstractPluginGeometry.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/SimplePlugin.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/text/TextBox.h"
#include "tests/lumolib/materials/LayerDrawFixtures.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/lumolib/support/RendererFixture.h"
#include "tests/lumolib/text/support/GlyphDrawRig.h"

namespace {

namespace lib = kavo::lumo::lib;
using kavo::lumo::TextBoxDrawRequest;
using LitMatrix = zytl::matl::ZyMatrix<4, 4, float>;
using pendrel::test::RGBA8;

// Light and stage calls as the lit draw makes them.
struct LitTextRecord {
  // Every range handed to SetLights, in call order. In each pass the first entry is the empty
  // reset range and the second is the pass's own range, so two passes give four entries.
  std::vector<lib::ShadowLightRange> setLights;
  // Number of SetLightMatrices calls; the tests expect one per lit draw.
  int materialCalls = 0;
  // One entry per stage Apply, in the program's stage order: index 0 is ambient occlusion, 1 is
  // planar reflection and 3 is environment, as the tests read them.
  std::vector<std::pair<int32_t, bool>> applied;  // kind, enabled
  // Copied from the last planar-clipping data applied; it stays zero when no clipping stage ran
  // since the last reset.
  float clipNormal[3] = {0, 0, 0};
  // Whether the last planar-clipping data applied was enabled; false until one is applied.
  bool clipEnabled = false;
};

// Lighting shader that appends what it receives to a LitTextRecord and then calls the base, so
// lighting still reaches the program and the pixels stay real. It keeps a reference, so the record
// must outlive every draw that uses this shader.
class RecordingTextLighting : public kavo::lumo::TextLightingShader {
 public:
  explicit RecordingTextLighting(LitTextRecord& r) : r_(r) {}
  // Stores the range before forwarding and returns the base's result unchanged, so the draw
  // continues exactly as it would without the recorder.
  uint32_t SetLights(bool linear, int32_t maxLights, const zytl::gl::ZyShaderProgram& program,
                     const std::vector<int32_t>& locations, const LitMatrix& view,
                     const zytl::matl::ZyVector<2, float>& viewport, const std::shared_ptr<zytl::gl::ZyTexture>& texture,
                     uint32_t firstUnit, const lib::LightDataList& lights, const lib::ShadowLightRange& range,
                     uint8_t flag) override {
    r_.setLights.push_back(range);
    return TextLightingShader::SetLights(linear, maxLights, program, locations, view, viewport, texture, firstUnit,
                                         lights, range, flag);
  }
  // Counts calls only; the material and program go on to the base untouched.
  void SetLightMatrices(bool linear, const zytl::gl::ZyShaderProgram& program, const std::vector<int32_t>& locations,
                        const lib::MaterialProperties& material, uint8_t a, uint8_t b) override {
    ++r_.materialCalls;
    TextLightingShader::SetLightMatrices(linear, program, locations, material, a, b);
  }

 private:
  LitTextRecord& r_;
};

// Wraps one fragment stage. It takes the inner stage's Kind so the program sees the same stage
// kind, records each Apply, and passes Apply and Release on to the inner stage.
class RecordingTextModule : public kavo::lumo::FragmentShaderModule {
 public:
  RecordingTextModule(std::shared_ptr<FragmentShaderModule> inner, LitTextRecord& r)
      : FragmentShaderModule(inner->Kind()), inner_(std::move(inner)), r_(r) {}
  // Reads the enabled flag from the concrete data type picked by d.kind. Any kind other than the
  // three named cases is read as environment-map data.
  void Apply(const zytl::gl::ZyShaderProgram& p, const kavo::lumo::AbstractFragmentShaderData& d) override {
    bool enabled = false;
    switch (d.kind) {
      case kavo::lumo::FragmentShader_AmbientOcclusion:
        enabled = static_cast<const kavo::lumo::AmbientOcclusionFragmentShaderData&>(d).enabled;
        break;
      case kavo::lumo::FragmentShader_PlanarReflection:
        enabled = static_cast<const kavo::lumo::PlanarReflectionFragmentShaderData&>(d).enabled;
        break;
      case kavo::lumo::FragmentShader_PlanarClipping: {
        const auto& c = static_cast<const kavo::lumo::PlanarClippingFragmentShaderData&>(d);
        enabled = c.enabled;
        // Keeps the clip plane's normal so the reflection test can check its sign after the draw.
        std::copy(c.normal, c.normal + 3, r_.clipNormal);
        r_.clipEnabled = c.enabled;
        break;
      }
      default:
        enabled = static_cast<const kavo::lumo::EnvironmentMapFragmentShaderData&>(d).enabled;
    }
    // The entry is recorded before the inner stage runs, so the record shows every Apply even when
    // the inner stage changes GL state.
    r_.applied.emplace_back(d.kind, enabled);
    inner_->Apply(p, d);
  }
  // Release is only forwarded; nothing is recorded for it.
  void Release(const zytl::gl::ZyShaderProgram& p, const kavo::lumo::AbstractFragmentShaderData& d) override {
    inner_->Release(p, d);
  }

 private:
  std::shared_ptr<FragmentShaderModule> inner_;
  LitTextRecord& r_;
};

// Reads mip level 0 as 8-bit RGBA into a buffer of width × height pixels, then binds texture 0 so
// the readback leaves no texture bound.
std::vector<RGBA8> LitReadTexture(const zytl::gl::ZyTexture& texture) {
  std::vector<RGBA8> pixels(static_cast<size_t>(texture.width) * static_cast<size_t>(texture.height));
  glBindTexture(GL_TEXTURE_2D, texture.name);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return pixels;
}

// Largest red channel over all pixels; 0 for an empty or all-black image. Most tests use it as the
// brightest value drawn.
uint8_t LitMaxRed(const std::vector<RGBA8>& pixels) {
  uint8_t m = 0;
  for (const auto& p : pixels) m = std::max(m, p[0]);
  return m;
}


// A geometry effect that records what it received (objects, polygons, the
// first vertex's x) and answers one triangle whose first vertex's x is
// `marker`, or nothing.
class MarkerGeometryPlugin : public kavo::project::SimplePlugin<kavo::project::AbstractPluginGeometry> {
 public:
  // Each plugin gets a fresh object ID. `answers` decides whether ProcessGeometry hands back a
  // triangle, and `features` is returned as its required features.
  MarkerGeometryPlugin(float marker, bool answers, int features)
      : marker_(marker), answers_(answers), features_(features), id_(kavo::project::NewObjectID()),
        properties_(std::make_shared<kavo::project::PropertyManager>()) {}
  // Records the shape it was given: the object count (-1 when the record has no shape), the
  // polygons summed over all objects, and the first object's first vertex x. When it answers, it
  // passes one triangle to record->result. It returns 0 whether or not it answers.
  int ProcessGeometry(kavo::project::EffectInstance*, tagKavoGeometryMC* record) override {
    ++calls;
    objects = record->shape ? record->shape->objectCount : -1;
    polygons = 0;
    firstX = 0.0f;
    for (int32_t i = 0; record->shape && i < record->shape->objectCount; ++i) {
      const tagKavoGeometryObject& o = record->shape->objects[i];
      polygons += o.polygonCount;
      if (i == 0 && o.vertexCount > 0) firstX = o.vertices[0].position[0];
    }
    // Without an answer, result is never called.
    if (!answers_) return 0;
    // A right triangle with legs of 10 starting at x = marker, facing +z, with texture corners at
    // (0,0), (1,0) and (0,1). For example, marker 100 gives x values 100, 110 and 100, which is
    // how the chaining test sees 100 in the second effect.
    tagKavoGeometryVertex v[3] = {{{marker_, 0, 0}, {0, 0, 1}, {0, 0}},
                                  {{marker_ + 10, 0, 0}, {0, 0, 1}, {1, 0}},
                                  {{marker_, 10, 0}, {0, 0, 1}, {0, 1}}};
    tagKavoGeometryTriangle t{{0, 1, 2}, 0, 0};
    // The vertex, triangle and object are locals, so the pointers handed to result are valid only
    // until this call returns.
    tagKavoGeometryObject object{};
    object.vertices = v;
    object.vertexCount = 3;
    object.triangles = &t;
    object.triangleCount = 1;
    // Indices 0, 5, 10 and 15 are the diagonal of a 4×4 array, so this writes the identity matrix.
    for (int k = 0; k < 16; ++k) object.transform[k] = k % 5 == 0 ? 1.0f : 0.0f;
    // A shape holding just this one object, which is why the next effect in a chain sees exactly
    // one object.
    tagKavoGeometryShape shape{&object, 1, 0};
    record->result(record, &shape);
    return 0;
  }
  // The tests use 0, 0x20000 and 0x400 here to change what the material hands to the effect or how
  // it blurs.
  int RequiredFeatures() const override { return features_; }
  const zytl::ZyID& ID() const override { return id_; }
  const std::string& ReverseDomainName() const override { return rdn_; }
  PluginType Type() const override { return TypeGeometry; }
  const std::wstring& Path() const override { return path_; }
  std::wstring Name() const override { return L"Marker geometry"; }
  std::wstring Keywords() const override { return L""; }
  std::wstring Author() const override { return L""; }
  std::wstring Copyright() const override { return L""; }
  std::wstring CategoryPath() const override { return L"Test"; }
  const VersionInfo& Version() const override { return version_; }
  const std::shared_ptr<kavo::project::PropertyManager>& Properties(PluginLocation) const override {
    return properties_;
  }
  const std::shared_ptr<kavo::project::PropertyManager>& GlobalProperties() const override { return properties_; }
  const std::shared_ptr<kavo::project::AbstractPluginUITreeNode>& UI(PluginLocation) const override {
    return ui_;
  }
  bool RescalePositionControls(Instance*, const zytl::matl::ZyPoint<2, float>&, const zytl::matl::ZyPoint<2, float>&,
                               bool) override {
    return false;
  }

  // Public so tests can read them after building a material. calls accumulates; objects, polygons
  // and firstX hold only the latest call's values.
  int calls = 0, objects = 0, polygons = 0;
  float firstX = 0.0f;

 private:
  float marker_;
  bool answers_;
  int features_;
  zytl::ZyID id_;
  std::shared_ptr<kavo::project::PropertyManager> properties_;
  std::shared_ptr<kavo::project::AbstractPluginUITreeNode> ui_;
  std::string rdn_ = "com.example.test.markergeometry";
  std::wstring path_ = L"/plugins/markergeometry.kvpl";
  VersionInfo version_{1, 0, 0, 0};
};

// Wraps the plugin in a geometry-kind effect instance with a new object ID. The instance starts in
// whatever enabled state its constructor gives; one test turns it off with SetEnabled(false).
std::shared_ptr<kavo::project::EffectInstance> GeometryEffectOf(std::shared_ptr<MarkerGeometryPlugin> plugin) {
  return std::make_shared<kavo::project::EffectInstance>(kavo::project::AbstractPluginInstance::KindGeometry,
                                                         kavo::project::NewObjectID(), std::move(plugin), nullptr,
                                                         zytl::ZyID(), zytl::ZyID());
}

// The bounding box of the pixels whose alpha passes half: x0, y0, x1, y1.
std::array<int, 4> LitInkBox(const std::vector<RGBA8>& pixels, int width) {
  // Starts with x0 and y0 at 1<<20 and x1 and y1 at -1, so an image with no ink returns x1 < x0.
  // Tests check for that with ASSERT_GE(box[2], box[0]).
  std::array<int, 4> box{1 << 20, 1 << 20, -1, -1};
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Only pixels with alpha of 128 or more count as ink.
    if (pixels[i][3] < 128) continue;
    // Row-major index: with width 64, i = 130 gives x = 2 and y = 2.
    const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
    box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
  }
  return box;
}

// A 64-pixel renderer drawing DejaVu Sans with recording lighting and stages.
class LitTextDrawTest : public ::testing::Test {
 protected:
  // Builds the renderer, then installs the lit-program maker and lighting recorder before
  // SetTextData, so every later lit draw records into record_. It ends with the surface bound and
  // its back canvas sized 64×64, which TearDown then unbinds.
  void SetUp() override {
    renderer_ = pendrel::test::MakeRendererWithGL(1000, 64);
    auto data = pendrel::test::GlyphTestTextData(pendrel::test::DejaVuSansForGlyphs().path);
    data->SetUnlitProgramMaker(kavo::lumo::MakeUnlitTextProgram);
    LitTextRecord* record = &record_;
    // Captures a raw pointer to the fixture's record, so every lit program built later wraps its
    // stages around this one record.
    data->SetLitProgramMaker([record] {
      kavo::lumo::TextProgram p = kavo::lumo::MakeLitTextProgram();
      // Each stage is replaced in place, so stage order and kinds stay as MakeLitTextProgram made
      // them. The applied indices depend on that.
      for (auto& m : p.modules) m = std::make_shared<RecordingTextModule>(m, *record);
      return p;
    });
    data->SetLightingShader(std::make_shared<RecordingTextLighting>(record_));
    renderer_->SetTextData(data);
    // Two full-block characters at size 48 give a solid ink area across most of the 64-pixel
    // canvas.
    box_ = pendrel::test::GlyphTestBox(pendrel::test::DejaVuSansForGlyphs(), L"\u2588\u2588", 48);
    material_ = lib::MaterialProperties::Create();
    // Illuminated with ambient 1, so an unshadowed lit draw reaches full value on its own.
    material_->illuminated = true;
    material_->ambient = 1.0f;
    lib::CanvasSurface& surface = *renderer_->Surface();
    surface.Bind();
    surface.BackCanvas()->SetSize(64, 64, 2);
  }
  // Undoes the Bind in SetUp; tests that bind other surfaces rebind this one before returning so
  // this call matches.
  void TearDown() override { renderer_->Surface()->Unbind(false); }

  // The common request used by DrawTextBox tests: pass kind 2 onto the fixture's layer "text" and
  // geometry, with the fixture's box and material. Tests then set lights, lookup tables or pass
  // fields on the copy they get.
  TextBoxDrawRequest Request() {
    TextBoxDrawRequest r;
    r.renderer = renderer_.get();
    r.geometry = &geometry_;
    r.layerKey = L"text";
    r.passKind = 2;
    r.viewport = {64.0f, 64.0f};
    // Pixels of the canvas: glyph units straight onto it.
    r.projection = zytl::gl::PixelOrthoMatrix(64, 64, 64, 64, 1.0f);
    // With the pixel projection, this shifts the text by 2 pixels in x and 16 in y, which puts the
    // ink's left edge before x = 16 as the reflection test asserts.
    r.model.Translate(2.0f, 16.0f, 0.0f);
    r.box = box_;
    r.material = material_;
    return r;
  }

  // Built again for each test in SetUp, so renderer settings changed by one test do not reach the
  // next.
  std::shared_ptr<lib::Renderer> renderer_;
  std::shared_ptr<kavo::project::TextBox> box_;
  std::shared_ptr<lib::MaterialProperties> material_;
  lib::TextBoxGeometry geometry_;
  // Shared with the wrapped stages and the lighting recorder; tests assign LitTextRecord() or
  // clear fields before a draw to start fresh.
  LitTextRecord record_;
};

// Draws the same box under three light ranges and checks which lighting calls and stage enables
// each range produces.
TEST_F(LitTextDrawTest, TheProgramLightCallsAndStageDataFollowTheLightRangeAndPass) {
  auto light = std::make_shared<lib::LightData>();
  light->kind = 1;
  light->visible = true;
  // The same light three times: only the count matters to the range logic.
  const std::vector<std::shared_ptr<lib::LightData>> lights{light, light, light};
  // Square pooled RGBA8 canvas of side w, used as a cached map.
  auto canvasWith = [&](int w) {
    return lib::MakePooledCanvas(renderer_->GetResourcePool().get(), w, w, GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  };
  auto occlusion = std::make_shared<lib::AmbientOcclusionMapCache>();
  // Stored under "text", the same key Request() uses as its layerKey, so the draw's lookup can
  // find it.
  occlusion->StoreMap(L"text", canvasWith(8));
  auto reflections = std::make_shared<lib::DynamicReflectionsMapCache>(std::weak_ptr<lib::ResourceManager>(), 8,
                                                                         renderer_->GetResourcePool());
  // Creates the planar map under the same "text" key; the test stops here if it cannot.
  ASSERT_TRUE(reflections->GetPlanarMap(8, 8, nullptr, L"text", GL_RGBA));
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, reflections, occlusion, nullptr);

  struct Row {
    int32_t first, last;
    bool lightCalls;
    bool stagesOn;
  };
  // A range whose last is before its first (0, -1) holds no lights. The last row covers lights 1
  // and 2, which ends at the final light of three.
  const Row rows[] = {
      {0, -1, false, false},  // no lights, no mesh: unlit, no stage
      {0, 0, true, false},    // an earlier pass of three lights
      {1, 2, true, true},     // the pass ending at the last light
  };
  for (const Row& row : rows) {
    // Fresh record per row, so each row's counts come from its own draw alone.
    record_ = LitTextRecord();
    TextBoxDrawRequest r = Request();
    r.lights = lights;
    r.firstLight = row.first;
    r.lastLight = row.last;
    r.lookup = &lookup;
    renderer_->TextData()->DrawTextBox(r);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    SCOPED_TRACE(row.first);
    // With an empty range the draw makes no lighting or stage calls at all.
    if (!row.lightCalls) {
      EXPECT_TRUE(record_.setLights.empty());
      EXPECT_EQ(record_.materialCalls, 0);
      EXPECT_TRUE(record_.applied.empty());
      continue;
    }
    // The reset (empty range) comes first, then the pass's range.
    ASSERT_EQ(record_.setLights.size(), 2u);
    EXPECT_TRUE(record_.setLights[0].Empty());
    EXPECT_EQ(record_.setLights[1].first, row.first);
    EXPECT_EQ(record_.setLights[1].last, row.last);
    EXPECT_EQ(record_.materialCalls, 1);
    // Four stages applied. Index 2, planar clipping, is not checked here.
    ASSERT_EQ(record_.applied.size(), 4u);
    // Ambient occlusion and planar reflection are enabled only on the row whose range ends at the
    // last light; the earlier pass draws with them off.
    EXPECT_EQ(record_.applied[0], std::make_pair(static_cast<int32_t>(kavo::lumo::FragmentShader_AmbientOcclusion),
                                                 row.stagesOn));
    EXPECT_EQ(record_.applied[1], std::make_pair(static_cast<int32_t>(kavo::lumo::FragmentShader_PlanarReflection),
                                                 row.stagesOn));
    EXPECT_FALSE(record_.applied[3].second);  // no environment data
  }
  // After all three draws, depth testing is off and no program is current, so the draw leaves
  // these GL states as it found them in the fixture.
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  GLint program = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  EXPECT_EQ(program, 0);
}

// The planar map is the mirrored camera's picture, a proper rotation, so it
// holds the mirror image reversed left to right against the screen (the
// mirror floor's frame test in the reflection tests shows the whole path).
// Text on the screen's left shows the map's right half: here red, the left
// half green; the text itself adds no colour of its own.
TEST_F(LitTextDrawTest, APlanarReflectionIsReadReversedLeftToRight) {
  // An 8×8 planar map under the "text" key, filled below with a known left/right pattern.
  auto reflections = std::make_shared<lib::DynamicReflectionsMapCache>(std::weak_ptr<lib::ResourceManager>(), 8,
                                                                         renderer_->GetResourcePool());
  const auto planar = reflections->GetPlanarMap(8, 8, nullptr, L"text", GL_RGBA);
  ASSERT_TRUE(planar && planar->texture);
  std::vector<RGBA8> halves(64);
  // Column i % 8: columns 0–3 are green and 4–7 are red. For example, i = 13 is column 5 and
  // therefore red.
  for (int i = 0; i < 64; ++i) halves[static_cast<size_t>(i)] = i % 8 < 4 ? RGBA8{0, 255, 0, 255} : RGBA8{255, 0, 0, 255};
  glBindTexture(GL_TEXTURE_2D, planar->texture->Name());
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, halves.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  // Only the reflection cache is given; no occlusion or other tables.
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, reflections, nullptr, nullptr);
  // With ambient off and full specular reflectivity, the ink's colour comes from the planar map
  // alone.
  material_->ambient = 0.0f;
  material_->specularReflectivity = 1.0f;
  auto light = std::make_shared<lib::LightData>();
  light->kind = 1;
  light->visible = true;
  TextBoxDrawRequest r = Request();
  r.lights = {light};
  r.firstLight = 0;
  r.lastLight = 0;
  r.lookup = &lookup;
  r.option4 = true;  // lit, with no light term of the material's
  // The test relies on the default render pass being 1.
  ASSERT_EQ(renderer_->Settings().RenderPass(), 1);
  renderer_->TextData()->DrawTextBox(r);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const auto& texture = *renderer_->Surface()->BackCanvas()->Texture();
  const std::vector<RGBA8> pixels = LitReadTexture(texture);
  const auto ink = LitInkBox(pixels, texture.width);
  // The ink must span from before x = 16 to past x = 48, so the quarter points below fall well
  // away from the map's middle.
  ASSERT_LT(ink[0], 16);
  ASSERT_GT(ink[2], 48);
  // A quarter of the way in from either end of the text, away from the
  // map's middle.
  const int row = (ink[1] + ink[3]) / 2;
  const int quarter = (ink[2] - ink[0]) / 4;
  const RGBA8 left = pixels[static_cast<size_t>(row * texture.width + ink[0] + quarter)];
  const RGBA8 right = pixels[static_cast<size_t>(row * texture.width + ink[2] - quarter)];
  // Left of the screen must read red (the map's right half) and right must read green.
  EXPECT_TRUE(left[0] > 200 && left[1] < 40) << int(left[0]) << "," << int(left[1]) << "," << int(left[2]);
  EXPECT_TRUE(right[1] > 200 && right[0] < 40) << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
}

// A mirror plane whose normal faces the eye must reach the clipping stage with its normal flipped.
TEST_F(LitTextDrawTest, ReflectionRendersFlipAPlaneNormalThatFacesTheEye) {
  auto mirror = std::make_shared<lib::MirrorSource>();
  // The plane lies 10 units in front of the eye at the origin, with its normal along +z back
  // toward it.
  mirror->point = {0.0f, 0.0f, -10.0f};
  mirror->normal = {0.0f, 0.0f, 1.0f};  // towards the eye at the origin
  renderer_->SetMirrorSource(mirror);
  // Pass 3 is set only for this draw and reset to 1 right after.
  renderer_->Settings().SetRenderPass(3);
  auto light = std::make_shared<lib::LightData>();
  light->kind = 1;
  light->visible = true;
  TextBoxDrawRequest r = Request();
  r.lights = {light};
  r.firstLight = 0;
  r.lastLight = 0;
  renderer_->TextData()->DrawTextBox(r);
  renderer_->Settings().SetRenderPass(1);
  EXPECT_TRUE(record_.clipEnabled);
  // The flipped normal: z goes from +1 to -1.
  EXPECT_FLOAT_EQ(record_.clipNormal[2], -1.0f);
}

// A weighted draw (kind 20, weight 0.25) adds a quarter of full red at both pass kinds. At pass 3
// it draws into a multisample buffer the test supplies.
TEST_F(LitTextDrawTest, AWeightedScratchDrawAddsItsShareAtBothPassKinds) {
  lib::CanvasSurface& surface = *renderer_->Surface();
  for (int32_t pass : {2, 3}) {
    SCOPED_TRACE(pass);
    std::shared_ptr<zytl::gl::ZyRenderBuffer> buffer;
    if (pass == 3) {
      // The caller's multisample buffer, begun before the draw; the test then checks the draw
      // hands it back.
      buffer = renderer_->GetRenderBuffer(4, GL_RGBA8, 64, 64, 2);
      surface.BeginMultisample(buffer);
    }
    TextBoxDrawRequest r = Request();
    r.passKind = pass;
    r.drawKind = 20;
    r.weight = 0.25f;
    renderer_->TextData()->DrawTextBox(r);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (pass == 3) {
      // The draw's own buffer is gone; the caller's is back.
      EXPECT_EQ(surface.MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0), buffer);
      // Resolve before reading, so the back canvas holds the multisampled result.
      surface.ResolveMultisample();
    }
    glDisable(GL_BLEND);
    const uint8_t red = LitMaxRed(LitReadTexture(*surface.BackCanvas()->Texture()));
    // 0.25 × 255 = 63.75, so about 64.
    EXPECT_NEAR(red, 64, 1);
    // Rebinds the surface and draws a full 64×64 quad before the next pass kind.
    surface.Bind();
    lib::DrawQuadWithProgram(0, 0, 64, 64, *renderer_->ShaderStateRef(), 0, 0, 0, 0);
  }
}

// A text material with no effects: checks that RenderDepth returns 0, that seven identical
// motion-blur samples add up to full white, and that an aborted render returns 2.
TEST_F(LitTextDrawTest, TheMaterialAddsSevenStaticSamplesToFullWhiteAndAnswersAbortsAndDepth) {
  auto material = std::make_shared<lib::TextBoxMaterial>(
      nullptr, box_, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr, lib::MaterialEffectList{},
      lib::MaterialEffectList{}, lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  // With no geometry effects there is no built effect geometry; the glyphs are drawn instead.
  EXPECT_FALSE(material->Data().geometry.built);
  std::shared_ptr<zytl::gl::ZyTexture> depth;
  lib::AbstractMaterial::RenderBufferPtr depthBuffer;
  EXPECT_EQ(material->RenderDepth(nullptr, nullptr, nullptr, nullptr, *renderer_, 2, 1.0f, depth, depthBuffer), 0);

  lib::TriangleListOptionBytes options;
  options.motionBlur = 1;
  // Seven identity samples: each adds one seventh at the same place, so the sum should reach 255.
  const std::vector<LitMatrix> samples(7);
  auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), LitMatrix(), samples, 0.0f,
                                          lib::TextureEnvMode::Create(0), material, zytl::ZyID(), L"", L"",
                                          lib::MaterialProperties::Create(), lib::TriangleListType_Flat, options,
                                          zytl::ZyID(), 0, 0, 0, nullptr);
  lib::MotionBlurRenderer blur;
  blur.enabled = true;
  // Motion blur is on, so RenderContent draws one pass per sample.
  renderer_->SetMotionBlurRenderer(blur);
  auto destination = lib::MakePooledCanvas(renderer_->GetResourcePool().get(), material->Width(),
                                           material->Height(), GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  destination->SetSize(static_cast<uint32_t>(material->Width()), static_cast<uint32_t>(material->Height()), 2);
  lib::LightDataMap noLights;
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  // RenderContent returns 0 for a completed render.
  ASSERT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, noLights, lookup), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // 8-bit accumulation of 7 x round(255 / 7) would read 252.
  const auto& picture = *renderer_->Surface()->CurrentCanvas()->Texture();
  EXPECT_NEAR(LitMaxRed(LitReadTexture(picture)), 255, 1);

  // With the renderer aborted, RenderContent returns 2; the flag is cleared right after for the
  // rest of the test.
  renderer_->SetRenderAborted(true);
  EXPECT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, noLights, lookup), 2);
  renderer_->SetRenderAborted(false);
  // RenderContent leaves a different binding, so the fixture's surface is bound again for
  // TearDown.
  renderer_->Surface()->Bind();
}


// Geometry effects run in list order, each given the previous one's result. The built geometry
// keeps the text's materials.
TEST_F(LitTextDrawTest, GeometryEffectsChainTheirResultsAndCarryTheTextsMaterials) {
  using lib::MaterialEffectList;
  // Puts the given effects in the second effect list, the one these checks treat as geometry
  // effects.
  auto make = [&](const MaterialEffectList& effects) {
    return std::make_shared<lib::TextBoxMaterial>(nullptr, box_, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                  MaterialEffectList{}, effects, MaterialEffectList{},
                                                  lib::NestingChain{}, 0);
  };
  // No effects: the glyphs are drawn.
  EXPECT_FALSE(make({})->Data().geometry.built);

  // Two answering effects: the second gets the first's result.
  auto first = std::make_shared<MarkerGeometryPlugin>(100.0f, true, 0);
  auto second = std::make_shared<MarkerGeometryPlugin>(200.0f, true, 0);
  // Built with two answering effects, first then second.
  auto chained = make({GeometryEffectOf(first), GeometryEffectOf(second)});
  EXPECT_EQ(first->calls, 1);
  // The first effect sees the text's own geometry: more than one object, one per glyph drawn.
  EXPECT_GT(first->objects, 1);  // one object per drawn glyph
  // The second sees only the first's one-triangle answer, so 1 object with x = 100.
  EXPECT_EQ(second->objects, 1);
  EXPECT_FLOAT_EQ(second->firstX, 100.0f);
  const lib::TextBoxGeometry& g = chained->Data().geometry;
  ASSERT_TRUE(g.built);
  ASSERT_EQ(g.parts.size(), 1u);
  lib::TextBoxGeometry text;
  // The text's own geometry, built directly, gives the material count the chained result must
  // keep.
  lib::BuildTextBoxGeometry(text, *renderer_, box_, {}, 0, 0);
  EXPECT_EQ(g.materials.size(), text.materials.size());
  EXPECT_FALSE(g.materials.empty());

  // An effect without a result leaves the text's geometry; none at all
  // leaves it unbuilt. A disabled effect is not asked.
  auto silent = std::make_shared<MarkerGeometryPlugin>(0.0f, false, 0);
  auto kept = make({GeometryEffectOf(first), GeometryEffectOf(silent)});
  // first answers and silent does not: the result is still built.
  EXPECT_TRUE(kept->Data().geometry.built);
  // silent alone answers nothing, so no geometry is built.
  EXPECT_FALSE(make({GeometryEffectOf(silent)})->Data().geometry.built);
  auto off = GeometryEffectOf(std::make_shared<MarkerGeometryPlugin>(0.0f, true, 0));
  // A disabled effect is not called, so again nothing is built.
  off->SetEnabled(false);
  EXPECT_FALSE(make({off})->Data().geometry.built);

  // Bit 0x20000: the caps come triangulated, no polygons.
  auto capsFirst = std::make_shared<MarkerGeometryPlugin>(0.0f, false, 0x20000);
  auto plain = std::make_shared<MarkerGeometryPlugin>(0.0f, false, 0);
  // Built only for their side effects on the plugins' counters; the materials are discarded.
  make({GeometryEffectOf(capsFirst)});
  make({GeometryEffectOf(plain)});
  // With feature bit 0x20000 the effect is handed no polygons; without it, polygons arrive.
  EXPECT_EQ(capsFirst->polygons, 0);
  EXPECT_GT(plain->polygons, 0);
}

// A flat render with no camera must put the ink where drawing the box directly, centred on the
// target, puts it.
TEST_F(LitTextDrawTest, FlatTextWithoutACameraLiesWhereTheFlatDrawPutsItsCentredExtent) {
  auto box = pendrel::test::GlyphTestBox(pendrel::test::DejaVuSansForGlyphs(), L"Tg", 40);
  auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                         lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                         lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  const int w = 64, h = 64;
  auto destination = lib::MakePooledCanvas(renderer_->GetResourcePool().get(), w, h, GL_RGBA8, 1, GL_RGBA,
                                           GL_UNSIGNED_BYTE);
  destination->SetSize(w, h, 2);
  // A flat triangle list with no sample matrices and identity transforms.
  auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), LitMatrix(), {}, 0.0f, lib::TextureEnvMode::Create(0),
                                          material, zytl::ZyID(), L"", L"", lib::MaterialProperties::Create(),
                                          lib::TriangleListType_Flat, lib::TriangleListOptionBytes{}, zytl::ZyID(), 0,
                                          0, 0, nullptr);
  lib::LightDataMap noLights;
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, noLights, lookup), 0);
  const auto& picture = *renderer_->Surface()->CurrentCanvas()->Texture();
  const auto drawn = LitInkBox(LitReadTexture(picture), picture.width);
  // Unbinds before drawing to the separate glyph target; the surface is bound again at the end.
  renderer_->Surface()->Unbind(false);

  // The flat draw: the laid-out extent's centre on the target's centre.
  zytl::matl::ZyPoint<2, float> lo, hi;
  lib::TextBoxLayout(*renderer_->TextData()->Font(), box, nullptr).TextCorners(*box, lo, hi);
  pendrel::test::GlyphDrawTarget target(w, h);
  LitMatrix model;
  // Moves the centre of the laid-out corners to the target's centre. For example, lo.x = 0 and
  // hi.x = 40 give an x shift of 32 − 20 = 12.
  model.Translate(0.5f * w - 0.5f * (lo.x + hi.x), 0.5f * h - 0.5f * (lo.y + hi.y), 0.0f);
  pendrel::test::DrawGlyphTestBox(*renderer_->TextData(), box, target, model);
  const auto flat = LitInkBox(target.Read(), w);
  ASSERT_GE(flat[2], flat[0]);
  // All four box edges agree within one pixel.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(drawn[k], flat[k], 1) << k;
  renderer_->Surface()->Bind();
}

// An abort partway through drawing must return 2 and leave the current canvas unchanged. A box
// already released draws nothing.
TEST_F(LitTextDrawTest, AnAbortDuringTheDrawsIsNotReportedAsDoneAndAnExpiredBoxDrawsNothing) {
  // A renderer that reports abort from the check numbered abortFrom; -1 turns this off below.
  auto aborting = pendrel::test::layerdraw::MakeAbortingRenderer(64, 1000);
  aborting->SetTextData(renderer_->TextData());
  auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box_, aborting.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                         lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                         lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  auto destination = lib::MakePooledCanvas(aborting->GetResourcePool().get(), 64, 64, GL_RGBA8, 1, GL_RGBA,
                                           GL_UNSIGNED_BYTE);
  destination->SetSize(64, 64, 2);
  lib::LightDataMap noLights;
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  // Its surface is bound so the current canvas can be compared before and after.
  aborting->Surface()->Bind();
  const auto current = aborting->Surface()->CurrentCanvas()->Texture();
  // The first check passes; the abort comes while drawing.
  aborting->abortFrom = 1;
  // A null triangle list here; the abort during drawing gives 2.
  EXPECT_EQ(material->RenderContent(destination, nullptr, nullptr, *aborting, 2, 1.0f, noLights, lookup), 2);
  EXPECT_EQ(aborting->Surface()->CurrentCanvas()->Texture(), current);  // nothing made current
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  aborting->abortFrom = -1;
  auto box = pendrel::test::GlyphTestBox(pendrel::test::DejaVuSansForGlyphs(), L"\u2588", 48);
  auto gone = std::make_shared<lib::TextBoxMaterial>(nullptr, box, aborting.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                     lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                     lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  // Drops the test's pointer before rendering, so the box has already expired by the time the
  // material draws.
  box.reset();
  // Returns 0 (no abort) yet draws no red at all.
  ASSERT_EQ(gone->RenderContent(destination, nullptr, nullptr, *aborting, 2, 1.0f, noLights, lookup), 0);
  EXPECT_EQ(LitMaxRed(LitReadTexture(*aborting->Surface()->CurrentCanvas()->Texture())), 0);
  // Hands the binding back to the fixture's surface for TearDown.
  aborting->Surface()->Unbind(false);
  renderer_->Surface()->Bind();
}

// On a half-float target whose renderer reports no half-float multisample support, a multisampled
// render still completes and leaves no render buffer attached.
TEST_F(LitTextDrawTest, MultisampledPassesOnAHalfFloatSurfaceWithoutHalfFloatBuffersDrawWithoutThem) {
  // A second renderer sharing the fixture's text data, so its draws use the same fonts and
  // programs.
  auto half = pendrel::test::MakeRendererWithGL(1001, 64);
  half->SetTextData(renderer_->TextData());
  // The factory probes the driver (llvmpipe multisamples half floats): the
  // hardware without it is stood in for.
  half->SetSupportsHalfFloatMultisample(false);
  auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box_, half.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                         lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                         lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  // A half-float (RGBA16F) destination with 3 as its last size argument, drawn at pass kind 3.
  auto destination = lib::MakePooledCanvas(half->GetResourcePool().get(), 64, 64, GL_RGBA16F, 1, GL_RGBA,
                                           GL_UNSIGNED_BYTE);
  destination->SetSize(64, 64, 3);
  lib::LightDataMap noLights;
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  half->Surface()->Bind();
  ASSERT_EQ(material->RenderContent(destination, nullptr, nullptr, *half, 3, 1.0f, noLights, lookup), 0);
  // No colour render buffer is left at attachment 0: the render drew without a multisample buffer.
  EXPECT_FALSE(half->Surface()->MultisampleFrameBuffer()->RenderBufferAt(GL_COLOR_ATTACHMENT0));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  half->Surface()->Unbind(false);
  renderer_->Surface()->Bind();
}

// Lights beyond one pass's limit are added up across passes, so five lights of 0.2 reach full
// white.
TEST_F(LitTextDrawTest, LightsBeyondOnePassAddUpThroughTheLightCanvas) {
  // The stand-in's lit program takes four lights a pass: five make one
  // earlier pass (four lights) and the main one (the fifth).
  auto white = lib::MaterialProperties::Create();
  white->illuminated = true;
  white->ambient = 1.0f;
  auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box_, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                         lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                         lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), LitMatrix(), {}, 0.0f, lib::TextureEnvMode::Create(0),
                                          material, zytl::ZyID(), L"", L"", white, lib::TriangleListType_3D,
                                          lib::TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, nullptr);
  lib::LightDataMap lights;
  for (int k = 0; k < 5; ++k) {
    auto light = std::make_shared<lib::LightData>();
    light->id = kavo::project::NewObjectID();
    light->visible = true;
    light->kind = 1;
    light->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Five lights of 0.2 sum to 1.0, so 255 only if every pass is added.
    light->intensity = 0.2f;
    lights.Add(light);
  }
  auto destination = lib::MakePooledCanvas(renderer_->GetResourcePool().get(), material->Width(),
                                           material->Height(), GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
  destination->SetSize(static_cast<uint32_t>(material->Width()), static_cast<uint32_t>(material->Height()), 2);
  lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
  ASSERT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, lights, lookup), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // One pass alone would give 0.2 x 255 = 51.
  EXPECT_NEAR(LitMaxRed(LitReadTexture(*renderer_->Surface()->CurrentCanvas()->Texture())), 255, 2);
  // Two passes, each a reset and a range: lights 0–3 first, then light 4.
  ASSERT_EQ(record_.setLights.size(), 4u);  // reset and range, per pass
  EXPECT_EQ(record_.setLights[1].first, 0);
  EXPECT_EQ(record_.setLights[1].last, 3);
  EXPECT_EQ(record_.setLights[3].first, 4);
  EXPECT_EQ(record_.setLights[3].last, 4);
}

// Emission is added once per render, not once per light pass, so one light and five lights both
// give a quarter red.
TEST_F(LitTextDrawTest, EmissionIsAddedOnceHoweverManyPassesTheLightsTake) {
  // Dark lights and a quarter-red glow: one light is one pass; five (four a
  // pass) are an earlier pass and the main one.
  struct Case {
    int lights;
  };
  const Case cases[] = {{1}, {5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lights);
    auto glowing = lib::MaterialProperties::Create();
    glowing->illuminated = true;
    // A quarter red: 0.25 × 255 = 63.75, read as 64.
    glowing->emissiveColor = kavo::project::KavoColor(0.25f, 0.0f, 0.0f, 1.0f);
    auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box_, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                           lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                           lib::MaterialEffectList{}, lib::NestingChain{}, 0);
    auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), LitMatrix(), {}, 0.0f,
                                            lib::TextureEnvMode::Create(0), material, zytl::ZyID(), L"", L"", glowing,
                                            lib::TriangleListType_3D, lib::TriangleListOptionBytes{}, zytl::ZyID(),
                                            0, 0, 0, nullptr);
    lib::LightDataMap lights;
    for (int k = 0; k < c.lights; ++k) {
      auto light = std::make_shared<lib::LightData>();
      light->id = kavo::project::NewObjectID();
      light->visible = true;
      light->kind = 1;
      light->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
      // Zero intensity, so every bit of red comes from the emissive colour.
      light->intensity = 0.0f;
      lights.Add(light);
    }
    auto destination = lib::MakePooledCanvas(renderer_->GetResourcePool().get(), material->Width(),
                                             material->Height(), GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    destination->SetSize(static_cast<uint32_t>(material->Width()), static_cast<uint32_t>(material->Height()), 2);
    lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
    ASSERT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, lights, lookup), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Adding the glow in each pass would give about 128 for the five-light case.
    EXPECT_NEAR(LitMaxRed(LitReadTexture(*renderer_->Surface()->CurrentCanvas()->Texture())), 64, 2);
  }
}

// The shadow and position passes place the text by the list's placement: moving it 12 pixels right
// moves the ink 12 pixels right and nothing else.
TEST_F(LitTextDrawTest, ShadowAndPositionPassesPlaceTheTextByItsLayersTransform) {
  // Stand-ins for the two pass programs: world-space vertices through the
  // caster's eye and clip-eye matrices, or the position pass's clip x eye.
  struct Case {
    const char* name;
    const char* vertex;
    bool shadow;
  };
  // Both vertex shaders map in_Position with matrices the test sets itself: the caster through
  // clipEyeMatrix, the position pass through clipMatrix × eyeMatrix.
  const Case cases[] = {
      {"caster",
       "#version 120\nattribute vec4 in_Position;\nuniform mat4 clipEyeMatrix, eyeMatrix;\nvarying vec3 ecPos;\n"
       "void main() { ecPos = (eyeMatrix * in_Position).xyz; gl_Position = clipEyeMatrix * in_Position; }\n",
       true},
      {"position",
       "#version 120\nattribute vec4 in_Position;\nuniform mat4 clipMatrix, eyeMatrix;\nvarying vec3 ecPos;\n"
       "void main() { vec4 e = eyeMatrix * in_Position; ecPos = e.xyz; gl_Position = clipMatrix * e; }\n",
       false},
  };
  const int w = 64, h = 64;
  auto box = pendrel::test::GlyphTestBox(pendrel::test::DejaVuSansForGlyphs(), L"\u2588", 20);
  auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                         lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                         lib::MaterialEffectList{}, lib::NestingChain{}, 0);
  auto camera = lib::Camera::CreateDefault(w, h, 1.0f);
  const LitMatrix pixels = zytl::gl::PixelOrthoMatrix(w, h, w, h, 1.0f);
  // The passes draw into a glyph target, not the fixture's surface.
  renderer_->Surface()->Unbind(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fragment shader writes opaque white unless ecPos.z is above 1e9, so ink marks every
    // covered pixel.
    auto program = std::make_shared<zytl::gl::ZyShaderProgram>(
        c.vertex, "#version 120\nvarying vec3 ecPos;\n"
        "void main() { gl_FragColor = vec4(1.0, 1.0, 1.0, ecPos.z > 1e9 ? 0.0 : 1.0); }\n", false);
    // Attribute locations take effect at link, so binding in_Position to 0 must come before Link.
    glBindAttribLocation(program->Name(), 0, "in_Position");
    program->Link(false);
    // Ink box per placement: index 0 unmoved, 1 moved 12 pixels right.
    std::array<int, 4> footprint[2];
    for (int moved = 0; moved < 2; ++moved) {
      // The text is centred on the layer's origin: in the middle of the view.
      LitMatrix placement;
      // The text centred on the placement origin sits in the middle of the 64-pixel view, plus 12
      // in x on the second round.
      placement.Translate(w / 2.0f + (moved ? 12.0f : 0.0f), h / 2.0f, 0.0f);
      auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), placement, {}, 0.0f,
                                              lib::TextureEnvMode::Create(0), material, zytl::ZyID(), L"", L"",
                                              lib::MaterialProperties::Create(), lib::TriangleListType_Flat,
                                              lib::TriangleListOptionBytes{}, zytl::ZyID(), 0, 0, 0, nullptr);
      pendrel::test::GlyphDrawTarget target(w, h);
      glUseProgram(program->Name());
      const LitMatrix identity;
      // Pixel projection as the clip matrix and identity as the eye matrix, so pixels map one to
      // one.
      glUniformMatrix4fv(glGetUniformLocation(program->Name(), c.shadow ? "clipEyeMatrix" : "clipMatrix"), 1,
                         GL_FALSE, pixels.Data());
      glUniformMatrix4fv(glGetUniformLocation(program->Name(), "eyeMatrix"), 1, GL_FALSE, identity.Data());
      if (c.shadow) {
        material->DrawTextShadow(camera, camera, nullptr, program, 0, -1, 0, 1, 2, list, *renderer_);
      } else {
        material->DrawTextPositionNormal(camera, camera, nullptr, program, -1, {-1, -1, -1, -1}, list, *renderer_);
      }
      // The pass's own matrix is back for its next list.
      LitMatrix eye;
      // Reads back the eyeMatrix uniform after the draw.
      glGetUniformfv(program->Name(), glGetUniformLocation(program->Name(), "eyeMatrix"), eye.Data());
      // This term must read 0 as in the identity set above, so a draw that left the +12 placement
      // in the uniform would fail here.
      EXPECT_FLOAT_EQ(eye(0, 3), 0.0f);
      glUseProgram(0);
      footprint[moved] = LitInkBox(target.Read(), w);
    }
    ASSERT_GE(footprint[0][2], footprint[0][0]);
    // Left and right edges shift by exactly 12; the top edge stays.
    EXPECT_EQ(footprint[1][0], footprint[0][0] + 12);
    EXPECT_EQ(footprint[1][2], footprint[0][2] + 12);
    EXPECT_EQ(footprint[1][1], footprint[0][1]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  renderer_->Surface()->Bind();
}

// Adaptive motion blur draws only samples whose positions change, each with the share of the kept
// count. A behaviour with feature 0x400 keeps every sample.
TEST_F(LitTextDrawTest, AdaptiveMotionBlurDrawsTheKeptSamplesWithTheirShare) {
  // Four samples, only the first on the canvas; slots 1 and 3 repeat the
  // slot before, so adaptive blur keeps two. A behaviour asking for
  // per-character samples keeps all four.
  struct Case {
    const char* name;
    bool adaptive;
    int features;
    size_t draws;
    // One kept sample's share: 255 / 2 ≈ 128 or 255 / 4 ≈ 64.
    int red;  // the first sample's share
  };
  const Case cases[] = {
      {"adaptive", true, 0, 2, 128},
      {"adaptive, per-character behaviour", true, 0x400, 4, 64},
      {"not adaptive", false, 0, 4, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record_.setLights.clear();
    auto white = lib::MaterialProperties::Create();
    white->illuminated = true;
    white->ambient = 1.0f;
    // A non-answering effect in the third list, used only for the features it reports.
    auto behaviour = GeometryEffectOf(std::make_shared<MarkerGeometryPlugin>(0.0f, false, c.features));
    auto material = std::make_shared<lib::TextBoxMaterial>(nullptr, box_, renderer_.get(), 0, 0, 0, 0, 10, 0, nullptr,
                                                           lib::MaterialEffectList{}, lib::MaterialEffectList{},
                                                           lib::MaterialEffectList{behaviour}, lib::NestingChain{}, 0);
    lib::PrimitiveGeometry::Matrices placements(4);
    // Samples 1–3 are moved 1000 pixels right, off the canvas, so only sample 0's share shows in
    // the read.
    for (int k = 1; k < 4; ++k) placements[static_cast<size_t>(k)].Translate(1000.0f, 0.0f, 0.0f);
    lib::TriangleListOptionBytes options{};
    options.motionBlur = 1;
    auto list = lib::CreateQuadTriangleList(nullptr, 1, LitMatrix(), LitMatrix(), placements, 0.0f,
                                            lib::TextureEnvMode::Create(0), material, zytl::ZyID(), L"", L"", white,
                                            lib::TriangleListType_3D, options, zytl::ZyID(), 0, 0, 0, nullptr);
    auto& positions = list->VertexPositions();
    // Four samples of four vertices each.
    ASSERT_EQ(positions.size(), 16u);
    for (size_t k = 0; k < 4; ++k)
      for (size_t i = 0; i < 4; ++i) positions[k * 4 + i] = {static_cast<float>(i + 10 * (k / 2)), 0.0f, 0.0f};
    // The renderer's own blur settings, shared across cases, so they are reset after each render.
    lib::MotionBlurRenderer& blur = *renderer_->MotionBlur();
    blur.enabled = true;
    blur.adaptive = c.adaptive;
    lib::LightDataMap lights;
    auto light = std::make_shared<lib::LightData>();
    light->id = kavo::project::NewObjectID();
    light->visible = true;
    light->kind = 1;
    light->color = kavo::project::KavoColor(1.0f, 1.0f, 1.0f, 1.0f);
    light->intensity = 1.0f;
    lights.Add(light);
    auto destination = lib::MakePooledCanvas(renderer_->GetResourcePool().get(), material->Width(),
                                             material->Height(), GL_RGBA8, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    destination->SetSize(static_cast<uint32_t>(material->Width()), static_cast<uint32_t>(material->Height()), 2);
    lib::RenderLookupTables lookup(lib::AlphaShadowMapTable{}, nullptr, nullptr, nullptr);
    ASSERT_EQ(material->RenderContent(destination, list, nullptr, *renderer_, 2, 1.0f, lights, lookup), 0);
    // Resets blur so the next case, and the rest of the fixture's renderer, start with it off.
    blur.enabled = false;
    blur.adaptive = false;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Each sample drawn makes a reset call and a range call, so the number of calls shows how many
    // samples were kept.
    EXPECT_EQ(record_.setLights.size(), 2 * c.draws);  // reset and range, per draw
    EXPECT_NEAR(LitMaxRed(LitReadTexture(*renderer_->Surface()->CurrentCanvas()->Texture())), c.red, 3);
  }
}

}  // namespace
