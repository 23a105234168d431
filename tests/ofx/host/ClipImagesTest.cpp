// Clip images and textures as a plug-in meets them: the render road prepares
// images of the handed-in textures, and the plug-in's clipGetImage,
// clipReleaseImage, clipLoadTexture and clipFreeTexture run inside the
// instance's actions on llvmpipe. Outside a render a test render manager
// paints one colour per layer and frame. The plug-in is a script of this
// test on a package of a copied test bundle.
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
std::array<uint8_t, 4> ClipImagesPaint(const zytl::ZyID& object, int frame) {
  return {static_cast<uint8_t>(frame & 0xff), static_cast<uint8_t>(object.Data1 & 0xff), 0x40, 0xff};
}

class ClipImagesRenderManager : public project::AbstractRenderManager {
 public:
  struct Request {
    zytl::ZyID object;
    int frame;
    int resolution;
    zytl::ZyID stopEffect;
    std::array<float, 4> rectangle;
    bool hadRectangle;
    bool includeInvisible;
  };

  bool IsRenderThread() const override { return false; }
  void RenderLayerToTexture(const std::shared_ptr<project::CompositionAsset>&,
                            const std::shared_ptr<project::AbstractLayer>& layer, int frame,
                            const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                            const zytl::ZyID& stopEffect, bool, const float* rectangle,
                            bool includeInvisible) override {
    Note(layer->ID(), frame, resolution, stopEffect, rectangle, includeInvisible);
    Paint(*texture, ClipImagesPaint(layer->ID(), frame));
  }
  void RenderAssetToTexture(const std::shared_ptr<project::AbstractAsset>&, int,
                            const std::shared_ptr<zytl::gl::ZyTexture>&, int) override {}
  void RenderSequenceObjectToTexture(const std::shared_ptr<project::VisualObject>& object, int frame,
                                     const std::shared_ptr<zytl::gl::ZyTexture>& texture, int resolution,
                                     const zytl::ZyID& stopEffect, bool, const float* rectangle,
                                     bool includeInvisible) override {
    Note(object->ID(), frame, resolution, stopEffect, rectangle, includeInvisible);
    Paint(*texture, ClipImagesPaint(object->ID(), frame));
  }

  std::vector<Request> requests;
  bool throwing = false;

 private:
  void Note(const zytl::ZyID& id, int frame, int resolution, const zytl::ZyID& stop, const float* rectangle,
            bool includeInvisible) {
    if (throwing) throw std::runtime_error("render manager failed");
    Request r{id, frame, resolution, stop, {0, 0, 0, 0}, rectangle != nullptr, includeInvisible};
    if (rectangle != nullptr) std::copy(rectangle, rectangle + 4, r.rectangle.begin());
    requests.push_back(r);
  }
  static void Paint(const zytl::gl::ZyTexture& texture, const std::array<uint8_t, 4>& colour) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.Name(), 0);
    glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f, colour[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
  }
};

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
    if (force || !backup) return renderer;
    return platform::CurrentGLContext().context == backup->Context() ? renderer : nullptr;
  }
  std::shared_ptr<OpenGLContext> GetLumoBackupContext(bool) override { return backup; }
  project::ChangeReason PropertyChangeReason() override { return 0; }

  OFXGlobalHost host{"Test Host", false, nullptr};
  std::shared_ptr<project::AbstractRenderManager> renderManager;
  lumo::lib::Renderer* renderer = nullptr;
  std::shared_ptr<OpenGLContext> backup;
};

const HostSuiteTables* g_clipImagesTables = nullptr;

// Describes itself for the filter and transition contexts with OpenGL
// support; a filter has "Source", an optional "Matte" (a picked layer) and
// "Output".
OfxStatus ClipImagesEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                          OfxPropertySetHandle) {
  if (g_clipImagesTables == nullptr) return kOfxStatReplyDefault;
  const HostSuiteTables& t = *g_clipImagesTables;
  const std::string name = action;
  const auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
  if (name == kOfxActionDescribe) {
    OfxPropertySetHandle props = nullptr;
    if (t.imageEffectSuite.getPropertySet(effect, &props) != kOfxStatOK) return kOfxStatFailed;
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
    if (std::string(context != nullptr ? context : "") == kOfxImageEffectContextTransition) {
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectTransitionSourceFromClipName, nullptr);
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectTransitionSourceToClipName, nullptr);
    } else {
      t.imageEffectSuite.clipDefine(effect, kOfxImageEffectSimpleSourceClipName, nullptr);
      OfxPropertySetHandle matte = nullptr;
      t.imageEffectSuite.clipDefine(effect, "Matte", &matte);
      t.propertySuite.propSetInt(matte, kOfxImageClipPropOptional, 0, 1);
    }
    return kOfxStatOK;
  }
  return kOfxStatReplyDefault;
}

void ClipImagesSetHost(OfxHost*) {}

// The orthographic projection of the unit square, as the suites use it.
constexpr float kClipImagesUnitSquare[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

// Byte value of texel (x, y), component c of the test pattern.
uint8_t ClipImagesPattern(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) & 0xff); }

