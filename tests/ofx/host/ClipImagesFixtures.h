/*
 * Builds a complete host setting for clip-image tests and exposes its parts as public members for
 * the tests to drive. ClipImagesWorld loads a scripted plug-in through ClipImagesEntry and builds
 * a project with two layers. It wires the test render manager and a renderer into both the fake
 * manager and ClipImagesServices, then creates the plug-in instance. Tests open an action with
 * Render or Interface and keep the returned helper alive while they call the suites, or build a
 * ClipImageRequest and acquire images directly. The readers then check properties, pixels and the
 * render manager's recorded requests. g_clipImagesTables is shared state, set by a world's
 * constructor and cleared by its destructor.
 */
#pragma once
// The clip-image tests' world: a scripted plug-in on a copied test bundle,
// a render manager painting one colour per layer and frame, and readers of
// the images and textures the plug-in meets.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/xml/PropertyKey.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/GuardedPixelBuffer.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/host/OutputPreferences.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofxOpenGLRender.h"
#include "platform/gl/EglContext.h"
#include "platform/text/Utf.h"
#include "siblings/lumofactory/LumoFactory.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "tests/ofx/support/BundleTree.h"
#include "tests/ofx/support/FakePluginManager.h"
#include "tests/support/Pixels.h"

namespace kavo::pendrel::OFX {
namespace {

using ::pendrel::test::TempDir;

// The colour the test render manager paints for a layer at a frame.
inline std::array<uint8_t, 4> ClipImagesPaint(const zytl::ZyID& object, int frame) {
  // Only the frame and the low byte of Data1 vary, so frame 12 of an object whose Data1 ends in
  // 0x34 paints {12, 0x34, 0x40, 0xff}.
  return {static_cast<uint8_t>(frame & 0xff), static_cast<uint8_t>(object.Data1 & 0xff), 0x40, 0xff};
}

// Records every layer or sequence-object draw in `requests` and clears the target texture to that
// object's paint colour, or throws when `throwing` is set.
class ClipImagesRenderManager : public project::AbstractRenderManager {
 public:
  struct Request {
    zytl::ZyID object;
    int frame;
    int resolution;
    zytl::ZyID stopEffect;
    std::array<float, 4> rectangle;
    // False when the caller passed no rectangle; `rectangle` is then all zeros.
    bool hadRectangle;
    bool includeInvisible;
  };

  // Always false, so callers never treat the test thread as the render thread.
  bool IsRenderThread() const override { return false; }
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>& layer, int frame,
                            const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                            const zytl::ZyID& stopEffect, bool, const float* rectangle,
                            bool includeInvisible) override {
    // Note runs first, so a throwing manager leaves the texture untouched and adds no request.
    Note(layer->ID(), frame, resolution, stopEffect, rectangle, includeInvisible);
    Paint(*texture, ClipImagesPaint(layer->ID(), frame));
  }
  // Asset draws are neither recorded nor painted.
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>& object, int frame,
                                     const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                                     const zytl::ZyID& stopEffect, bool, const float* rectangle,
                                     bool includeInvisible) override {
    Note(object->ID(), frame, resolution, stopEffect, rectangle, includeInvisible);
    Paint(*texture, ClipImagesPaint(object->ID(), frame));
  }

  // Appended in call order, so tests index it by the order of their clipGetImage calls.
  std::vector<Request> requests;
  // Checked on each draw; tests flip it to simulate a failing render manager and then a recovering
  // one.
  bool throwing = false;

 private:
  void Note(const zytl::ZyID& id, int frame, int resolution, const zytl::ZyID& stop, const float* rectangle,
            bool includeInvisible) {
    // Throwing before the push_back keeps `requests` unchanged on failure, which the failure test
    // relies on.
    if (throwing) throw std::runtime_error("render manager failed");
    Request r{id, frame, resolution, stop, {0, 0, 0, 0}, rectangle != nullptr, includeInvisible};
    // Exactly four floats are copied from a non-null rectangle.
    if (rectangle != nullptr) std::copy(rectangle, rectangle + 4, r.rectangle.begin());
    requests.push_back(r);
  }
  static void Paint(const zytl::gl::ZyTexture& texture, const std::array<uint8_t, 4>& colour) {
    // The caller's framebuffer binding is saved and restored, so painting never disturbs a
    // framebuffer bound by the host.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // Attaches level 0 of the target texture, so clearing fills the whole of that level.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
    // Each byte is scaled to 0..1; 0x40 becomes about 0.251, which reads back as 64 from an 8-bit
    // texture.
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
  }
};

