/*
 * TestMaterial passes its kind, size, pixel aspect, offsets, effects, masks and nesting to
 * AbstractMaterial and fixes every other base argument. Both of its render entry points return 0
 * without touching their outputs, so a test sees only what the base class does with those inputs.
 * GrowthPlugin copies the arguments of each GetRenderGrowth call into `calls`, writes its four
 * growth fields through the out-pointers and returns `result`. A test sets growth, result or
 * throwOnCall, lets the code under test call through an effect from MakeEffect, then reads
 * `calls`.
 */
#pragma once
// Fixtures of the material tests: a material of any kind that draws nothing,
// a 2D effect whose growth and result each test sets, and effect instances
// of it.
#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"
#include "modules/lumo/lumolib/materials/AbstractMaterial.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPlugin2D.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/SimplePlugin.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"

namespace pendrel::test {

// Every instance gets the same fixed base arguments beyond those its constructor takes, and the
// using-declaration makes the base's GetMediaSize callable from tests.
class TestMaterial : public kavo::lumo::lib::AbstractMaterial {
 public:
  // Masks and nesting are moved into the base and effects are passed on; with the defaults the
  // material has pixel aspect 1, no offset, no effects and no masks.
  TestMaterial(int32_t kind, int32_t width, int32_t height, float pixelAspect = 1.0f, float offsetX = 0.0f,
               float offsetY = 0.0f, const kavo::lumo::lib::MaterialEffectList& effects = {},
               std::shared_ptr<kavo::lumo::lib::MaskDataList> masks = nullptr,
               kavo::lumo::lib::NestingChain nesting = {})
      : AbstractMaterial(kind, width, height, pixelAspect, offsetX, offsetY, 1000, 400, 25, 10, 50, 3,
                         std::move(masks), effects, nullptr, 0, false, std::move(nesting)) {}

  // Draws nothing and reports 0 whatever it is given, so the destination canvas keeps what it
  // held.
  int32_t RenderContent(const std::shared_ptr<kavo::lumo::lib::Canvas>&,
                        const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                        const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer&, int32_t, float,
                        const kavo::lumo::lib::LightDataMap&, kavo::lumo::lib::RenderLookupTables&) override {
    return 0;
  }
  // Returns 0 and leaves the texture and render-buffer out-parameters as the caller passed them.
  int32_t RenderDepth(const std::shared_ptr<kavo::lumo::lib::RenderLookupTables>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::TriangleList>&,
                      const std::shared_ptr<kavo::lumo::lib::Camera>&, kavo::lumo::lib::Renderer&, int32_t, float,
                      std::shared_ptr<zytl::gl::ZyTexture>&, RenderBufferPtr&) override {
    return 0;
  }

  using AbstractMaterial::GetMediaSize;
};

// What one GetRenderGrowth call was handed.
struct GrowthCall {
  // Kept as passed and not owned, so it points at a live instance only while the test still holds
  // the effect.
  kavo::project::EffectInstance* instance = nullptr;
  size_t nestingSize = 0;
  kavo::lumo::lib::Renderer* renderer = nullptr;
  tagKavoTexture source{};
  int width = 0;
  int height = 0;
  float renderScale = 0.0f;
  float pixelAspect = 0.0f;
  bool generated = false;
  // Filled from exactly 16 floats read through the transform pointer, so each caller must pass a
  // full 4 x 4 matrix.
  float transform[16] = {};
  int times[5] = {};  // composition time, layer time, composition frame, layer frame, length
};

// A 2D effect: every call adds the set growth and answers the set result.
class GrowthPlugin : public kavo::project::SimplePlugin<kavo::project::AbstractPlugin2D> {
 public:
  // Each plugin gets a new object ID and one PropertyManager, which Properties and
  // GlobalProperties both return.
  GrowthPlugin() : id_(kavo::project::NewObjectID()), properties_(std::make_shared<kavo::project::PropertyManager>()) {}

  // The four grow fields go out through left, right, top and bottom on every recorded call;
  // SetGrowth sets all four together.
  int growLeft = 0;
  int growRight = 0;
  int growTop = 0;
  int growBottom = 0;
  int result = 0;
  // When true, GetRenderGrowth throws before it records or writes anything, so `calls` and the
  // caller's out-values stay as they were; Render ignores this flag.
  bool throwOnCall = false;
  // One entry per GetRenderGrowth call that did not throw, in call order; the plugin never clears
  // it.
  std::vector<GrowthCall> calls;