// A texture of `internalFormat`, allocated `allocated` wide, holding the
// pattern; its record says `width` x `height` of content.
struct ClipImagesTexture {
  ClipImagesTexture(GLenum internalFormat, int width, int height, int allocatedWidth = 0) {
    const int allocated = allocatedWidth > 0 ? allocatedWidth : width;
    std::vector<uint8_t> pixels(static_cast<size_t>(allocated) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < allocated; ++x)
        for (int c = 0; c < 4; ++c) pixels[(static_cast<size_t>(y) * allocated + x) * 4 + c] = ClipImagesPattern(x, y, c);
    GLint previous = 0, unpack = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), allocated, height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    record = {name, GL_TEXTURE_2D, static_cast<int32_t>(internalFormat), allocated, height, width, height, 0, 0,
              static_cast<float>(width) / allocated, 1.0f, 1.0f, 1.0f};
  }
  ~ClipImagesTexture() { glDeleteTextures(1, &name); }
  ClipImagesTexture(const ClipImagesTexture&) = delete;
  ClipImagesTexture& operator=(const ClipImagesTexture&) = delete;

  GLuint name = 0;
  tagKavoTexture record{};
};

// Level 0 of a texture as floats of `format` (GL_RGBA, GL_RED, ...).
std::vector<float> ClipImagesReadFloats(GLuint texture, GLenum format, int components, int width, int height) {
  std::vector<float> out(static_cast<size_t>(width) * height * components);
  GLint previous = 0, pack = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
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
  explicit ClipImagesWorld(const std::string& identifier = "com.example.clipimages", int width = 64,
                           int height = 64, bool transition = false)
      : identifier_(identifier), width_(width), height_(height) {
    g_clipImagesTables = &services.host.Tables();
    bundle_ = ofxtest::CopyBundle("pair", dir_.Path() + "/plugins", "pair");
    PackageEnvironment environment;
    environment.manager = &services;
    environment.host = services.host.Host();
    package_ = std::make_shared<PluginPackage>(platform::Utf8ToWide(bundle_), environment, false);
    record_ = {kOfxImageEffectPluginApi, 1, identifier_.c_str(), 1, 0, ClipImagesSetHost, ClipImagesEntry};
    plugin_ = std::make_shared<Plugin>(package_.get(), &record_, false);
    if (!plugin_->LoadAndDescribe()) throw std::runtime_error("the scripted plug-in did not describe");

    media = builder.Media(L"Own", width, height, 25.0, 250);
    pickedMedia = builder.Media(L"Picked", width, height, 25.0, 250);
    composition = builder.Composition(L"Main", width, height, 25.0, 200);
    own = builder.Add(composition, project::AssetLayer::Create(L"Own", media, 0, 200));
    picked = builder.Add(composition, project::AssetLayer::Create(L"Picked", pickedMedia, 0, 200));
    sequence = builder.Sequence(width, height, 25.0, 300);
    manager.currentProject = builder.Get();
    const std::string key = MakePropertyKey("Matte");
    properties->CreateProperty(key, zytl::ZyID(), project::PropertyManager::NotAnimatable);
    properties->CreateProperty(IgnoreInvisibleKey(key), false, project::PropertyManager::NotAnimatable);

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
    instance = std::make_shared<PluginContextInstance>(&manager, &manager, effect.get());
    effect->SetPluginData(instance);
    instance->SetContext(plugin_->ContextFor(transition ? KindTransition : KindTimeline));
    if (!instance->IsSetUp()) throw std::runtime_error("no context");
    manager.renderManager = renderManager;
    services.renderManager = renderManager;
    services.renderer = renderer.get();
    for (const auto& clip : instance->Clips()) Refresh(*clip, Properties::ImageComponentRGBA, Properties::BitDepthByte);
  }
  ~ClipImagesWorld() {
    instance.reset();
    effect.reset();
    g_clipImagesTables = nullptr;
  }
  ClipImagesWorld(const ClipImagesWorld&) = delete;
  ClipImagesWorld& operator=(const ClipImagesWorld&) = delete;

  ClipInstance& Clip(const std::string& name) {
    for (const auto& clip : instance->Clips())
      if (clip->Name() == name) return *clip;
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
    clip.UpdateForAction(width > 0 ? width : width_, height_, aspect, preferences, OfxRectD{0, 0, 0, 0}, true);
  }
  void Pick(const zytl::ZyID& layer) { properties->SetStaticValue(MakePropertyKey("Matte"), layer); }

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
    request.contextPair = OpenGLContextManager::Instance()->PairForCurrentContext();
    request.effectInstance = effect.get();
    request.renderer = renderer.get();
    request.sourceTexture = source;
    request.secondSourceTexture = second;
    request.outputTexture = output;
    request.renderScale = scale;
    request.renderTime = time;
    request.qualityMode = 1;
    request.clipMatrix = kClipImagesUnitSquare;
    return request;
  }
  // The render road's preparation of one clip's image, held by `action`.
  std::shared_ptr<ImageInstance> Prepare(const std::string& clip, const ClipImageRequest& request, double time,
                                         bool noConversion = true) {
    auto image = AcquireClipImage(request, Shared(clip), time, false, noConversion);
    instance->HoldForCurrentAction(image);
    Clip(clip).RegisterImage(image);
    return image;
  }

  const HostSuiteTables& Tables() { return services.host.Tables(); }
  OfxImageClipHandle Handle(const std::string& name) {
    return reinterpret_cast<OfxImageClipHandle>(PropertySetHandleOf(&Clip(name)));
  }

  ClipImagesServices services;
  ofxtest::FakePluginManager manager;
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

