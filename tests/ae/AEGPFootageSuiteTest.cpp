// The Footage suite over handles of one call: the main footage per handle
// and layer kind, paths in memory handles, the signature and the solid
// colour, which is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPFootageSuite.h"
#include "ae/host/PFProg.h"
#include "ae/memory/AEMemoryManager.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/Model3DAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/ae/AERenderFixture.h"

namespace {

namespace ae = kavo::pendrel;
namespace project = kavo::project;

// Fixture with one project holding an image, a solid and a composition. The composition has a
// layer for each of the two assets plus a camera, and every handle used here comes from the handle
// manager of the single PFProg member `call`.
class AEGPFootageSuiteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    projectObject = std::make_shared<project::Project>(L"Footage");
    image = project::ImageAsset::Create(L"Picture", 64, 32, L"/pictures/caf\u00e9.png");
    solid = project::SolidAsset::Create(L"Solid", 64, 32, project::KavoColor(1, 0, 0));
    composition = project::CompositionAsset::Create(L"Main", project::AudioVideoSettings(640, 360, 25.0, 250));
    // All three assets go into the project's asset list before any layer is built on them; the
    // handle lookups below all take this project.
    for (const auto& a : std::initializer_list<std::shared_ptr<project::AbstractAsset>>{image, solid, composition}) {
      projectObject->Assets().Add(a);
    }
    imageLayer = project::AssetLayer::Create(L"Picture", image, 0, 250);
    solidLayer = project::AssetLayer::Create(L"Solid", solid, 0, 250);
    camera = project::CameraLayer::Create(L"Camera", 0, 250);
    // The composition receives its layers in the order image, solid, camera.
    for (const auto& l : std::initializer_list<std::shared_ptr<project::AbstractLayer>>{imageLayer, solidLayer, camera}) {
      composition->AddLayer(l);
    }
  }
  // Converts through AEHandle* to void*, the same route the composition handle takes in the first
  // test. The cases compare these pointers, so they rely on repeated lookups of one object giving
  // back the same handle.
  void* Layer(const std::shared_ptr<project::AbstractLayer>& l) {
    return static_cast<ae::AEHandle*>(call.handleManager->LayerHandleFor(projectObject, l));
  }
  void* Asset(const std::shared_ptr<project::AbstractAsset>& a) {
    return call.handleManager->AssetHandleFor(projectObject, a);
  }

  // Memory manager behind the path handles; each test reads a handle's byte size and contents from
  // it and disposes every handle it is given.
  std::shared_ptr<ae::AEMemoryManager> store = ae::AEMemoryManagerInstance();
  // A general command with null manager, file and instance arguments; only its handle manager is
  // used.
  ae::PFProg call{PF_Cmd_COMPLETELY_GENERAL, nullptr, nullptr, nullptr};
  std::shared_ptr<project::Project> projectObject;
  std::shared_ptr<project::ImageAsset> image;
  std::shared_ptr<project::SolidAsset> solid;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AbstractLayer> imageLayer, solidLayer, camera;
};

TEST_F(AEGPFootageSuiteTest, MainFootagePerHandleAndLayerKind) {
  // One row per item: a label for failures, the item passed in, the error expected, and the
  // footage pointer expected afterwards.
  struct Case {
    const char* what;
    void* item;
    A_Err err;
    void* footage;
  };
  // Taken through AEHandle* like Layer(), so the footage written back can be compared with it.
  void* comp = static_cast<ae::AEHandle*>(call.handleManager->CompHandleFor(projectObject, composition));
  int notAHandle = 0;
  // A layer gives the footage of its asset, while an asset or a composition gives itself. A camera
  // has no footage and answers A_Err_PARAMETER, and an address that is no handle, null included,
  // answers A_Err_GENERIC; every failing row expects the output set to null.
  const Case cases[] = {
      {"image layer", Layer(imageLayer), A_Err_NONE, Asset(image)},
      {"solid layer", Layer(solidLayer), A_Err_NONE, Asset(solid)},
      {"asset", Asset(image), A_Err_NONE, Asset(image)},
      {"composition: itself", comp, A_Err_NONE, comp},
      {"camera layer", Layer(camera), A_Err_PARAMETER, nullptr},
      {"not a handle", &notAHandle, A_Err_GENERIC, nullptr},
      {"null", nullptr, A_Err_GENERIC, nullptr},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null address, so a failing call that left the output unwritten would fail
    // the null expectation.
    void* footage = &notAHandle;
    EXPECT_EQ(ae::AEGP_GetMainFootageFromItem(static_cast<AEGP_ItemH>(c.item), &footage), c.err) << c.what;
    EXPECT_EQ(footage, c.footage) << c.what;
  }
}

