// A range of frames drawn by one renderer, as an export draws them: the
// frames reuse what the frames before them let go, so after the first few
// the pool makes no texture, render buffer or vertex buffer per frame.
#include <GL/glew.h>

#include <QImage>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/lumo/lumolib/masks/MaskDataList.h"
#include "modules/lumo/lumolib/materials/CompositionFrameCache.h"
#include "modules/lumo/lumolib/materials/CompositionLayerMaterial.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/CompositionAlone.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/testing/MediaClipWriter.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/lumolib/support/GLState.h"
#include "tests/support/TempDir.h"

namespace {

namespace lumo = kavo::lumo::lib;
namespace project = kavo::project;

constexpr int kW = 1920;
constexpr int kH = 1080;
constexpr int kFrames = 30;
constexpr int kSettled = 5;

// Every resource the pool makes tells its listener of new memory.
class MadeCounter : public lumo::AbstractUsageListener {
 public:
  void UsageChanged(int64_t bytes) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (bytes > 0) ++made;
  }
  int Take() {
    std::lock_guard<std::mutex> lock(mutex);
    const int n = made;
    made = 0;
    return n;
  }
  std::mutex mutex;
  int made = 0;
};

// A 1080p video over the whole frame, below a 1600 x 1000 picture at half
// size that moves across it while its opacity falls. The renderer is asked
// for a pool limit equal to its caches' budget, as the defaults have it, and
// the caches let go of each frame's entries after it, as an export does:
// every texture they held comes back to the pool at once, and a pool that
// has no room beside the caches' budget would delete it and make it again
// for the next frame.
TEST(FrameRangeReuseTest, AfterTheFirstFramesThePoolMakesNothing) {
  ::pendrel::test::TempDir dir;
  const std::string clip = dir.File("footage.mkv");
  ASSERT_TRUE(project::testing::WriteLosslessClip(clip, kW, kH, kFrames, 25, false, [](int32_t f, int32_t x, int32_t) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x), static_cast<uint8_t>(8 * f), 90, 255};
  }));
  QImage photo(1600, 1000, QImage::Format_RGB32);
  photo.fill(QColor(200, 120, 40));
  ASSERT_TRUE(photo.save(QString::fromStdString(dir.File("photo.png"))));

  project::testing::ProjectBuilder builder;
  auto video = project::MediaAsset::CreateFromFile(kavo::platform::Utf8ToWide(clip));
  auto picture = project::ImageAsset::Create(kavo::platform::Utf8ToWide(dir.File("photo.png")));
  builder.Get()->Assets().Add(video);
  builder.Get()->Assets().Add(picture);
  auto main = builder.Composition(L"Main", kW, kH, 25.0, kFrames);
  auto moving = builder.Add(main, project::AssetLayer::Create(L"photo", picture, 0, kFrames));
  auto footage = builder.Add(main, project::AssetLayer::Create(L"footage", video, 0, kFrames));
  for (const auto& layer : {moving, footage}) project::CreateLayerMaterialProperties(*layer->Properties());
  auto& p = *moving->Properties();
  p.SetStaticValue("scale", project::Scale3D(0.5, 0.5, 1.0));
  const int last = main->Settings().FrameToTime(kFrames - 1);
  p.KeyFrames("position")->Set(0, project::PropertyValue(project::Point3D(-400.0f, -100.0f, 0.0f)));
  p.KeyFrames("position")->Set(last, project::PropertyValue(project::Point3D(400.0f, 100.0f, 0.0f)));
  p.KeyFrames("opacity")->Set(0, project::PropertyValue(100.0f));
  p.KeyFrames("opacity")->Set(last, project::PropertyValue(30.0f));

  kavo::lumo::LumoRendererOptions options;
  options.cacheBudgetBytes = 16 * lumo::kMiB;
  options.poolLimitBytes = options.cacheBudgetBytes;
  options.surfaceWidth = kW;
  options.surfaceHeight = kH;
  auto renderer = kavo::lumo::CreateLumoRenderer(options);
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  renderer->SetProject(builder.Get());
  auto counter = std::make_shared<MadeCounter>();
  renderer->GetResourcePool()->SetUsageListener(counter);

  std::vector<int> madePerFrame;
  for (int frame = 0; frame < kFrames; ++frame) {
    const int32_t time = main->Settings().FrameToTime(frame);
    auto material = std::make_shared<lumo::CompositionLayerMaterial>(
        project::NewObjectID(), main, builder.Get(), frame, time, time, frame, frame, kFrames, 0, renderer.get(),
        nullptr, lumo::CreateMaskDataList(), lumo::MaterialEffectList{}, nullptr, 0, false, lumo::NestingChain{});
    ASSERT_EQ(lumo::RenderCompositionMaterialAlone(material, *renderer, 2), 0) << frame;
    material.reset();
    renderer->FrameCache()->Clear();
    renderer->GetCanvasCache()->Clear();
    madePerFrame.push_back(counter->Take());
  }
  std::string all;
  for (int n : madePerFrame) all += std::to_string(n) + " ";
  SCOPED_TRACE("made per frame: " + all);
  EXPECT_GT(madePerFrame[0], 0);  // the counter sees what is made
  for (int frame = kSettled + 1; frame < kFrames; ++frame) EXPECT_EQ(madePerFrame[frame], 0) << "frame " << frame;
  renderer->GetResourcePool()->SetUsageListener(nullptr);
  pendrel::test::ResetGLState();
}

}  // namespace