struct ClipImagesProps {
  void* data = nullptr;
  int rowBytes = 0;
  OfxRectI bounds{0, 0, 0, 0};
  std::string depth, components;
  int textureIndex = -1;
};

ClipImagesProps ClipImagesRead(const HostSuiteTables& t, OfxPropertySetHandle image) {
  ClipImagesProps p;
  t.propertySuite.propGetPointer(image, kOfxImagePropData, 0, &p.data);
  t.propertySuite.propGetInt(image, kOfxImagePropRowBytes, 0, &p.rowBytes);
  t.propertySuite.propGetIntN(image, kOfxImagePropBounds, 4, &p.bounds.x1);
  char* text = nullptr;
  if (t.propertySuite.propGetString(image, kOfxImageEffectPropPixelDepth, 0, &text) == kOfxStatOK) p.depth = text;
  if (t.propertySuite.propGetString(image, kOfxImageEffectPropComponents, 0, &text) == kOfxStatOK)
    p.components = text;
  t.propertySuite.propGetInt(image, kOfxImageEffectPropOpenGLTextureIndex, 0, &p.textureIndex);
  return p;
}

// One value of a CPU image as 0..1.
float ClipImagesValueAt(const uint8_t* row, int index, Properties::PixelDepth depth) {
  switch (depth) {
    case Properties::BitDepthShort: {
      uint16_t v = 0;
      std::memcpy(&v, row + index * 2, 2);
      return v / 65535.0f;
    }
    case Properties::BitDepthFloat: {
      float v = 0;
      std::memcpy(&v, row + index * 4, 4);
      return v;
    }
    default:
      return row[index] / 255.0f;
  }
}

TEST(ClipImages, ResolutionCodeForScaleAndQualityMode) {
  struct Case {
    float scale;
    int mode;
    int code;
  };
  const Case cases[] = {{0.25f, 0, 0}, {0.25f, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}, {1.0f, 0, 2},
                        {1.0f, 1, 3},  {0.75f, 2, 2}, {0.2500001f, 1, 0}, {0.0f, 1, 3}};
  for (const Case& c : cases) EXPECT_EQ(ResolutionForScale(c.scale, c.mode), c.code) << c.scale << " " << c.mode;
}

// Every depth and components, even and odd widths: the pixels handed in,
// rows bottom-up at the allocation's row bytes, single channels from red,
// and the host's pixel-store alignment left as it was.
TEST(ClipImages, SourceAtTheRenderTimeGivesTheHandedInPixels) {
  struct Case {
    Properties::ImageComponent components;
    Properties::PixelDepth depth;
    GLenum internalFormat;
    int channels;
    int bytes;
  };
  using P = Properties::ImageComponent;
  const Case cases[] = {
      {P::ImageComponentRGBA, Properties::BitDepthByte, GL_RGBA8, 4, 1},
      {P::ImageComponentRGBA, Properties::BitDepthShort, GL_RGBA16F, 4, 2},
      {P::ImageComponentRGBA, Properties::BitDepthFloat, GL_RGBA32F, 4, 4},
      {P::ImageComponentRGB, Properties::BitDepthByte, GL_RGB8, 3, 1},
      {P::ImageComponentRGB, Properties::BitDepthShort, GL_RGB16F, 3, 2},
      {P::ImageComponentRGB, Properties::BitDepthFloat, GL_RGB32F, 3, 4},
      {P::ImageComponentAlpha, Properties::BitDepthByte, GL_R8, 1, 1},
      {P::ImageComponentAlpha, Properties::BitDepthShort, GL_R16F, 1, 2},
      {P::ImageComponentAlpha, Properties::BitDepthFloat, GL_R32F, 1, 4},
  };
  for (const int width : {64, 63, 61}) {
    ClipImagesWorld w("com.example.clipimages", width, 64);
    for (const Case& c : cases) {
      const std::string what = std::to_string(width) + " wide, format " + std::to_string(c.internalFormat);
      w.Refresh(w.Clip("Source"), c.components, c.depth);
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      ClipImagesTexture source(c.internalFormat, width, 64);
      auto action = w.Render(10.0);
      w.Prepare("Source", w.Request(10.0, &source.record, nullptr), 10.0);
      const OfxRectD whole{0, 0, static_cast<double>(width), 64};
      OfxPropertySetHandle image = nullptr;
      ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, &whole, &image), kOfxStatOK)
          << what;
      const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
      ASSERT_NE(p.data, nullptr) << what;
      EXPECT_EQ(p.rowBytes, width * c.channels * c.bytes) << what;
      EXPECT_EQ(p.bounds.x2 - p.bounds.x1, width) << what;
      EXPECT_EQ(p.bounds.y2 - p.bounds.y1, 64) << what;
      int wrong = 0;
      for (int y = 0; y < 64; ++y) {
        const auto* row = static_cast<const uint8_t*>(p.data) + static_cast<size_t>(y) * p.rowBytes;
        for (int x = 0; x < width; ++x)
          for (int ch = 0; ch < c.channels; ++ch) {
            const float expected = ClipImagesPattern(x, y, ch) / 255.0f;
            if (std::fabs(ClipImagesValueAt(row, x * c.channels + ch, c.depth) - expected) > 2e-3f) ++wrong;
          }
      }
      EXPECT_EQ(wrong, 0) << what;
      GLint pack = 0, unpack = 0;
      glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
      glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
      EXPECT_EQ(pack, 4) << what;
      EXPECT_EQ(unpack, 4) << what;
      EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK) << what;
    }
  }
}