TEST_F(AEGPFootageSuiteTest, PathsInMemoryHandlesAndCounts) {
  void* path = nullptr;
  // Asks for the first frame's first file; the path comes back in a fresh memory handle.
  ASSERT_EQ(ae::AEGP_GetFootagePath(Asset(image), 0, 0, &path), A_Err_NONE);
  const std::u16string expected = u"/pictures/caf\u00e9.png";
  // The size is in bytes of UTF-16 including the terminator: the path has 18 units, é counting as
  // one, so (18 + 1) × 2 = 38.
  ASSERT_EQ(store->GetHandleSize(path), (expected.size() + 1) * 2);
  // The locked handle is read as a terminated UTF-16 string; é has to arrive as a single code
  // unit, not as UTF-8 bytes.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(store->LockHandle(path))), expected);
  store->DisposeHandle(path);
  // A composition has no file: the terminating 0 alone.
  ASSERT_EQ(ae::AEGP_GetFootagePath(Asset(composition), 0, 0, &path), A_Err_NONE);
  EXPECT_EQ(store->GetHandleSize(path), 2u);
  store->DisposeHandle(path);

  // Both outputs are seeded with -1 so that a write of 1 shows.
  A_long files = -1, perFrame = -1;
  EXPECT_EQ(ae::AEGP_GetFootageNumFiles(Asset(image), &files, &perFrame), A_Err_NONE);
  EXPECT_EQ(files, 1);
  EXPECT_EQ(perFrame, 1);
  perFrame = -1;
  // With a null file-count output the call still succeeds, but the per-frame output is left
  // unwritten as well.
  EXPECT_EQ(ae::AEGP_GetFootageNumFiles(Asset(image), nullptr, &perFrame), A_Err_NONE);
  EXPECT_EQ(perFrame, -1);

  A_long signature = 0;
  EXPECT_EQ(ae::AEGP_GetFootageSignature(Asset(image), &signature), A_Err_NONE);
  EXPECT_EQ(signature, 0x536F6C69);
  // A null footage is refused with A_Err_PARAMETER, and the signature output is set to -1.
  EXPECT_EQ(ae::AEGP_GetFootageSignature(nullptr, &signature), A_Err_PARAMETER);
  EXPECT_EQ(signature, -1);
}

// A media asset and a 3D model asset report the file path set on them; a solid reports the empty
// path.
TEST_F(AEGPFootageSuiteTest, MediaAndModelPathsAreTheirFiles) {
  auto media = project::MediaAsset::Create(L"Clip", nullptr);
  media->SetFilePath(L"/clips/\u00e9t\u00e9.mov");
  auto model = project::Model3DAsset::Create(L"Teapot", {}, {});
  model->SetFilename(L"/models/teapot.obj");
  struct Case {
    std::shared_ptr<project::AbstractAsset> asset;
    std::u16string path;
  };
  // The solid's empty path still comes back as a handle: (0 + 1) × 2 = 2 bytes, holding only the
  // terminator.
  const Case cases[] = {{media, u"/clips/\u00e9t\u00e9.mov"}, {model, u"/models/teapot.obj"}, {solid, u""}};
  for (const Case& c : cases) {
    void* path = nullptr;
    ASSERT_EQ(ae::AEGP_GetFootagePath(Asset(c.asset), 0, 0, &path), A_Err_NONE);
    ASSERT_EQ(store->GetHandleSize(path), (c.path.size() + 1) * 2);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(store->LockHandle(path))), c.path);
    store->DisposeHandle(path);
  }
}

TEST_F(AEGPFootageSuiteTest, NewFootageOutsideACallMakesNothing) {
  // Seeded with a non-null address (the call object's own) so that the null written back is
  // visible.
  void* footage = &call;
  EXPECT_EQ(ae::AEGP_NewFootage(0, reinterpret_cast<const A_UTF16Char*>(u"/models/a.obj"), nullptr, nullptr, 0,
                                nullptr, &footage),
            A_Err_NONE);
  // Outside a plug-in call, a request with a valid path succeeds but makes no footage.
  EXPECT_EQ(footage, nullptr);
  // A null path is refused outright.
  EXPECT_EQ(ae::AEGP_NewFootage(0, nullptr, nullptr, nullptr, 0, nullptr, &footage), A_Err_PARAMETER);
}

