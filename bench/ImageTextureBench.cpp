// LoadImageAssetTexture of a 1920x1080 RGBA PNG with the named cache and the
// pixel cache emptied before each call, against QImage decoding the same
// file, glTexSubImage2D into a texture allocated once and one draw of it
// with canvas program 3. The baseline's texture is made with GL alone, from
// pixels in QImage's own order, so that the driver keeps it in that order and
// its upload is a copy: an upload that the driver reorders shows here. Both run in each iteration, alternating which goes
// first, glFinish after each. Goals: ratio <= 1.20; a named-cache hit
// against the same baseline <= 0.05. The program exits with 1 when one is
// missed.
#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/AlternatedPair.h"
#include "foundation/gl/DrawHelpers.h"
#include "foundation/gl/PixelOrthoMatrix.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/ShaderProgramTable.h"
#include "modules/lumo/lumolib/images/PixelDataCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/NamedResourceCache.h"
#include "modules/lumo/lumolib/shading/ShaderState.h"
#include "bench/HeadlessContext.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/assets/ImageAsset.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

using pendrel::bench::EnsureContext;

// A picture with detail and translucency, so that the PNG is not trivial.
std::string WritePicture() {
  const char* dir = std::getenv("TMPDIR");
  const std::string path = std::string(dir && *dir ? dir : "/tmp") + "/pendrel-image-bench.png";
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x)
      row[x] = qRgba((x * 7 + y) & 255, (x ^ y) & 255, (y * 3) & 255, 128 + ((x + y) & 127));
  }
  if (!image.save(QString::fromStdString(path))) throw std::runtime_error("cannot write the picture");
  return path;
}

struct Scene {
  std::string path = WritePicture();
  std::wstring widePath = QString::fromStdString(path).toStdWString();
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer;
  GLuint upload = 0;
  std::shared_ptr<zytl::gl::ZyTexture> target;
  GLuint frameBuffer = 0;

  Scene() {
    kavo::lumo::LumoRendererOptions options;
    options.surfaceWidth = 64;
    options.surfaceHeight = 64;
    renderer = kavo::lumo::CreateLumoRenderer(options);
    kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
    glGenTextures(1, &upload);
    glBindTexture(GL_TEXTURE_2D, upload);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    target = std::make_shared<zytl::gl::ZyTexture>(GL_RGBA, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr,
                                                   GL_LINEAR);
    glGenFramebuffers(1, &frameBuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->name, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) throw std::runtime_error("incomplete");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void Load(bool emptyCaches) {
    if (emptyCaches) {
      renderer->GetNamedResourceCache()->Clear();
      renderer->GetPixelDataCache()->Clear();
    }
    std::shared_ptr<kavo::project::ImageAsset> asset;
    std::shared_ptr<zytl::gl::ZyTexture> texture;
    if (!renderer->LoadImageAssetTexture(asset, false, texture, kavo::lumo::lib::ImageTextureOptions{}, false,
                                         widePath, true) ||
        texture->width != kWidth)
      throw std::runtime_error("not loaded");
    glFinish();
  }

  void Direct() {
    const QImage image(QString::fromStdString(path));
    if (image.isNull()) throw std::runtime_error("not decoded");
    glBindTexture(GL_TEXTURE_2D, upload);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(image.bytesPerLine() / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_BGRA, GL_UNSIGNED_BYTE, image.constBits());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glViewport(0, 0, kWidth, kHeight);
    const auto matrix = zytl::gl::PixelOrthoMatrix(kWidth, kHeight, kWidth, kHeight, 1.0f);
    renderer->ShaderStateRef()->ProgramTable()->UseProgram(3, matrix, 0.0f, 0.0f);
    const float quad[16] = {0, 0, 0, 1, kWidth, 0, 1, 1, 0, kHeight, 0, 0, kWidth, kHeight, 1, 0};
    zytl::gl::DrawTexturedArrays(quad, 4, GL_TRIANGLE_STRIP);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
  }
};

Scene& TheScene() {
  EnsureContext();
  static Scene scene;
  return scene;
}

void BM_LoadImageAssetTexture_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  pendrel::bench::AlternatedRatio(
      state, [&] { scene.Load(true); }, [&] { scene.Direct(); },
      "LoadImageAssetTexture 1920x1080 PNG / decode + upload + draw", 1.20);
}
BENCHMARK(BM_LoadImageAssetTexture_Ratio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_LoadImageAssetTextureCached_Ratio(benchmark::State& state) {
  Scene& scene = TheScene();
  scene.Load(true);
  pendrel::bench::AlternatedRatio(
      state, [&] { scene.Load(false); }, [&] { scene.Direct(); },
      "Named-cache hit / decode + upload + draw", 0.05);
}
BENCHMARK(BM_LoadImageAssetTextureCached_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv,
                                     "Image file into a texture against decode, upload and draw (ratio of summed times)");
}