// Written by the plug-in: reaches the output texture at release, or when
// the action ends for an image never released; an Alpha output lands in
// the red channel of its single-channel texture.
TEST(ClipImages, CpuOutputReachesTheOutputTexture) {
  ClipImagesWorld w;
  const auto fill = [](const ClipImagesProps& p, int channels, uint8_t base) {
    for (int y = 0; y < 64; ++y) {
      auto* row = static_cast<uint8_t*>(p.data) + static_cast<size_t>(y) * p.rowBytes;
      for (int x = 0; x < 64 * channels; ++x) row[x] = static_cast<uint8_t>(base + x + y);
    }
  };
  for (const bool release : {true, false}) {
    ClipImagesTexture output(GL_RGBA8, 64, 64);
    {
      auto action = w.Render(3.0);
      w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
      OfxPropertySetHandle image = nullptr;
      ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
      const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
      ASSERT_NE(p.data, nullptr);
      EXPECT_EQ(p.rowBytes, 64 * 4);
      fill(p, 4, 5);
      if (release) {
        ASSERT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
        const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
        EXPECT_EQ(pixels[0][0], 5);
        EXPECT_EQ(pixels[64 * 10 + 3][2], static_cast<uint8_t>(5 + 3 * 4 + 2 + 10));
      }
    }
    const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
    EXPECT_EQ(pixels[64 * 63 + 63][3], static_cast<uint8_t>(5 + 63 * 4 + 3 + 63)) << release;
  }

  w.Refresh(w.Clip("Output"), Properties::ImageComponentAlpha, Properties::BitDepthByte);
  ClipImagesTexture alphaOutput(GL_R8, 64, 64);
  {
    auto action = w.Render(3.0);
    w.Prepare("Output", w.Request(3.0, nullptr, &alphaOutput.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
    EXPECT_EQ(p.rowBytes, 64);
    fill(p, 1, 9);
    ASSERT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
  }
  const auto red = ClipImagesReadFloats(alphaOutput.name, GL_RED, 1, 64, 64);
  EXPECT_NEAR(red[64 * 7 + 11], static_cast<uint8_t>(9 + 11 + 7) / 255.0f, 1e-3);
}

// A byte past the last row of an output lands in its guard zone: the
// release reports it and the output texture keeps its pixels.
TEST(ClipImages, WritePastTheOutputIsReportedAndNotUploaded) {
  ClipImagesWorld w;
  ClipImagesTexture output(GL_RGBA8, 64, 64);
  const auto before = ::pendrel::test::ReadTextureRGBA8(output.name, 64, 64);
  {
    auto action = w.Render(3.0);
    w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    const ClipImagesProps p = ClipImagesRead(w.Tables(), image);
    auto* data = static_cast<uint8_t*>(p.data);
    std::memset(data, 0x11, static_cast<size_t>(p.rowBytes) * 64);
    data[static_cast<size_t>(p.rowBytes) * 64] = 0x5A;
    EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatFailed);
  }
  EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(output.name, 64, 64), before);
  // Before the first row as well, found when the image dies.
  {
    auto action = w.Render(3.0);
    auto prepared = w.Prepare("Output", w.Request(3.0, nullptr, &output.record), 3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Output"), 3.0, nullptr, &image), kOfxStatOK);
    auto* data = static_cast<uint8_t*>(ClipImagesRead(w.Tables(), image).data);
    std::memset(data, 0x22, 64 * 4 * 64);
    data[-1] = 0;
    data[-2] = 0;
    prepared.reset();
  }
  EXPECT_EQ(::pendrel::test::ReadTextureRGBA8(output.name, 64, 64), before);
}

TEST(ClipImagesDeathTest, AWriteBeyondTheZoneFaults) {
  GuardedPixelBuffer buffer;
  buffer.Allocate(64 * 4 * 3, 64 * 4);
  EXPECT_TRUE(buffer.ZonesIntact());
  EXPECT_DEATH(
      {
        volatile uint8_t* beyond = buffer.data() + buffer.size() + buffer.BackZoneBytes();
        *beyond = 1;
      },
      "");
  EXPECT_DEATH(
      {
        volatile uint8_t* before = buffer.data() - buffer.ZoneBytes() - 1;
        *before = 1;
      },
      "");
}

TEST(ClipImages, GuardZonesSeeWritesOnBothSides) {
  for (const size_t bytes : {size_t{0}, size_t{1}, size_t{189 * 63}, size_t{4096}, size_t{4097}}) {
    GuardedPixelBuffer buffer;
    buffer.Allocate(bytes, 189);
    EXPECT_FALSE(buffer.empty());
    EXPECT_GE(buffer.ZoneBytes(), 189u);
    for (size_t i = 0; i < bytes; ++i) EXPECT_EQ(buffer.data()[i], 0) << bytes;
    std::memset(buffer.data(), 0xff, bytes);
    EXPECT_TRUE(buffer.ZonesIntact()) << bytes;
    EXPECT_GE(buffer.BackZoneBytes(), buffer.ZoneBytes());
    buffer.data()[bytes + buffer.BackZoneBytes() - 1] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.data()[bytes + buffer.BackZoneBytes() - 1] ^= 1;
    buffer.data()[bytes] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.data()[bytes] ^= 1;
    buffer.data()[-static_cast<std::ptrdiff_t>(buffer.ZoneBytes())] ^= 1;
    EXPECT_FALSE(buffer.ZonesIntact()) << bytes;
    buffer.clear();
    EXPECT_TRUE(buffer.empty());
  }
}

// clipLoadTexture of "Output" in the plug-in's own context: the output is
// the framebuffer's colour attachment with the viewport over it, so a draw
// reaches it.
TEST(ClipImages, LoadTextureOfOutputIsReadyToDrawInto) {
  ClipImagesWorld w;
  ClipImagesTexture output(GL_RGBA8, 48, 32);
  auto action = w.Render(4.0);
  w.Prepare("Output", w.Request(4.0, nullptr, &output.record), 4.0);
  const std::shared_ptr<AbstractContextPair> pair = OpenGLContextManager::Instance()->PairForCurrentContext();
  {
    ScopedContextSwitch plugin(pair);
    OfxPropertySetHandle texture = nullptr;
    ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Output"), 4.0, nullptr, nullptr, &texture),
              kOfxStatOK);
    EXPECT_EQ(ClipImagesRead(w.Tables(), texture).textureIndex, static_cast<int>(output.name));
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &attached);
    EXPECT_EQ(attached, static_cast<GLint>(output.name));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 48);
    EXPECT_EQ(viewport[3], 32);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    EXPECT_EQ(w.Tables().openGLRenderSuite.clipFreeTexture(texture), kOfxStatOK);
  }
  const auto pixels = ::pendrel::test::ReadTextureRGBA8(output.name, 48, 32);
  EXPECT_EQ(pixels[48 * 20 + 30], (::pendrel::test::RGBA8{0, 255, 0, 255}));
}