// Host services for the tests: logging off, an entry-point flag that never changes, and a renderer
// and render manager that the world assigns.
class ClipImagesServices : public PluginManagerServices {
 public:
  int HostEdition() const override { return 2000; }
  bool IsPluginLoggingEnabled() const override { return false; }
  OFXGlobalHost& GetOFXHost() override { return host; }
  bool IsInOFXPluginEntryPoint() const override { return false; }
  void SetInOFXPluginEntryPoint(bool) override {}
  std::shared_ptr<project::AbstractRenderManager> RenderManager() override { return renderManager; }
  // As the engine's manager: only while one of its contexts is current,
  // when a backup context is set.
  lumo::lib::Renderer* GetLumoRenderer(bool force) const override {
    // Forced calls, and calls when no backup context is set, always get the renderer.
    if (force || !backup) return renderer;
    // With a backup set, the renderer is returned only while the backup's own context is current;
    // otherwise the result is null, so the host has to switch contexts to find it.
    return platform::CurrentGLContext().context == backup->Context() ? renderer : nullptr;
  }
  std::shared_ptr<OpenGLContext> GetLumoBackupContext(bool) override { return backup; }
  project::ChangeReason PropertyChangeReason() override { return 0; }

  // Its suite tables are what the scripted entry point calls back through.
  OFXGlobalHost host{"Test Host", false, nullptr};
  std::shared_ptr<project::AbstractRenderManager> renderManager;
  lumo::lib::Renderer* renderer = nullptr;
  std::shared_ptr<OpenGLContext> backup;
};

// Read by ClipImagesEntry, which has no other way to reach the host suites; it is null whenever no
// world exists.
const HostSuiteTables* g_clipImagesTables = nullptr;

// Describes itself for the filter and transition contexts with OpenGL
// support; a filter has "Source", an optional "Matte" (a picked layer) and
// "Output".
OfxStatus ClipImagesEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle) {
  // Without tables the entry point replies default to every action.
  if (g_clipImagesTables == nullptr) return kOfxStatReplyDefault;
  const HostSuiteTables& t = *g_clipImagesTables;
  const std::string name = action;
  // The handle arrives as const void*, so const is cast away to get the effect handle.
  const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (name == kOfxActionDescribe) {
    OfxPropertySetHandle props = nullptr;
    if (t.imageEffectSuite.getPropertySet(effect, &props) != kOfxStatOK) return kOfxStatFailed;
    // Index 0 and index 1 build a two-element list of supported contexts; later indices append in
    // the same way for the depths.
    t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextTransition);
    t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthShort);
    t.propertySuite.propSetString(props, kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthFloat);
    t.propertySuite.propSetString(props, kOfxImageEffectPropOpenGLRenderSupported, 0, "true");
    return kOfxStatOK;
  }
  if (name == kOfxImageEffectActionDescribeInContext) {
    char* context = nullptr;
    t.propertySuite.propGetString(inArgs, kOfxImageEffectPropContext, 0, &context);
    t.imageEffectSuite.clipDefine(effect, kOfxImageEffectOutputClipName, nullptr);
    // A null context string is treated as empty, which falls through to the filter clips.
    if (std::string(context != nullptr ? context : "") == kOfxImageEffectContextTransition) {
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectTransitionSourceFromClipName, nullptr);
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectTransitionSourceToClipName, nullptr);
    } else {
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectSimpleSourceClipName, nullptr);
      OfxPropertySetHandle matte = nullptr;
      t.imageEffectSuite.clipDefine(effect, "Matte", &matte);
      // Only "Matte" is optional; the filter's source and output are required.
      t.propertySuite.propSetInt(matte, kOfxImageClipPropOptional, 0, 1);
    }
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

// The scripted plug-in keeps no host pointer, because it reaches the suites through
// g_clipImagesTables.
void ClipImagesSetHost(OfxHost*) {}

// The orthographic projection of the unit square, as the suites use it.
constexpr float kClipImagesUnitSquare[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Byte value of texel (x, y), component c of the test pattern.
uint8_t ClipImagesPattern(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) & 0xff); }

