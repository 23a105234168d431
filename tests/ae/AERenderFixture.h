/*
 * Builds everything in member declaration order: a temporary folder, the log path exported through
 * an environment variable, a private copy of the plug-in, a plug-in manager, the file reader over
 * that copy, and the 2D effect adapter over the reader. The constructor body then waits for the
 * manager's plug-in load, builds a project holding an image asset and a composition whose one
 * layer uses that image, hands the project to the manager, and creates an effect instance on that
 * layer. Helpers reach into the copy the adapter already loaded, and never load it themselves.
 * Teardown shuts the instance down before the adapter and the reader are released.
 */
#pragma once
// A copy of one of the render test plug-ins (its globals are the test's),
// logging to a file of its own; an engine manager whose project has one
// composition (100 x 50 at a chosen rate) with a layer carrying the effect;
// the adapter over the file, an instance, a renderer and 100 x 50 source and
// output textures on the test program's GL context.
#include <GL/glew.h>
#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ae/plugin/AEPluginFile.h"
#include "engine/adapters/PluginAE2DEffect.h"
#include "engine/manager/PluginManager.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/application/SimpleCallbacks.h"
#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/AudioVideoSettings.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/ae/AETestSupport.h"
#include "tests/platform/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace pendrel::test {

class AERenderFixture {
 public:
  // Size of the image asset, the composition, both textures and every pixel loop below.
  static constexpr int kWidth = 100;
  static constexpr int kHeight = 50;
  using Hook = std::function<void(PF_Cmd)>;

  // `logVariable` names the environment variable the plug-in logs to.
  explicit AERenderFixture(const char* plugin, double frameRate = 25.0, uint32_t format = GL_RGBA8,
                           const char* logVariable = "PENDREL_AE_RENDER_LOG",
                           std::shared_ptr<kavo::project::PropertyManager> properties = nullptr)
      : log_(dir_.File("log")),
        logEnv_(logVariable, log_.c_str()),
        path_(CopyAETestPlugin(plugin, dir_.File(std::string(plugin) + ".aex"))),
        manager_(kavo::pendrel::PluginManager::Create(nullptr, WidePath(dir_.File("none")), L"", L"Host", 2000,
                                                      &callbacks_, 0, kavo::pendrel::PluginManager::LogNothing,
                                                      false, false, nullptr)),
        file_(std::make_shared<kavo::pendrel::AEPluginFile>(WidePath(path_), manager_.get())),
        effect_(kavo::pendrel::PluginAE2DEffect::Create(file_)) {
    // The manager finishes loading before the project is built and handed to it below.
    manager_->WaitOnPluginLoad();
    project_ = std::make_shared<kavo::project::Project>(L"Render");
    auto image = kavo::project::ImageAsset::Create(L"Input", kWidth, kHeight, L"");
    project_->Assets().Add(image);
    composition_ = kavo::project::CompositionAsset::Create(
        L"Main", kavo::project::AudioVideoSettings(kWidth, kHeight, frameRate, 250));
    project_->Assets().Add(composition_);
    layer_ = kavo::project::AssetLayer::Create(L"Input", image, 0, 250);
    composition_->AddLayer(layer_);
    manager_->SetCurrentUIProject(project_);
    manager_->SetCurrentRenderProject(project_, false);
    // `properties` is passed through unchanged. It defaults to null.
    instance_ = std::make_shared<kavo::project::EffectInstance>(kavo::project::AbstractPluginInstance::KindEffect,
                                                                zytl::ZyID(), effect_, manager_.get(), layer_->ID(),
                                                                composition_->ID(), properties);
    instance_->SetRenderInstance(true);
    // The source is filled with the SourcePixel pattern and the output starts as zeros. Each call
    // also fills in the matching texture record.
    source_ = Texture(format, true);
    output_ = Texture(format, false);
  }
  // Members would otherwise be destroyed in reverse declaration order. The explicit resets shut
  // down the instance and release the adapter before the reader.
  ~AERenderFixture() {
    // Set down while the plug-in is loaded, before the hook goes.
    effect_->ShutdownInstance(instance_.get());
    instance_.reset();
    effect_.reset();
    file_.reset();
  }
  AERenderFixture(const AERenderFixture&) = delete;
  AERenderFixture& operator=(const AERenderFixture&) = delete;

  kavo::pendrel::AEPluginFile& File() { return *file_; }
  kavo::pendrel::PluginAE2DEffect& Effect() { return *effect_; }
  const std::shared_ptr<kavo::pendrel::PluginAE2DEffect>& EffectPointer() const { return effect_; }
  kavo::project::EffectInstance& Instance() { return *instance_; }
  kavo::lumo::lib::Renderer& TheRenderer() { return *renderer_; }
  std::vector<std::string> Log() const { return ReadLines(log_); }
  // Deletes the log file. A later Log() reads nothing until the plug-in writes again, which
  // AEPropertyChanges checks.
  void ClearLog() { std::remove(log_.c_str()); }
  tagKavoTexture& Source() { return sourceRecord_; }
  tagKavoTexture& Output() { return outputRecord_; }

  // The test plug-in's hook: called during its smart render (ae_throws).
  void SetHook(Hook hook) {
    hook_ = std::move(hook);
    // RTLD_NOLOAD only finds the copy that is already loaded and never loads it. When the copy is
    // not loaded, hook_ is stored but the plug-in is not told. The dlclose below drops the extra
    // reference this call took.
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return;
    auto set = reinterpret_cast<void (*)(void (*)(void*, PF_Cmd), void*)>(dlsym(handle, "AERenderSetHook"));
    if (set != nullptr) set(hook_ ? &CallHook : nullptr, &hook_);
    dlclose(handle);
  }