// Nothing drawn for the asked frame: kOfxStatFailed and no handle, for the
// texture as for the CPU image.
TEST(ClipImages, NothingDrawnAnswersFailedWithoutAHandle) {
  ClipImagesWorld w;
  auto action = w.Render(10.0);
  OfxPropertySetHandle handle = reinterpret_cast<OfxPropertySetHandle>(0x1);
  EXPECT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), 10.0, nullptr, nullptr, &handle),
            kOfxStatFailed);
  EXPECT_EQ(handle, reinterpret_cast<OfxPropertySetHandle>(0x1));
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, nullptr, &handle), kOfxStatFailed);
  EXPECT_EQ(handle, reinterpret_cast<OfxPropertySetHandle>(0x1));
  // No action running: nothing can hold the image.
  action.reset();
  auto interfaceAction = w.Interface(10.0);
  interfaceAction.reset();
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 10.0, nullptr, &handle), kOfxStatFailed);
}

TEST(ClipImages, PreparedImageIsFoundWithinHalfAFrame) {
  ClipImagesWorld w;
  ClipImagesTexture source(GL_RGBA8, 64, 64);
  auto action = w.Render(10.0);
  auto prepared = w.Prepare("Source", w.Request(10.0, &source.record, nullptr), 10.0);
  const auto identifierOf = [&](OfxPropertySetHandle image) {
    char* text = nullptr;
    w.Tables().propertySuite.propGetString(image, kOfxImagePropUniqueIdentifier, 0, &text);
    return std::string(text != nullptr ? text : "");
  };
  const std::string expected = prepared->identifier.ToString();
  for (const double time : {10.2, 10.4, 9.6}) {
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), time, nullptr, &image), kOfxStatOK)
        << time;
    EXPECT_EQ(identifierOf(image), expected) << time;
    OfxPropertySetHandle texture = nullptr;
    ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), time, nullptr, nullptr, &texture),
              kOfxStatOK);
    EXPECT_EQ(ClipImagesRead(w.Tables(), texture).textureIndex, static_cast<int>(source.name)) << time;
  }
  // Frame 11 is not prepared; the renderer draws nothing for it.
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.6, nullptr, &image), kOfxStatFailed);
  EXPECT_EQ(image, nullptr);
}