// A texture of `internalFormat`, allocated `allocated` wide, holding the
// pattern; its record says `width` x `height` of content.
struct ClipImagesTexture {
  ClipImagesTexture(GLenum internalFormat, int width, int height, int allocatedWidth = 0) {
    // An allocated width of zero or less falls back to the content width, so there is no padding.
    const int allocated = allocatedWidth > 0 ? allocatedWidth : width;
    std::vector<uint8_t> pixels(static_cast<size_t>(allocated) * height * 4);
    // The whole allocated width gets the pattern, padding included; for example, texel (5, 40)
    // channel 1 holds (35 + 520 + 61) & 0xff = 104.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < allocated; ++x)
        for (int c = 0; c < 4; ++c) pixels[(static_cast<size_t>(y) * allocated + x) * 4 + c] = ClipImagesPattern(x, y, c);
    // The 2D binding and unpack alignment are restored afterwards, so making a texture does not
    // change the caller's GL state.
    GLint previous = 0, unpack = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Upload data is always RGBA bytes; GL converts them to the requested internal format, such as
    // GL_RGBA32F.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), allocated, height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    // The record keeps both the allocated and the content sizes; the first float is the content's
    // share of the allocated width, so 64 of 128 gives 0.5.
    record = {name, GL_TEXTURE_2D, static_cast<int32_t>(internalFormat), allocated, height, width, height, 0, 0,
              static_cast<float>(width) / allocated, 1.0f, 1.0f, 1.0f};
  }
  // Copies are deleted so that only one object ever deletes this texture name.
  ~ClipImagesTexture() { glDeleteTextures(1, &name); }
  ClipImagesTexture(const ClipImagesTexture&) = delete;
  ClipImagesTexture& operator=(const ClipImagesTexture&) = delete;

  GLuint name = 0;
  tagKavoTexture record{};
};

// Level 0 of a texture as floats of `format` (GL_RGBA, GL_RED, ...).
inline std::vector<float> ClipImagesReadFloats(GLuint texture, GLenum format, int components, int width, int height) {
  // The buffer is sized width * height * components; the caller must pass the texture's real
  // level-0 size and a matching component count for `format`.
  std::vector<float> out(static_cast<size_t>(width) * height * components);
  GLint previous = 0, pack = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
  // With float data each row is a multiple of 4 bytes, so alignment 4 adds no padding between
  // rows.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexImage(GL_TEXTURE_2D, 0, format, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  glPixelStorei(GL_PACK_ALIGNMENT, pack);
  return out;
}