  // An exported function of the loaded plug-in copy, or null.
  void* PluginSymbol(const char* name) const {
    void* handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void* symbol = dlsym(handle, name);
    dlclose(handle);
    return symbol;
  }
  kavo::project::SimpleCallbacks& Callbacks() { return callbacks_; }
  kavo::pendrel::PluginManager& Manager() { return *manager_; }
  const std::shared_ptr<kavo::project::Project>& TheProject() const { return project_; }
  const std::shared_ptr<kavo::project::CompositionAsset>& Composition() const { return composition_; }
  const std::shared_ptr<kavo::project::AbstractLayer>& Layer() const { return layer_; }

  // One frame through the adapter: time and frame of the layer, the
  // composition's moving with them.
  int Render(int time, int frame, int length, float scale = 1.0f, int mode = 0, bool withRenderer = true) {
    kavo::project::AbstractPlugin2D::LayerChain layers;
    // The layer chain is empty and the time and frame are passed twice each. When withRenderer is
    // false, the renderer argument is null. The adapter's return code is passed back to the
    // caller.
    return effect_->Render(instance_.get(), layers, withRenderer ? renderer_.get() : nullptr, 0, sourceRecord_,
                           outputRecord_, kWidth, kHeight, scale, mode, 1.0f, true, nullptr, nullptr, nullptr,
                           nullptr, nullptr, time, time, frame, frame, length, 0, 0, 0, 0);
  }

  // The straight colour of source pixel (x, y), 8-bit values.
  static void SourcePixel(int x, int y, float* rgba) {
    rgba[0] = static_cast<float>((x * 5) % 256) / 255.0f;
    rgba[1] = static_cast<float>((y * 5) % 256) / 255.0f;
    rgba[2] = static_cast<float>((x + y) % 7 * 30) / 255.0f;
    rgba[3] = 1.0f;
  }

  // The output texture as floats, bottom row first.
  std::vector<float> ReadOutput() const {
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glBindTexture(GL_TEXTURE_2D, output_->Name());
    // Packs rows tightly so the vector's layout is exactly row * kWidth * 4 + channel. GL_FLOAT
    // converts stored 8-bit values to 0..1.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }
  // Largest difference of the output from the source, over all channels.
  float OutputDifference() const {
    const std::vector<float> out = ReadOutput();
    float worst = 0.0f;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        float expected[4];
        SourcePixel(x, y, expected);
        for (int c = 0; c < 4; ++c) {
          const float d = std::abs(out[static_cast<size_t>((y * kWidth + x) * 4 + c)] - expected[c]);
          if (d > worst) worst = d;
        }
      }
    return worst;
  }

 private:
  // Turns the context pointer back into the Hook stored by SetHook and calls it.
  static void CallHook(void* context, PF_Cmd cmd) { (*static_cast<Hook*>(context))(cmd); }

  // Builds a 100 x 50 RGBA float buffer, zeroed or filled with the pattern, and uploads it with
  // nearest filtering so that sampling never blends neighbouring pixels. It then rewrites the
  // source record when `filled` is true and the output record otherwise, so a second call with the
  // same flag replaces the earlier record.
  std::shared_ptr<zytl::gl::ZyTexture> Texture(uint32_t format, bool filled) {
    std::vector<float> pixels(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
    if (filled)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) SourcePixel(x, y, &pixels[static_cast<size_t>((y * kWidth + x) * 4)]);
    auto texture = zytl::gl::ZyTexture::MakeShared(
        new zytl::gl::ZyTexture(format, kWidth, kHeight, GL_RGBA, GL_FLOAT, 0, pixels.data(), GL_NEAREST));
    tagKavoTexture& record = filled ? sourceRecord_ : outputRecord_;
    // Starts the record from zero so that every field not set below is zero.
    record = tagKavoTexture{};
    record.name = texture->Name();
    record.target = GL_TEXTURE_2D;
    record.internalFormat = static_cast<int32_t>(format);
    record.allocatedWidth = record.contentWidth = kWidth;
    record.allocatedHeight = record.contentHeight = kHeight;
    // Extents and render scales of 1 describe the whole texture at full size.
    record.extentU = record.extentV = 1.0f;
    record.renderScaleX = record.renderScaleY = 1.0f;
    return texture;
  }

  // Initializers run in this order: dir_ before log_ and path_, which name files in it; log_
  // before logEnv_; callbacks_ before manager_, which takes its address; manager_ before file_;
  // and file_ before effect_. Reordering these declarations breaks construction.
  TempDir dir_;
  std::string log_;
  ScopedEnv logEnv_;
  std::string path_;
  Hook hook_;
  kavo::project::SimpleCallbacks callbacks_;
  std::shared_ptr<kavo::pendrel::PluginManager> manager_;
  std::shared_ptr<kavo::pendrel::AEPluginFile> file_;
  std::shared_ptr<kavo::pendrel::PluginAE2DEffect> effect_;
  std::shared_ptr<kavo::project::Project> project_;
  std::shared_ptr<kavo::project::CompositionAsset> composition_;
  std::shared_ptr<kavo::project::AbstractLayer> layer_;
  std::shared_ptr<kavo::project::EffectInstance> instance_;
  std::shared_ptr<kavo::lumo::lib::Renderer> renderer_ = kavo::lumo::CreateLumoRenderer();
  std::shared_ptr<zytl::gl::ZyTexture> source_;
  std::shared_ptr<zytl::gl::ZyTexture> output_;
  tagKavoTexture sourceRecord_{};
  tagKavoTexture outputRecord_{};
};

}  // namespace pendrel::test