  void SetGrowth(int left, int right, int top, int bottom) {
    growLeft = left;
    growRight = right;
    growTop = top;
    growBottom = bottom;
  }

  const zytl::ZyID& ID() const override { return id_; }
  const std::string& ReverseDomainName() const override { return rdn_; }
  PluginType Type() const override { return Type2D; }
  const std::wstring& Path() const override { return path_; }
  std::wstring Name() const override { return L"Growth"; }
  std::wstring Keywords() const override { return L""; }
  std::wstring Author() const override { return L""; }
  std::wstring Copyright() const override { return L""; }
  std::wstring CategoryPath() const override { return L"Test"; }
  const VersionInfo& Version() const override { return version_; }
  // The location is ignored, so every location shares the global manager.
  const std::shared_ptr<kavo::project::PropertyManager>& Properties(PluginLocation) const override {
    return properties_;
  }
  const std::shared_ptr<kavo::project::PropertyManager>& GlobalProperties() const override { return properties_; }
  // ui_ is never assigned, so every location gets an empty pointer.
  const std::shared_ptr<kavo::project::AbstractPluginUITreeNode>& UI(PluginLocation) const override { return ui_; }

  // After SetGrowth(2, 3, 0, 5), every call writes 2, 3, 0 and 5 and returns `result`, whatever
  // the arguments were.
  int GetRenderGrowth(kavo::project::EffectInstance* instance, LayerChain& layers,
                      kavo::lumo::lib::Renderer* renderer, tagKavoTexture& source, int width, int height,
                      float renderScale, float pixelAspect, bool generated, float* transform, int compositionTime,
                      int time, int compositionFrame, int frame, int length, int* left, int* right, int* top,
                      int* bottom) override {
    if (throwOnCall) throw std::runtime_error("effect failed");
    GrowthCall call;
    call.instance = instance;
    call.nestingSize = layers.size();
    call.renderer = renderer;
    call.source = source;
    call.width = width;
    call.height = height;
    call.renderScale = renderScale;
    call.pixelAspect = pixelAspect;
    call.generated = generated;
    for (int k = 0; k < 16; ++k) call.transform[k] = transform[k];
    const int times[5] = {compositionTime, time, compositionFrame, frame, length};
    for (int k = 0; k < 5; ++k) call.times[k] = times[k];
    // The call is recorded before the out-parameters are written, so the record holds exactly what
    // the caller passed in.
    calls.push_back(call);
    *left = growLeft;
    *right = growRight;
    *top = growTop;
    *bottom = growBottom;
    return result;
  }
  // Records nothing and returns only `result`.
  int Render(kavo::project::EffectInstance*, LayerChain&, kavo::lumo::lib::Renderer*, unsigned int, tagKavoTexture&,
             tagKavoTexture&, int, int, float, int, float, bool, float*, float*, float*, float*, float*, int, int, int,
             int, int, int, int, int, int) override {
    return result;
  }

 private:
  zytl::ZyID id_;
  std::string rdn_ = "com.example.growth";
  std::wstring path_ = L"/plugins/growth.kvpl";
  VersionInfo version_{1, 0, 0, 0};
  std::shared_ptr<kavo::project::PropertyManager> properties_;
  std::shared_ptr<kavo::project::AbstractPluginUITreeNode> ui_;
};

// The instance gets a new object ID, a null pointer, two default ZyIDs and its own new
// PropertyManager along with the moved-in plugin.
inline std::shared_ptr<kavo::project::EffectInstance> MakeEffect(std::shared_ptr<kavo::project::AbstractPlugin> plugin,
                                                                bool enabled = true) {
  auto effect = std::make_shared<kavo::project::EffectInstance>(
      kavo::project::AbstractPluginInstance::KindEffect, kavo::project::NewObjectID(), std::move(plugin), nullptr,
      zytl::ZyID(), zytl::ZyID(), std::make_shared<kavo::project::PropertyManager>());
  // The enabled state is set after construction; pass false to get a disabled effect.
  effect->SetEnabled(enabled);
  return effect;
}

}  // namespace pendrel::test