// A filter (or transition) instance of the scripted plug-in on an asset
// layer `width` x `height` of a composition of that size, with a second
// layer to pick and the plug-in's identifier chosen by the test.
class ClipImagesWorld {
 public:
  // The steps run in order: publish tables, load and describe the plug-in, build the project,
  // create the effect and instance, then wire services and refresh clips.
  explicit ClipImagesWorld(const std::string& identifier = "com.example.clipimages", int width = 64,
                           int height = 64, bool transition = false)
      : identifier_(identifier), width_(width), height_(height) {
    // Must be set before LoadAndDescribe, because the describe actions call back through these
    // tables.
    g_clipImagesTables = &services.host.Tables();
    bundle_ = ofxtest::CopyBundle("pair", dir_.Path() + "/plugins", "pair");
    PackageEnvironment environment;
    environment.manager = &services;
    environment.host = services.host.Host();
    package_ = std::make_shared<PluginPackage>(platform::Utf8ToWide(bundle_), environment, false);
    // The plug-in record points at identifier_'s storage, so the identifier must outlive record_
    // and plugin_.
    record_ = {kOfxImageEffectPluginApi, 1, identifier_.c_str(), 1, 0, ClipImagesSetHost, ClipImagesEntry};
    plugin_ = std::make_shared<Plugin>(package_.get(), &record_, false);
    // A failed describe aborts construction, so a test never runs against a plug-in with no clips.
    if (!plugin_->LoadAndDescribe()) throw std::runtime_error("the scripted plug-in did not describe");

    // Both layers use media of the world's size, so picked and own layers paint textures matching
    // the clips.
    media = builder.Media(L"Own", width, height, 25.0, 250);
    pickedMedia = builder.Media(L"Picked", width, height, 25.0, 250);
    composition = builder.Composition(L"Main", width, height, 25.0, 200);
    own = builder.Add(composition, project::AssetLayer::Create(L"Own", media, 0, 200));
    picked = builder.Add(composition, project::AssetLayer::Create(L"Picked", pickedMedia, 0, 200));
    sequence = builder.Sequence(width, height, 25.0, 300);
    manager.currentProject = builder.Get();
    // The "Matte" layer choice starts as an empty ID, so Matte has no layer until Pick is called.
    const std::string key = MakePropertyKey("Matte");
    properties->CreateProperty(key, zytl::ZyID(), project::PropertyManager::NotAnimatable);
    properties->CreateProperty(IgnoreInvisibleKey(key), false, project::PropertyManager::NotAnimatable);

    // A transition sits on the sequence with no owning layer, while an effect belongs to the "Own"
    // layer inside the composition.
    if (transition) {
      effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindTransition,
                                                         project::NewObjectID(), nullptr, &manager, zytl::ZyID(),
                                                         sequence->ID(), properties);
    } else {
      effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                         project::NewObjectID(), nullptr, &manager, own->ID(),
                                                         composition->ID(), properties);
      effect->SetInComposition(true);
    }
    // The instance keeps effect.get(), a raw pointer, which is why the destructor resets the
    // instance before the effect.
    instance = std::make_shared<PluginContextInstance>(&manager, &manager, effect.get());
    effect->SetPluginData(instance);
    instance->SetContext(plugin_->ContextFor(transition ? KindTransition : KindTimeline));
    // A missing context means no clips exist, so construction stops here.
    if (!instance->IsSetUp()) throw std::runtime_error("no context");
    manager.renderManager = renderManager;
    services.renderManager = renderManager;
    services.renderer = renderer.get();
    // Every clip starts as RGBA Byte at the world's size; tests override individual clips with
    // Refresh.
    for (const auto& clip : instance->Clips()) Refresh(*clip, Properties::ImageComponentRGBA, Properties::BitDepthByte);
  }
  ~ClipImagesWorld() {
    instance.reset();
    effect.reset();
    // Clearing the global makes later entry-point calls reply default instead of using this
    // world's destroyed host.
    g_clipImagesTables = nullptr;
  }
  ClipImagesWorld(const ClipImagesWorld&) = delete;
  ClipImagesWorld& operator=(const ClipImagesWorld&) = delete;

  ClipInstance& Clip(const std::string& name) {
    for (const auto& clip : instance->Clips())
      if (clip->Name() == name) return *clip;
    // Clip throws on an unknown name, while Shared returns an empty pointer.
    throw std::out_of_range("no clip " + name);
  }
  std::shared_ptr<ClipInstance> Shared(const std::string& name) {
    for (const auto& clip : instance->Clips())
      if (clip->Name() == name) return clip;
    return {};
  }
  void Refresh(ClipInstance& clip, Properties::ImageComponent components, Properties::PixelDepth depth,
               int width = 0, double aspect = 1.0) {
    clip.SetDefaultComponents(components);
    clip.SetDefaultDepth(depth);
    // A width of 0 falls back to the world width; for example, Refresh(clip, Alpha, Byte, 50,
    // -1.0) passes width 50 with aspect -1 and keeps the world height.
    clip.UpdateForAction(width > 0 ? width : width_, height_, aspect, preferences, OfxRectD{0, 0, 0, 0}, true);
  }
  // The layer ID is stored under the same key the constructor created; a null ID clears the pick.
  void Pick(const zytl::ZyID& layer) { properties->SetStaticValue(MakePropertyKey("Matte"), layer); }

  // The helper marks the action's span, so tests hold it while calling the suites and reset it to
  // end the action.
  std::shared_ptr<PluginActionHelper> Render(double time, float scale = 1.0f) {
    return instance->BeginPluginAction(effect.get(), kOfxImageEffectActionRender, time, true, width_, height_, scale,
                                       1.0f);
  }
  std::shared_ptr<PluginActionHelper> Interface(double time) {
    return instance->BeginPluginAction(effect.get(), kOfxActionInstanceChanged, time, false);
  }

  // What the render road hands the clip images.
  ClipImageRequest Request(double time, tagKavoTexture* source, tagKavoTexture* output, float scale = 1.0f,
                           tagKavoTexture* second = nullptr) {
    ClipImageRequest request;
    // Takes the pair for whichever context is current, so requests must be built on the test's GL
    // context.
    request.contextPair = OpenGLContextManager::Instance()->PairForCurrentContext();
    request.effectInstance = effect.get();
    request.renderer = renderer.get();
    request.sourceTexture = source;
    request.secondSourceTexture = second;
    request.outputTexture = output;
    request.renderScale = scale;
    request.renderTime = time;
    request.qualityMode = 1;
    // Read column-major, this maps x to 2x − 1 and y to 2y − 1, so 0 and 1 land on −1 and 1.
    request.clipMatrix = kClipImagesUnitSquare;
    return request;
  }
  // The render road's preparation of one clip's image, held by `action`.
  std::shared_ptr<ImageInstance> Prepare(const std::string& clip, const ClipImageRequest& request, double time,
                                         bool noConversion = true) {
    auto image = AcquireClipImage(request, Shared(clip), time, false, noConversion);
    // The image is held for the current action and then registered with its clip, so it stays
    // alive for the action and is listed among the clip's prepared images.
    instance->HoldForCurrentAction(image);
    Clip(clip).RegisterImage(image);
    return image;
  }

  const HostSuiteTables& Tables() { return services.host.Tables(); }
  OfxImageClipHandle Handle(const std::string& name) {
    // The clip's property set handle doubles as its OFX clip handle.
    return reinterpret_cast<OfxImageClipHandle>(PropertySetHandleOf(&Clip(name)));
  }

  ClipImagesServices services;
  ofxtest::FakePluginManager manager;
  // The same manager is handed to both the fake plug-in manager and the services in the
  // constructor.
  std::shared_ptr<ClipImagesRenderManager> renderManager = std::make_shared<ClipImagesRenderManager>();
  // Made without GL members: no canvas surface.
  std::shared_ptr<lumo::lib::Renderer> renderer = MakeRenderer();
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::MediaAsset> media, pickedMedia;
  std::shared_ptr<project::CompositionAsset> composition;
  std::shared_ptr<project::AssetLayer> own, picked;
  std::shared_ptr<project::EditorSequence> sequence;
  std::shared_ptr<project::PropertyManager> properties = std::make_shared<project::PropertyManager>();
  OutputPreferences preferences;
  std::shared_ptr<project::EffectInstance> effect;
  std::shared_ptr<PluginContextInstance> instance;

 private:
  static std::shared_ptr<lumo::lib::Renderer> MakeRenderer() {
    // 256ll << 20 is 268,435,456 and 64ll << 20 is 67,108,864; long long shifts avoid int
    // overflow.
    auto pool = std::make_shared<lumo::lib::ResourcePool>(256ll << 20, 64ll << 20, 16);
    auto resources = std::make_shared<lumo::lib::ResourceManager>(256ll << 20, nullptr, pool);
    return std::make_shared<lumo::lib::Renderer>(resources, pool);
  }

  TempDir dir_;
  std::string identifier_;
  int width_, height_;
  std::string bundle_;
  std::shared_ptr<PluginPackage> package_;
  OfxPlugin record_{};
  std::shared_ptr<Plugin> plugin_;
};