// Conversion decisions on the render side, as one table: whether a new
// texture is made, and its format and size.
TEST(ClipImages, ConversionDecisions) {
  struct Case {
    const char* what;
    const char* identifier;
    int worldWidth, worldHeight;
    GLenum internalFormat;
    int contentWidth, contentHeight, allocatedWidth;
    Properties::PixelDepth depth;
    float scale;
    bool checkFormat, noConversion;
    bool converted;
    int format, width, height;
  };
  const char* plain = "com.example.clipimages";
  const char* genArts = "com.genarts.sapphire.Blur";
  const Case cases[] = {
      {"exact", plain, 64, 64, GL_RGBA8, 64, 64, 0, Properties::BitDepthByte, 1.0f, true, false, false, 0, 64, 64},
      {"padded", plain, 64, 64, GL_RGBA8, 64, 64, 128, Properties::BitDepthByte, 1.0f, false, false, true, GL_RGBA,
       64, 64},
      {"padded, conversion forbidden", plain, 64, 64, GL_RGBA8, 64, 64, 128, Properties::BitDepthByte, 1.0f, false,
       true, false, 0, 64, 64},
      {"scale 0.5 of 1920 x 1080", plain, 1920, 1080, GL_RGBA8, 1920, 1080, 0, Properties::BitDepthByte, 0.5f,
       false, false, true, GL_RGBA, 960, 540},
      {"scale 0.5 already applied", plain, 1920, 1080, GL_RGBA8, 960, 540, 0, Properties::BitDepthByte, 0.5f, false,
       false, false, 0, 960, 540},
      {"float texture, Byte clip, format checked", plain, 64, 64, GL_RGBA32F, 64, 64, 0, Properties::BitDepthByte,
       1.0f, true, false, true, GL_RGBA, 64, 64},
      {"float texture, Byte clip, format not checked", plain, 64, 64, GL_RGBA32F, 64, 64, 0,
       Properties::BitDepthByte, 1.0f, false, false, false, 0, 64, 64},
      {"half float, Short clip", plain, 64, 64, GL_RGBA16F, 64, 64, 0, Properties::BitDepthShort, 1.0f, true, false,
       false, 0, 64, 64},
      {"GenArts half float, Short clip", genArts, 64, 64, GL_RGBA16F, 64, 64, 0, Properties::BitDepthShort, 1.0f,
       true, false, true, GL_RGBA16, 64, 64},
      {"GenArts Byte texture, Short clip", genArts, 64, 64, GL_RGBA8, 64, 64, 0, Properties::BitDepthShort, 1.0f,
       true, false, true, GL_RGBA16, 64, 64},
  };
  for (const Case& c : cases) {
    ClipImagesWorld w(c.identifier, c.worldWidth, c.worldHeight);
    w.Refresh(w.Clip("Source"), Properties::ImageComponentRGBA, c.depth);
    const OfxRectD region = w.Clip("Source").RegionOfDefinition();
    ASSERT_EQ(region.x2 - region.x1, c.worldWidth) << c.what;
    ClipImagesTexture source(c.internalFormat, c.contentWidth, c.contentHeight, c.allocatedWidth);
    auto action = w.Render(5.0, c.scale);
    auto image =
        AcquireClipImage(w.Request(5.0, &source.record, nullptr, c.scale), w.Shared("Source"), 5.0, c.checkFormat,
                         c.noConversion);
    ASSERT_NE(image->texture.name, 0u) << c.what;
    EXPECT_EQ(image->texture.name != source.name, c.converted) << c.what;
    if (!c.converted) continue;
    EXPECT_EQ(image->texture.internalFormat, c.format) << c.what;
    EXPECT_EQ(image->texture.contentWidth, c.width) << c.what;
    EXPECT_EQ(image->texture.contentHeight, c.height) << c.what;
    EXPECT_EQ(image->texture.allocatedWidth, c.width) << c.what;
    EXPECT_TRUE(image->ownsTexture) << c.what;
    // Reserved for the render; released when the image goes.
    const auto reserved = w.renderer->GetResourceManager()->ReservedTextureIDs();
    EXPECT_NE(std::find(reserved.begin(), reserved.end(), image->texture.name), reserved.end()) << c.what;
    if (c.internalFormat == GL_RGBA8 && c.width == c.contentWidth) {
      // The content, the right way up: the pattern of the source's content.
      const auto pixels = ::pendrel::test::ReadTextureRGBA8(image->texture.name, c.width, c.height);
      for (const auto& [x, y] : {std::pair{0, 0}, std::pair{63, 0}, std::pair{5, 40}, std::pair{63, 63}})
        for (int ch = 0; ch < 4; ++ch)
          EXPECT_NEAR(pixels[static_cast<size_t>(y) * c.width + x][ch], ClipImagesPattern(x, y, ch), 1)
              << c.what << " " << x << "," << y;
    }
    const uint32_t converted = image->texture.name;
    image.reset();
    const auto after = w.renderer->GetResourceManager()->ReservedTextureIDs();
    EXPECT_EQ(std::find(after.begin(), after.end(), converted), after.end()) << c.what;
  }
}

