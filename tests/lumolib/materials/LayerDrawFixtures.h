/*
 * Helpers for layer draw tests that run real GL draws through a renderer and then inspect the
 * results. MakeAbortingRenderer builds a renderer with its pool, resource manager, canvas cache
 * and GL members, whose cancel test starts answering true from a chosen query on. Pixel generators
 * become textures and canvases. BlendMaterial renders no content, so only the blend path draws,
 * and LayerList wraps it in one quad triangle list. InstallRecordingSet replaces the renderer's
 * quad blend programs with RecordingBlendSet, which logs each DrawFlat before forwarding it, and
 * RestingBlendState checks the GL state a draw must leave behind.
 */
#pragma once
// Fixtures of the layer draw tests: a renderer with GL members whose cancel
// test fires from a chosen call on, textures and canvases of given pixels,
// flat layer lists, and a blend program set that records what each draw saw.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BlendProgramSet.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/geometry/TriangleList.h"
#include "modules/lumo/lumolib/lighting/LightDataMap.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "modules/lumo/lumolib/materials/MaterialProperties.h"
#include "modules/lumo/lumolib/renderer/CanvasCache.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "tests/lumolib/support/GLState.h"

namespace pendrel::test {

namespace layerdraw {

namespace lumo = kavo::lumo::lib;

// A renderer whose cancel test answers true from call `abortFrom` on (never
// while it is negative).
class AbortingRenderer : public lumo::Renderer {
 public:
  using Renderer::Renderer;
  // The counter goes up on every query, including those answering false. With abortFrom = 2,
  // queries 0 and 1 answer false and every later one answers true, so a test can choose how far a
  // draw gets before it is cancelled.
  bool IsRenderAborted() const override {
    const int call = calls++;
    return abortFrom >= 0 && call >= abortFrom;
  }
  // Mutable because the override it counts in is const.
  mutable int calls = 0;
  int abortFrom = -1;
};

// The surface is square, size by size. The pool and the manager take their limits from the
// options' own values.
inline std::shared_ptr<AbortingRenderer> MakeAbortingRenderer(int32_t size = 64, int32_t bitsPerChannel = 1000) {
  kavo::lumo::LumoRendererOptions options;
  options.bitsPerChannel = bitsPerChannel;
  options.surfaceWidth = size;
  options.surfaceHeight = size;
  auto pool = std::make_shared<lumo::ResourcePool>(options.poolLimitBytes, options.poolFreeCapBytes,
                                                   options.poolMinimumSize);
  auto manager = std::make_shared<lumo::ResourceManager>(options.cacheBudgetBytes, nullptr, pool);
  auto renderer = std::make_shared<AbortingRenderer>(manager, pool, options.settings);
  auto cache = std::make_shared<lumo::CanvasCache>();
  // The cache is registered with the manager before the renderer takes ownership of it.
  cache->RegisterWith(manager);
  renderer->SetCanvasCache(std::move(cache));
  kavo::lumo::CreateLumoRendererGLMembers(*renderer, options);
  return renderer;
}

inline std::shared_ptr<zytl::gl::ZyTexture> TextureOf(const std::vector<RGBA8>& pixels, int width, int height) {
  return MakeTextureRGBA8(pixels, width, height);
}

inline lumo::CanvasPtr CanvasOf(std::shared_ptr<zytl::gl::ZyTexture> texture, int width, int height,
                                int32_t quality = 2) {
  auto canvas = std::make_shared<lumo::Canvas>(std::move(texture));
  canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  return canvas;
}

template <class F>
std::vector<RGBA8> PixelsOf(int width, int height, F texel) {
  std::vector<RGBA8> out;
  out.reserve(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) out.push_back(texel(x, y));
  return out;
}

// Clamps to [0, 1], scales to 255 and rounds half away from zero: 0.5 gives 127.5, which becomes
// 128.
inline uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Each of the four channels must be within the tolerance: with the default of 2, 10 against 12
// passes and 10 against 13 fails.
inline bool NearPixel(const RGBA8& a, const RGBA8& b, int tolerance = 2) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

// A white colour whose alpha is the given opacity.
inline std::shared_ptr<lumo::TextureEnvMode> OpacityMode(float opacity) {
  auto mode = std::make_shared<lumo::TextureEnvMode>();
  lumo::TextureEnvMode::Construct(*mode, 3, kavo::project::KavoColor(1.0f, 1.0f, 1.0f, opacity, false), 0.0f);
  return mode;
}

// A material of any kind and blend mode whose content render does nothing.
class BlendMaterial : public lumo::AbstractMaterial {
 public:
  // Every constructor argument other than kind, size, blend mode and masks is fixed, and masks are
  // optional.
  BlendMaterial(int32_t kind, int32_t width, int32_t height, int32_t blendMode,
                std::shared_ptr<lumo::MaskDataList> masks = nullptr)
      : AbstractMaterial(kind, width, height, 1.0f, 0.0f, 0.0f, 0, 0, 0, 0, 1, blendMode, std::move(masks), {},
                         nullptr, 0, false, {}) {}
  // Draws nothing and returns 0, so only the blend step puts pixels on the canvas.
  int32_t RenderContent(const std::shared_ptr<lumo::Canvas>&, const std::shared_ptr<lumo::TriangleList>&,
                        const std::shared_ptr<lumo::Camera>&, lumo::Renderer&, int32_t, float,
                        const lumo::LightDataMap&, lumo::RenderLookupTables&) override {
    return 0;
  }
  // Likewise renders no depth and returns 0.
  int32_t RenderDepth(const std::shared_ptr<lumo::RenderLookupTables>&, const std::shared_ptr<lumo::TriangleList>&,
                      const std::shared_ptr<lumo::TriangleList>&, const std::shared_ptr<lumo::Camera>&,
                      lumo::Renderer&, int32_t, float, std::shared_ptr<zytl::gl::ZyTexture>&,
                      RenderBufferPtr&) override {
    return 0;
  }
};

// The group records and lookup tables of the lit passes: the flat draws
// never read them.
inline lumo::LayerGroupRecords& NoGroupRecords() {
  // One static shared by every caller.
  static lumo::LayerGroupRecords records;
  return records;
}
inline lumo::RenderLookupTables& NoLookupTables() {
  alignas(std::max_align_t) static unsigned char unread[64] = {};
  return *reinterpret_cast<lumo::RenderLookupTables*>(unread);
}

// A flat quad list of `material`'s quad placed by `placement`; with sample
// placements it carries per-vertex motion-blur data.
inline std::shared_ptr<lumo::TriangleList> LayerList(const std::shared_ptr<lumo::AbstractMaterial>& material,
                                                     const std::shared_ptr<lumo::TextureEnvMode>& mode,
                                                     int32_t type = lumo::TriangleListType_Flat,
                                                     const lumo::Matrix4& placement = lumo::Matrix4(),
                                                     const std::vector<lumo::Matrix4>& samples = {}) {
  lumo::TriangleListOptionBytes options;
  // Per-vertex motion-blur data is flagged only when sample placements are given.
  options.motionBlur = samples.empty() ? 0 : 1;
  return lumo::CreateQuadTriangleList(nullptr, 1, lumo::Matrix4(), placement, samples, 0.0f, mode, material,
                                      zytl::ZyID(), L"", L"", lumo::MaterialProperties::Create(), type, options,
                                      zytl::ZyID(), 0, 0, 0, nullptr);
}

// What one DrawFlat call saw.
struct FlatDraw {
  // -1 until a draw fills it in.
  int32_t blendMode = -1;
  int32_t vertexCount = 0;
  // The texture bound to unit 1 at the moment of the draw, read before forwarding so it shows the
  // state the inner set received.
  unsigned unit1Texture = 0;
  lumo::BlendDrawSize destinationPixels;
  lumo::BlendDrawSize destinationTexture;
};

// Hands every call to the renderer's own set and records the draws.
class RecordingBlendSet : public lumo::BlendProgramSet {
 public:
  explicit RecordingBlendSet(std::shared_ptr<lumo::BlendProgramSet> inner) : inner_(std::move(inner)) {}
  bool IsInPlace(int32_t group, int32_t blendMode) const override { return inner_->IsInPlace(group, blendMode); }
  void DrawFlat(lumo::Renderer& renderer, const zytl::matl::ZyMatrix<4, 4, float>& projection,
                const zytl::matl::ZyMatrix<4, 4, float>& modelView, const float* vertices, int32_t vertexCount,
                uint32_t primitiveMode, lumo::BlendDrawSize sourcePixels, lumo::BlendDrawSize sourceTexture,
                lumo::BlendDrawSize destinationPixels, lumo::BlendDrawSize destinationTexture, int32_t blendMode,
                bool multisample) const override {
    // Records first, then forwards every argument unchanged, so drawing still happens as with the
    // renderer's own set.
    draws.push_back({blendMode, vertexCount, BoundTexture(GL_TEXTURE1, GL_TEXTURE_2D), destinationPixels,
                     destinationTexture});
    inner_->DrawFlat(renderer, projection, modelView, vertices, vertexCount, primitiveMode, sourcePixels,
                     sourceTexture, destinationPixels, destinationTexture, blendMode, multisample);
  }
  // Mutable because DrawFlat is const.
  mutable std::vector<FlatDraw> draws;

 private:
  std::shared_ptr<lumo::BlendProgramSet> inner_;
};

inline std::shared_ptr<RecordingBlendSet> InstallRecordingSet(lumo::Renderer& renderer) {
  // Wraps whatever set the renderer holds at the time and keeps it alive as inner_. The returned
  // pointer lets the test read the recorded draws.
  auto set = std::make_shared<RecordingBlendSet>(renderer.QuadBlendPrograms());
  renderer.SetQuadBlendPrograms(set);
  return set;
}

// The GL state every layer draw ends with.
inline bool RestingBlendState() {
  // The state is at rest when blending is off, all four blend factors are GL_ONE and texture unit
  // 0 is active.
  GLint f[4] = {};
  glGetIntegerv(GL_BLEND_SRC_RGB, &f[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &f[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &f[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &f[3]);
  return !glIsEnabled(GL_BLEND) && std::all_of(f, f + 4, [](GLint v) { return v == GL_ONE; }) &&
         ActiveTextureUnit() == static_cast<unsigned>(GL_TEXTURE0);
}

}  // namespace layerdraw

}  // namespace pendrel::test