// Plain copies of one image's properties; a field keeps its default when the property is missing
// or unreadable.
struct ClipImagesProps {
  void* data = nullptr;
  int rowBytes = 0;
  OfxRectI bounds{0, 0, 0, 0};
  std::string depth, components;
  int textureIndex = -1;
};

inline ClipImagesProps ClipImagesRead(const HostSuiteTables& t, OfxPropertySetHandle image) {
  ClipImagesProps p;
  // The status is ignored here, so a failed read leaves data null and rowBytes 0, which is what
  // the no-output time-warp case checks.
  t.propertySuite.propGetPointer(image, kOfxImagePropData, 0, &p.data);
  t.propertySuite.propGetInt(image, kOfxImagePropRowBytes, 0, &p.rowBytes);
  // Reads four ints starting at x1, relying on OfxRectI laying out x1, y1, x2, y2 in order.
  t.propertySuite.propGetIntN(image, kOfxImagePropBounds, 4, &p.bounds.x1);
  char* text = nullptr;
  // Strings are copied only on success, because `text` is not valid after a failed read.
  if (t.propertySuite.propGetString(image, kOfxImageEffectPropPixelDepth, 0, &text) == kOfxStatOK) p.depth = text;
  if (t.propertySuite.propGetString(image, kOfxImageEffectPropComponents, 0, &text) == kOfxStatOK)
    p.components = text;
  // Stays -1 when the image has no texture index.
  t.propertySuite.propGetInt(image, kOfxImageEffectPropOpenGLTextureIndex, 0, &p.textureIndex);
  return p;
}

// One value of a CPU image as 0..1.
inline float ClipImagesValueAt(const uint8_t* row, int index, Properties::PixelDepth depth) {
  // `index` counts values rather than bytes, so each case scales it by its own value size.
  switch (depth) {
    case Properties::BitDepthShort: {
      uint16_t v = 0;
      // memcpy reads a value that may sit at an unaligned address in the row.
      std::memcpy(&v, row + index * 2, 2);
      // For example, 32768 gives about 0.50001.
      return v / 65535.0f;
    }
    case Properties::BitDepthFloat: {
      float v = 0;
      std::memcpy(&v, row + index * 4, 4);
      // Float values are returned as they are, with no clamping to 0..1.
      return v;
    }
    // Byte and any other depth are read as one byte divided by 255.
    default:
      return row[index] / 255.0f;
  }
}

}  // namespace
}  // namespace kavo::pendrel::OFX