// The converted size follows the clip's region, bounded by what GL can
// allocate and at least one pixel; a region that is not a number keeps the
// content size.
TEST(ClipImages, ConvertedSizeIsBounded) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  struct Case {
    const char* what;
    int width;
    double aspect;
    int expectedWidth;
  };
  const Case cases[] = {
      {"wider than GL allows", 2000000000, 1.0, maxSize},
      {"negative", 50, -1.0, 1},
      {"not a number", 64, std::numeric_limits<double>::quiet_NaN(), 64},
      {"infinite", 64, std::numeric_limits<double>::infinity(), 64},
  };
  for (const Case& c : cases) {
    ClipImagesWorld w;
    w.Refresh(w.Clip("Output"), Properties::ImageComponentAlpha, Properties::BitDepthByte, c.width, c.aspect);
    ClipImagesTexture output(GL_R8, 64, 64, 72);
    auto action = w.Render(2.0);
    auto image = AcquireClipImage(w.Request(2.0, nullptr, &output.record), w.Shared("Output"), 2.0, false, false);
    ASSERT_NE(image->texture.name, output.name) << c.what;
    EXPECT_EQ(image->texture.contentWidth, c.expectedWidth) << c.what;
    EXPECT_EQ(image->texture.contentHeight, 64) << c.what;
    EXPECT_EQ(image->texture.internalFormat, GL_R8) << c.what;
  }
}

TEST(ClipImages, TransitionClipsTakeTheFirstAndSecondSource) {
  ClipImagesWorld w("com.example.clipimages", 64, 64, true);
  ClipImagesTexture from(GL_RGBA8, 64, 64), to(GL_RGBA8, 64, 64);
  auto action = w.Render(1.0);
  const ClipImageRequest request = w.Request(1.0, &from.record, nullptr, 1.0f, &to.record);
  const auto first = AcquireClipImage(request, w.Shared(kOfxImageEffectTransitionSourceFromClipName), 1.0, false, true);
  const auto second = AcquireClipImage(request, w.Shared(kOfxImageEffectTransitionSourceToClipName), 1.0, false, true);
  EXPECT_EQ(first->texture.name, from.name);
  EXPECT_EQ(second->texture.name, to.name);
  EXPECT_FALSE(first->ownsTexture);
  EXPECT_FALSE(second->ownsTexture);
  // "Output" without an output texture has none.
  EXPECT_EQ(AcquireClipImage(request, w.Shared(kOfxImageEffectOutputClipName), 1.0, false, true)->texture.name, 0u);
}

// Outside a render the application's render manager draws: the picked
// layer at the asked frame, the effect's own layer up to the effect with
// its rectangle; a null picker has nothing.
TEST(ClipImages, OutsideARenderTheRenderManagerDraws) {
  ClipImagesWorld w;
  w.effect->SetRectangle({1.0f, 2.0f, 3.0f, 4.0f});
  w.Pick(w.picked->ID());
  w.Refresh(w.Clip("Matte"), Properties::ImageComponentRGBA, Properties::BitDepthByte);
  auto action = w.Interface(12.0);
  OfxPropertySetHandle image = nullptr;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 12.0, nullptr, &image), kOfxStatOK);
  ASSERT_EQ(w.renderManager->requests.size(), 1u);
  const ClipImagesRenderManager::Request& picked = w.renderManager->requests[0];
  EXPECT_EQ(picked.object, w.picked->ID());
  EXPECT_EQ(picked.frame, 12);
  EXPECT_EQ(picked.resolution, 2);
  EXPECT_TRUE(picked.includeInvisible);
  EXPECT_EQ(picked.rectangle, (std::array<float, 4>{0, 0, 0, 0}));
  ClipImagesProps p = ClipImagesRead(w.Tables(), image);
  ASSERT_NE(p.data, nullptr);
  ASSERT_EQ(p.depth, kOfxBitDepthByte);
  const auto paint = ClipImagesPaint(w.picked->ID(), 12);
  const auto* pixel = static_cast<const uint8_t*>(p.data) + static_cast<size_t>(p.rowBytes) * 30 + 4 * 20;
  EXPECT_EQ((std::array<uint8_t, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}), paint);
  EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);

  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 7.0, nullptr, &image), kOfxStatOK);
  ASSERT_EQ(w.renderManager->requests.size(), 2u);
  const ClipImagesRenderManager::Request& own = w.renderManager->requests[1];
  EXPECT_EQ(own.object, w.own->ID());
  EXPECT_EQ(own.frame, 7);
  EXPECT_EQ(own.stopEffect, w.effect->ID());
  EXPECT_FALSE(own.includeInvisible);
  EXPECT_EQ(own.rectangle, (std::array<float, 4>{1, 2, 3, 4}));
  p = ClipImagesRead(w.Tables(), image);
  pixel = static_cast<const uint8_t*>(p.data);
  EXPECT_EQ(pixel[0], 7);

  w.Pick(zytl::ZyID());
  image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 12.0, nullptr, &image), kOfxStatFailed);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(w.renderManager->requests.size(), 2u);
}