TEST_F(AEGPFootageSuiteTest, SolidColourIsSetOnSolidsOnly) {
  // AEGP_ColorVal is alpha, red, green, blue in that order, so this is opaque green; the
  // expectations below read it back by channel.
  AEGP_ColorVal green{1.0, 0.0, 1.0, 0.0};
  // A solid layer resolves to its solid asset, so setting the colour through the layer changes the
  // asset's colour.
  EXPECT_EQ(ae::AEGP_SetSolidFootageColor(static_cast<AEGP_ItemH>(Layer(solidLayer)), 0, &green), A_Err_NONE);
  EXPECT_EQ(solid->Color().G(), 1.0f);
  EXPECT_EQ(solid->Color().R(), 0.0f);
  AEGP_ColorVal blue{0.5, 0.0, 0.0, 1.0};
  // Alpha 0.5, blue 1: the asset handle is accepted just as the layer handle was.
  EXPECT_EQ(ae::AEGP_SetSolidFootageColor(static_cast<AEGP_ItemH>(Asset(solid)), 0, &blue), A_Err_NONE);
  EXPECT_EQ(solid->Color().B(), 1.0f);
  EXPECT_EQ(solid->Color().A(), 0.5f);
  // An image asset and a camera layer are not solids, so both are refused with A_Err_PARAMETER.
  EXPECT_EQ(ae::AEGP_SetSolidFootageColor(static_cast<AEGP_ItemH>(Asset(image)), 0, &blue), A_Err_PARAMETER);
  EXPECT_EQ(ae::AEGP_SetSolidFootageColor(static_cast<AEGP_ItemH>(Layer(camera)), 0, &blue), A_Err_PARAMETER);
}

// A plug-in bringing a file in twice during one call: model files (in any
// case) become one 3D model asset through the application, others nothing.
TEST(AEGPNewFootage, ModelFilesBecomeOneAssetThroughTheApplication) {
  // The path requested, the single log line the probe should write, and whether a model asset
  // should appear.
  struct Case {
    const char* path;
    const char* log;
    bool made;
  };
  // The extension is matched without regard to case and only as exactly .obj, so .objx, .png and a
  // name with no extension make nothing. In every line both requests answer err=0 and same=1;
  // null=1 appears only where no footage was made.
  const Case cases[] = {
      {"/models/Teapot.OBJ", "newfootage err=0 null=0 err=0 same=1", true},
      {"/models/cube.obj", "newfootage err=0 null=0 err=0 same=1", true},
      {"/models/cube.png", "newfootage err=0 null=1 err=0 same=1", false},
      {"/models/cube.objx", "newfootage err=0 null=1 err=0 same=1", false},
      {"/models/obj", "newfootage err=0 null=1 err=0 same=1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A fresh fixture per case keeps the asset count and the application's call log free of
    // earlier cases.
    pendrel::test::AERenderFixture f("ae_aegp_probe", 30.0, GL_RGBA8, "PENDREL_AE_AEGP_PROBE_LOG");
    const size_t before = f.TheProject()->Assets().Assets().size();
    // Time 0 in a scale of 30720.
    const A_Time time{0, 30720};
    const std::string request = std::string("newfootage ") + c.path;
    f.File().EffectCallGeneric(&f.Instance(), &time, PF_Cmd_COMPLETELY_GENERAL, const_cast<char*>(request.c_str()));
    EXPECT_EQ(f.Log(), std::vector<std::string>{c.log});
    std::vector<std::string> calls = f.Callbacks().Calls();
    // The load notice is removed so that only calls caused by the request remain.
    calls.erase(std::remove(calls.begin(), calls.end(), "PluginsLoaded()"), calls.end());
    const auto assets = f.TheProject()->Assets().Assets();
    if (!c.made) {
      EXPECT_TRUE(calls.empty());
      EXPECT_EQ(assets.size(), before);
      continue;
    }
    // Exactly one new asset, although the file was requested twice in the call.
    ASSERT_EQ(assets.size(), before + 1);
    const auto model = std::dynamic_pointer_cast<project::Model3DAsset>(assets.back());
    ASSERT_NE(model, nullptr);
    // The path is widened byte by byte, which is enough for the ASCII paths used here.
    EXPECT_EQ(model->Filename(), std::wstring(c.path, c.path + std::strlen(c.path)));
    // The asset reached the project through one AddAssetToProject call to the application, naming
    // the new asset's ID.
    EXPECT_EQ(calls, std::vector<std::string>{"AddAssetToProject(" + model->ID().ToString() + ")"});
  }
}

}  // namespace