// The two time-warp plug-ins get an image of zeros where there is nothing,
// the output's size when the render has one.
TEST(ClipImages, TimeWarpPluginsGetAZeroFilledImage) {
  for (const char* identifier : {"com.revisionfx.Twixtor", "com.revisionfx.TwixtorVectorsIn"}) {
    ClipImagesWorld w(identifier);
    auto action = w.Interface(3.0);
    OfxPropertySetHandle image = nullptr;
    ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatOK)
        << identifier;
    // Nothing to copy without an output: no pixels at all.
    EXPECT_EQ(ClipImagesRead(w.Tables(), image).rowBytes, 0) << identifier;
    action.reset();

    ClipImagesTexture output(GL_RGBA8, 40, 30);
    auto render = w.Render(3.0);
    auto zeros = AcquireClipImage(w.Request(3.0, nullptr, &output.record), w.Shared("Matte"), 3.0, false, false);
    EXPECT_EQ(zeros->texture.name, 0u);
    OfxPropertySetHandle cpu = PropertySetHandleOf(zeros->CreateImage(nullptr));
    ASSERT_NE(cpu, nullptr) << identifier;
    const ClipImagesProps p = ClipImagesRead(w.Tables(), cpu);
    EXPECT_EQ(p.bounds.x2 - p.bounds.x1, 40) << identifier;
    EXPECT_EQ(p.rowBytes, 40 * zeros->bytesPerPixel) << identifier;
    const auto* bytes = static_cast<const uint8_t*>(p.data);
    int nonZero = 0;
    for (int i = 0; i < p.rowBytes * 30; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 0) << identifier;
  }
  // Any other plug-in: no image.
  ClipImagesWorld other;
  auto action = other.Interface(3.0);
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(other.Tables().imageEffectSuite.clipGetImage(other.Handle("Matte"), 3.0, nullptr, &image), kOfxStatFailed);
}

// An exception on the way stops at the entry, and the context the plug-in
// called from is current again, also after the host switched to one of the
// manager's contexts to find its renderer.
TEST(ClipImages, FailuresStopAtTheEntryWithTheCallersContextCurrent) {
  ClipImagesWorld w;
  w.services.backup = ShareContexts();
  w.renderManager->throwing = true;
  w.Pick(w.picked->ID());
  const platform::GLContextHandles before = platform::CurrentGLContext();
  auto action = w.Interface(3.0);
  OfxPropertySetHandle image = nullptr;
  EXPECT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatErrUnknown);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  w.renderManager->throwing = false;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Matte"), 3.0, nullptr, &image), kOfxStatOK);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  action.reset();
  w.services.backup.reset();
}

// A renderer with its canvas surface: the canvas steps run and the calling
// context is current afterwards. The renderer has no project here, so the
// layer is not drawn: it still lends a blank picture, which the plug-in gets.
TEST(ClipImages, RendererWithACanvasSurface) {
  ClipImagesWorld w;
  std::shared_ptr<lumo::lib::Renderer> full = lumo::CreateLumoRenderer();
  lumo::CreateLumoRendererGLMembers(*full);
  ASSERT_TRUE(full->Surface());
  w.services.renderer = full.get();
  const platform::GLContextHandles before = platform::CurrentGLContext();
  auto action = w.Render(10.0);
  OfxPropertySetHandle image = nullptr;
  ASSERT_EQ(w.Tables().imageEffectSuite.clipGetImage(w.Handle("Source"), 10.0, nullptr, &image), kOfxStatOK);
  EXPECT_EQ(w.Tables().imageEffectSuite.clipReleaseImage(image), kOfxStatOK);
  OfxPropertySetHandle texture = nullptr;
  ASSERT_EQ(w.Tables().openGLRenderSuite.clipLoadTexture(w.Handle("Source"), 10.0, nullptr, nullptr, &texture),
            kOfxStatOK);
  EXPECT_EQ(w.Tables().openGLRenderSuite.clipFreeTexture(texture), kOfxStatOK);
  EXPECT_EQ(platform::CurrentGLContext().context, before.context);
  action.reset();
  w.services.renderer = w.renderer.get();
}

// Lookups of the prepared images while images die on another thread and
// purge the list: each lookup sees whole entries only.
TEST(ClipImages, PreparedImagesSurviveConcurrentPurges) {
  ClipImagesWorld w;
  const std::shared_ptr<ClipInstance> clip = w.Shared("Source");
  std::atomic<bool> done{false};
  std::thread dying([&] {
    for (int i = 0; i < 2000; ++i) {
      auto image = std::make_shared<ImageInstance>(clip, i, i, 1.0f, 1.0f);
      clip->RegisterImage(image);
    }
    done = true;
  });
  size_t seen = 0;
  while (!done) {
    for (const auto& image : clip->PreparedImages()) seen += image->time >= 0 ? 1 : 0;
  }
  dying.join();
  EXPECT_TRUE(clip->PreparedImages().empty());
  {
    std::lock_guard<std::mutex> lock(clip->ImagesMutex());
    EXPECT_TRUE(clip->PreparedImageList().empty());
  }
  (void)seen;
}

TEST(ClipImages, PurgeKeepsTheOrderOfTheLiving) {
  auto a = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 1, 1, 1.0f, 1.0f);
  auto b = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 2, 2, 1.0f, 1.0f);
  auto c = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 3, 3, 1.0f, 1.0f);
  std::vector<std::weak_ptr<ImageInstance>> list{a, b, c};
  {
    auto gone = std::make_shared<ImageInstance>(std::weak_ptr<ClipInstance>(), 4, 4, 1.0f, 1.0f);
    list.insert(list.begin() + 1, gone);
  }
  std::vector<std::shared_ptr<ImageInstance>> held;
  PurgeImageList(list, b.get(), held);
  EXPECT_EQ(held.size(), 3u);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].lock(), a);
  EXPECT_EQ(list[1].lock(), c);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
