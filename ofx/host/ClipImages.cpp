// Where a clip's pixels come from (the render's textures, the effect's own
// layer, a picked layer, or the application's render manager outside a
// render), their conversion to the clip's depth, components and size, and
// the plug-in's image and texture requests.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/gl/GLErrorCheck.h"
#include "foundation/gl/ZyTexture.h"
#include "foundation/texturecache/TextureCache.h"
#include "foundation/xml/PropertyKey.h"
#include "foundation/zytl/matl/Fuzzy.h"
#include "modules/lumo/lumolib/canvas/Canvas.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"
#include "ofx/host/ClipDescriptor.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/ImageInstancePropertySet.h"
#include "ofx/host/ImageInstancePropertySet_GL.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/HandleCasts.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {
namespace {

// OpenFX times become the nearest whole frame, halves upward. Rounded down,
// not toward zero: a time one frame before a layer's media is that frame
// (nothing), not its first.
// Far times are held a long way inside int, so that frame offsets added to
// them cannot overflow.
int WholeFrame(double time) {
  // For example, 2.5 becomes 3, -0.5 becomes 0, and -0.6 becomes -1. NaN fails the first
  // comparison and becomes the lower bound.
  constexpr double kFar = 1e9;
  const double frame = std::floor(time + 0.5);
  if (!(frame > -kFar)) return static_cast<int>(-kFar);
  if (frame >= kFar) return static_cast<int>(kFar);
  return static_cast<int>(frame);
}

bool OnLayerOrClip(const project::AbstractPluginInstance* effect) {
  // Only effects sitting on a layer or clip pass this test; transitions and null do not.
  return effect != nullptr && effect->Kind() == project::AbstractPluginInstance::KindEffect;
}

// A prefix test; an identifier shorter than the prefix simply compares unequal.
bool IsGenArts(const std::string& identifier) { return identifier.compare(0, 12, "com.genarts.") == 0; }

// The record of a texture the image holds from the texture cache.
void FillFromHolder(ImageInstance& image, int contentWidth, int contentHeight) {
  // Callers check that the holder is set before calling.
  const zytl::gl::ZyTexture& held = *image.textureHolder;
  tagKavoTexture& t = image.texture;
  t.name = held.Name();
  t.target = GL_TEXTURE_2D;
  t.internalFormat = static_cast<int32_t>(held.InternalFormat());
  t.allocatedWidth = held.Width();
  t.allocatedHeight = held.Height();
  t.contentWidth = contentWidth;
  t.contentHeight = contentHeight;
  t.contentOffsetX = 0.0f;
  t.contentOffsetY = 0.0f;
  // For example, content 1000 wide in a texture allocated 1024 wide gives an extent of about
  // 0.977.
  t.extentU = held.Width() > 0 ? static_cast<float>(contentWidth) / static_cast<float>(held.Width()) : 0.0f;
  t.extentV = held.Height() > 0 ? static_cast<float>(contentHeight) / static_cast<float>(held.Height()) : 0.0f;
  t.renderScaleX = 1.0f;
  t.renderScaleY = 1.0f;
  image.ownsTexture = true;
}

// Whole frame `s` (the effect's time) lies within the composition the
// effect is drawn in but outside the frames of the clip's layer: the layer
// shows nothing there, whatever the renderer would draw of its picture (a
// still picture is the same at every frame). Outside the composition there
// is no frame of it to follow, and the renderer's picture stands.
bool OutsideLayerFrames(const ClipInstance& clip, int s, project::AbstractPluginInstance* effect,
                        PluginContextInstance* instance) {
  // Only an effect on a parent layer belongs to a composition whose frame count can be checked.
  const auto* onParent = dynamic_cast<const project::EffectInstance*>(effect);
  if (onParent == nullptr || instance == nullptr || instance->GetPluginManager() == nullptr) return false;
  const double first = clip.FrameRangeStart(), last = clip.FrameRangeEnd();
  // A range that is not finite or runs backwards gives no frames to test, so the renderer's
  // picture stands.
  if (!std::isfinite(first) || !std::isfinite(last) || last < first) return false;
  // The small tolerance lets a range end such as 20.0000000001 still include frame 20. Any frame
  // inside the range leaves the picture untouched.
  if (!(s < std::ceil(first - 1e-9) || s > std::floor(last + 1e-9))) return false;
  const std::shared_ptr<project::Project> project =
      instance->GetPluginManager()->CurrentProjectForEffectInstance(effect);
  const auto composition =
      project ? project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onParent->ParentTimelineID())
              : nullptr;
  if (!composition) return false;
  // The effect's frame is turned into a composition frame by the instance's start. For example, s
  // 5 with start 100 is checked as frame 105.
  const double frame = s + instance->StartFrame();
  return frame >= 0 && frame < composition->Settings().FrameCount();
}

// Nothing in `texture`: what a layer shows at a frame outside its own, even
// when the renderer draws its picture there (a still picture is the same
// picture at every frame). Through a draw framebuffer of its own; the
// bindings (the read one untouched) and the clear state are put back.
void ClearTexture(const tagKavoTexture& texture) {
  // A texture with name 0 was never drawn, so there is nothing to clear.
  if (texture.name == 0) return;
  GLint framebuffer = 0, scissor = GL_FALSE;
  GLfloat colour[4] = {0, 0, 0, 0};
  GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  // The draw binding, scissor, clear colour and write mask are read here and restored after the
  // clear.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  scissor = glIsEnabled(GL_SCISSOR_TEST);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  GLuint own = 0;
  glGenFramebuffers(1, &own);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, own);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.name, 0);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glDeleteFramebuffers(1, &own);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glColorMask(mask[0], mask[1], mask[2], mask[3]);
  zytl::gl::GLCheckRuntimeErrors();
}

int ConvertedFormat(Properties::PixelDepth depth, Properties::ImageComponent components, bool genArts) {
  // Any other component set uses the RGBA column.
  const int column = components == Properties::ImageComponentRGBA  ? 0
                     : components == Properties::ImageComponentRGB ? 1
                     : components == Properties::ImageComponentAlpha ? 2
                                                                      : 0;
  static const int kByte[3] = {GL_RGBA, GL_RGB, GL_R8};
  static const int kShort[3] = {GL_RGBA16F, GL_RGB16F, GL_R16F};
  static const int kFloat[3] = {GL_RGBA32F, GL_RGB32F, GL_R32F};
  switch (depth) {
    case Properties::BitDepthByte: return kByte[column];
    case Properties::BitDepthShort:
      // For GenArts plug-ins, 16-bit RGBA and RGB use normalized 16-bit formats instead of half
      // float; alpha keeps R16F.
      if (genArts && column == 0) return GL_RGBA16;
      if (genArts && column == 1) return GL_RGB16;
      return kShort[column];
    case Properties::BitDepthFloat: return kFloat[column];
    // An unknown depth falls back to 8-bit RGBA.
    default: return GL_RGBA;
  }
}

// The size of a converted texture: the clip's region at the render scale,
// within what GL can allocate; the content size where that is not a number.
int ConvertedSide(double extent, float scale, int contentSide) {
  // For example, an extent of 1920 at scale 0.5 gives 960, held between 1 and the GL limit and
  // truncated.
  const double side = extent * static_cast<double>(scale);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // A failed or zero query still leaves a usable upper bound of 1.
  if (maxSize < 1) maxSize = 1;
  if (!std::isfinite(side)) return std::clamp(contentSide, 1, static_cast<int>(maxSize));
  const double bounded = std::clamp(side, 1.0, static_cast<double>(maxSize));
  return static_cast<int>(bounded);
}

// Steps 1-5 of the conversion test and the conversion itself; the image's
// texture is replaced by one of the clip's format and the region's size.
void ConvertIfNeeded(ImageInstance& image, const ClipImageRequest& request, const ClipInstance& clip,
                     bool renderSide, bool checkFormat, const OfxRectD& region, const std::string& pluginIdentifier) {
  const float scale = request.renderScale;
  const double width = region.x2 - region.x1;
  const double height = region.y2 - region.y1;
  const tagKavoTexture old = image.texture;
  // p and q are the scales at which the texture's content actually covers the region. With a
  // zero-sized region, both equal the render scale and the scale test passes.
  double p = scale, q = scale;
  if (width != 0 && height != 0) {
    // For example, content 960 wide with pixel aspect 1 over a region 1920 wide gives p = 0.5,
    // which matches a render scale of 0.5.
    p = old.contentWidth * static_cast<double>(request.pixelAspectRatio) / width;
    q = old.contentHeight / height;
  }
  const bool genArts = IsGenArts(pluginIdentifier);
  // Without a format check, only size and scale can trigger a conversion. GenArts plug-ins never
  // accept an RGBA16F texture.
  const bool formatMatches =
      !checkFormat || (Properties::PixelDepthFromGLFormat(old.internalFormat) == clip.CurrentPixelDepth() &&
                       !(genArts && old.internalFormat == GL_RGBA16F));
  // A padded texture, allocated larger than its content, is always converted to an exact-sized
  // one.
  const bool sizeMatches = old.allocatedWidth == old.contentWidth && old.allocatedHeight == old.contentHeight;
  // The two differences are summed against 0.01, so a combined drift of 0.005 in p and 0.005 in q
  // still matches.
  const bool scaleMatches = !(std::fabs(p - scale) + std::fabs(q - scale) > 0.01);
  if (formatMatches && sizeMatches && scaleMatches) return;

  const int format = ConvertedFormat(clip.CurrentPixelDepth(), clip.CurrentComponents(), genArts);
  const int newWidth = ConvertedSide(width, scale, old.contentWidth);
  const int newHeight = ConvertedSide(height, scale, old.contentHeight);
  // Drawn in the image's own context, whose framebuffer takes the pass;
  // what this context drew into the texture must reach it first.
  glFlush();
  ScopedContextSwitch own(image.contextPair);
  std::shared_ptr<zytl::gl::ZyTexture> made;
  // The renderer's pool is used only on the render side and only when the renderer has both a pool
  // and a resource manager; otherwise the shared texture cache supplies the texture.
  const bool fromPool = renderSide && image.renderer != nullptr && image.renderer->GetResourcePool() &&
                        image.renderer->GetResourceManager();
  if (fromPool) {
    made = image.renderer->GetResourcePool()->GetTexture(newWidth, newHeight, static_cast<uint32_t>(format),
                                                         lumo::lib::SizeMode_Exact, GL_RGBA, GL_FLOAT, 0, nullptr);
  } else {
    made = GetTextureCache()->AcquireTexture(newWidth, newHeight, static_cast<uint32_t>(format), true);
  }
  // If no texture can be made, the image keeps its original texture.
  if (!made) return;
  tagKavoTexture converted{};
  converted.name = made->Name();
  converted.target = GL_TEXTURE_2D;
  converted.internalFormat = format;
  converted.allocatedWidth = made->Width();
  converted.allocatedHeight = made->Height();
  converted.contentWidth = newWidth;
  converted.contentHeight = newHeight;
  converted.extentU = static_cast<float>(newWidth) / static_cast<float>(made->Width());
  converted.extentV = static_cast<float>(newHeight) / static_cast<float>(made->Height());
  converted.renderScaleX = 1.0f;
  converted.renderScaleY = 1.0f;
  std::array<float, 16> matrix{};
  // The request's projection is copied into a fixed array of 16 floats; without one, the helper's
  // default matrix is used.
  if (request.clipMatrix != nullptr) std::copy(request.clipMatrix, request.clipMatrix + 16, matrix.begin());
  const PluginRenderHelper::Matrix clipMatrix =
      request.clipMatrix != nullptr ? PluginRenderHelper::Matrix(matrix) : PluginRenderHelper::Matrix();
  std::shared_ptr<PluginRenderHelper> helper;
  if (auto pair = image.contextPair.lock()) helper = pair->RenderHelper();
  // When the image's pair has no helper, or the pair is gone, the context manager's helper draws
  // instead.
  if (!helper) helper = OpenGLContextManager::Instance()->RenderHelper();
  helper->DrawTextureToTexture(old, converted, clipMatrix, request.width, request.height);
  if (fromPool) {
    // The pool texture is reserved with the resource manager. An old texture the image owned is
    // released there too, unless the cache holder still holds it.
    image.renderer->GetResourceManager()->ReserveTexture(made);
    if (image.ownsTexture && old.name != 0 && !image.textureHolder)
      image.renderer->GetResourceManager()->ClearReservedTexture(old.name);
  } else {
    // An old cache texture goes back to the cache.
    image.textureHolder = made;
  }
  image.texture = converted;
  image.ownsTexture = true;
}

}  // namespace

int ResolutionForScale(float scale, int qualityMode) {
  // For example, scale 1.0 gives 3 in quality mode 1 and 2 in mode 0.
  if (zytl::matl::FuzzyEqualFloat(scale, 0.25f)) return 0;
  if (zytl::matl::FuzzyEqualFloat(scale, 0.5f)) return 1;
  return qualityMode == 1 ? 3 : 2;
}

std::shared_ptr<ImageInstance> AcquireClipImage(const ClipImageRequest& request, std::weak_ptr<ClipInstance> clip,
                                                double time, bool checkFormat, bool noConversion) {
  // The image is made before the clip is checked, so a vanished clip still yields an image, with
  // an empty texture.
  auto image = std::make_shared<ImageInstance>(clip, time, request.renderTime, request.renderScale,
                                               request.pixelAspectRatio, request.contextPair, request.renderer,
                                               request.outputTexture);
  const std::shared_ptr<ClipInstance> held = clip.lock();
  if (!held) return image;
  PluginContextInstance* instance = held->Owner();
  const PluginContextInstance::PluginModifyParam_Guard guard(instance);
  // s is the requested frame and l the frame being rendered; equal values mean the request is for
  // the current render frame.
  const int s = WholeFrame(time);
  const int l = WholeFrame(request.renderTime);
  // With no owning instance, the call is treated as render side.
  const bool renderSide = instance == nullptr || instance->IsRenderCall();
  project::AbstractPluginInstance* effect = request.effectInstance;
  const auto* onParent = dynamic_cast<const project::EffectInstance*>(effect);
  const double startFrame = instance != nullptr ? instance->StartFrame() : 0.0;
  lumo::lib::Renderer* renderer = request.renderer;
  const int resolution = ResolutionForScale(request.renderScale, request.qualityMode);

  if (held->HasSourcePicker()) {
    if (OnLayerOrClip(effect) && effect->Properties() && instance != nullptr) {
      const int ms = instance->FrameToMs(time);
      const std::string key = MakePropertyKey(held->Name());
      // The picked layer is read at the requested time, since the picked source is looked up by
      // time.
      const zytl::ZyID layerID = project::ValueAtTimeAs<zytl::ZyID>(*effect->Properties(), key, ms);
      bool includeInvisible = true;
      project::AbstractPluginManager* manager = instance->GetPluginManager();
      const std::shared_ptr<project::Project> project =
          manager != nullptr ? manager->CurrentProjectForEffectInstance(effect) : nullptr;
      if (project && onParent != nullptr) {
        const auto composition =
            project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), onParent->ParentTimelineID());
        const auto layer = composition ? composition->FindLayerByID(layerID) : nullptr;
        // The check box is consulted only when the picked layer is a grade layer; for any other
        // layer, invisible layers are included.
        if (layer && layer->Kind() == project::LayerKindGrade)
          includeInvisible = !project::ValueAtTimeAs<bool>(*effect->Properties(), IgnoreInvisibleKey(key), ms);
      }
      // A null pick draws nothing and leaves the texture empty.
      if (!(layerID == zytl::ZyID())) {
        if (!renderSide) {
          const float none[4] = {0, 0, 0, 0};
          int width = 0, height = 0;
          // Outside a render, the picked layer is drawn into a cache texture over a transparent
          // background.
          if (image->RenderOutsideRender(request, layerID, s, &width, &height, none, includeInvisible) &&
              image->textureHolder)
            FillFromHolder(*image, width, height);
        } else if (renderer != nullptr) {
          // At the render frame with an output texture, the composition's texture for that frame
          // is used. Otherwise the frame is counted from the clip's range start. For example, s
          // 12, start 100 and range start 10 give frame 102.
          if (s == l && request.outputTexture != nullptr) {
            renderer->GetLayerTextureInCurrentComposition(layerID, s + static_cast<int>(startFrame), includeInvisible,
                                                          resolution, 0, &image->texture);
          } else {
            const int frame = static_cast<int>(s + static_cast<int>(startFrame) - held->FrameRangeStart());
            renderer->GetLayerTexture(layerID, includeInvisible, frame, resolution, 1, zytl::ZyID(), &image->texture,
                                      false);
          }
          image->ownsTexture = true;
        }
        // Cleared after drawing, so a frame outside the layer's span reads as empty even though
        // the renderer filled it.
        if (OutsideLayerFrames(*held, s, effect, instance)) ClearTexture(image->texture);
      }
    }
  } else if (held->Name() == kOfxImageEffectOutputClipName) {
    // The output clip shares the request's output texture instead of drawing one.
    if (request.outputTexture != nullptr) {
      image->texture = *request.outputTexture;
      image->isOutput = true;
    }
  } else if (s != l || request.sourceTexture == nullptr) {
    // This branch covers other input clips, at a frame other than the render frame or without a
    // source texture.
    if (OnLayerOrClip(effect) && onParent != nullptr) {
      const std::array<float, 4>& rectangle = onParent->Rectangle();
      if (renderSide) {
        if (renderer != nullptr) {
          // The renderer's quality is switched to this request's resolution for the draw and
          // restored afterwards, including when the draw throws.
          int& quality = renderer->Settings().qualityIndex;
          const int saved = quality;
          quality = resolution;
          try {
            // The layer below this effect: its content and the effects before
            // this one, never this effect (which would render inside itself).
            renderer->GetLayerTexture(onParent->ParentID(), false, s, resolution, 7, onParent->ID(), &image->texture,
                                      false);
          } catch (...) {
            quality = saved;
            throw;
          }
          quality = saved;
          image->ownsTexture = true;
        }
      } else {
        int width = 0, height = 0;
        // Outside a render, the parent layer is drawn without its invisible layers.
        image->RenderOutsideRender(request, onParent->ParentID(), s, &width, &height, rectangle.data(), false);
        if (image->textureHolder) FillFromHolder(*image, width, height);
      }
      if (OutsideLayerFrames(*held, s, effect, instance)) ClearTexture(image->texture);
    } else if (const auto* transition = dynamic_cast<const project::Transition*>(effect);
               transition != nullptr && renderSide && renderer != nullptr && instance != nullptr) {
      // A transition's clip at another frame: the sequence clip it stands
      // for, drawn at that frame of the sequence (the transition starts
      // where it is placed on the clip it sits on).
      project::AbstractPluginManager* manager = instance->GetPluginManager();
      const std::shared_ptr<project::Project> project =
          manager != nullptr ? manager->CurrentProjectForEffectInstance(effect) : nullptr;
      const std::shared_ptr<project::EditorSequence> sequence = project ? project->Sequence() : nullptr;
      // The transition sits on its from-object, or on its to-object when there is no from-object.
      const zytl::ZyID& carrying =
          transition->FromObject().IsNull() ? transition->ToObject() : transition->FromObject();
      const zytl::ZyID& shown =
          held->Name() == kOfxImageEffectTransitionSourceFromClipName ? transition->FromObject() : transition->ToObject();
      const std::shared_ptr<project::VisualObject> on = sequence ? sequence->FindVisualObjectByID(carrying) : nullptr;
      const std::shared_ptr<project::VisualObject> object = sequence ? sequence->FindVisualObjectByID(shown) : nullptr;
      if (on && object) {
        // For example, a carrying clip starting at 100, a relative start of 20, s = 5 and a shown
        // clip starting at 110 give frame 15.
        const long long frame = static_cast<long long>(on->StartFrame()) + transition->RelativeStartFrame() + s -
                                object->StartFrame();
        // Clamped so that a far-off frame cannot overflow the renderer's int frame argument.
        renderer->GetLayerTexture(shown, false, static_cast<int>(std::clamp<long long>(frame, INT_MIN, INT_MAX)),
                                  resolution, 7, zytl::ZyID(), &image->texture, false);
        image->ownsTexture = true;
      }
    }
  } else {
    // At the render frame with a source texture, the render's own texture is copied.
    const std::shared_ptr<PluginContext> context = instance != nullptr ? instance->Context() : nullptr;
    const bool transition = context && context->Context() == Properties::ContextTransition;
    const tagKavoTexture* copied = request.sourceTexture;
    // In a transition, every clip not named as the from-clip takes the second source texture.
    if (transition && held->Name() != kOfxImageEffectTransitionSourceFromClipName)
      copied = request.secondSourceTexture;
    if (copied != nullptr) image->texture = *copied;
  }

  OfxRectD region{0, 0, 0, 0};
  // The clip's region at the render time sets the size a converted texture is given.
  held->GetRegionOfDefinition(effect, request.renderTime, &region);
  // An image with no texture, or a caller that forbids conversion, keeps the texture exactly as
  // acquired.
  if (image->texture.name != 0 && !noConversion) {
    const std::string identifier = instance != nullptr ? instance->Identifier() : std::string();
    ConvertIfNeeded(*image, request, *held, renderSide, checkFormat, region, identifier);
  }
  return image;
}

namespace {

// The orthographic projection of the unit square, depth -1..1.
constexpr float kUnitSquare[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

bool IsIdentityAction(const char* name) {
  // A null action name is never the identity action.
  return name != nullptr && std::strcmp(name, kOfxImageEffectActionIsIdentity) == 0;
}

}  // namespace

// Shared by clipGetImage (`asTexture` false) and clipLoadTexture.
static OfxStatus FetchClipImage(ClipInstance& self, double time, const OfxRectD* region, bool asTexture,
                                OfxPropertySetHandle* out) {
  // A clip whose instance is gone cannot fetch anything.
  PluginContextInstance* instance = self.Owner();
  if (instance == nullptr) return kOfxStatFailed;
  const bool renderSide = instance->IsRenderCall();
  // A thread of the plug-in's own, or a worker, has no context of the
  // host's: making one current there would take it from the thread the
  // action runs on. What needs GL is refused there.
  bool foreignThread = false;
  // A thread that has a GL context current is never treated as foreign. Without one, only the
  // thread running the current action passes.
  const platform::EglContextHandle current = platform::CurrentGLContextHandle();
  if (current == nullptr) {
    const std::shared_ptr<PluginActionHelper> action = instance->CurrentPluginAction();
    foreignThread = !action || action->thread != std::this_thread::get_id();
  }
  const std::vector<std::shared_ptr<ImageInstance>> prepared = self.PreparedImages();
  if (renderSide) {
    // A frame the render road prepared is never drawn twice.
    for (const std::shared_ptr<ImageInstance>& image : prepared) {
      // A prepared image within half a frame of the request counts as the requested frame. The
      // first such image in the list is used.
      if (std::fabs(image->time - time) > 0.5) continue;
      std::lock_guard<std::recursive_mutex> lock(image->mutex);
      // A batch already read back hands out CPU images without GL.
      if (foreignThread && (asTexture || image->cpuImageCount == 0)) return kOfxStatFailed;
      if (asTexture) {
        if (image->texture.name == 0) return kOfxStatFailed;
        *out = PropertySetHandleOf(image->CreateTexture(current));
        return kOfxStatOK;
      }
      ImageInstancePropertySet* cpu = image->CreateImage(region);
      if (cpu == nullptr) return kOfxStatFailed;
      *out = PropertySetHandleOf(cpu);
      return kOfxStatOK;
    }
  }

  if (foreignThread) return kOfxStatFailed;
  // Whatever happens below, the caller's context is current again after.
  ScopedContextSwitch restore(OpenGLContext::Current());
  PluginManagerServices* services = instance->Manager();
  // With no renderer available, a context is made current so that one can be obtained. On the
  // render side, the main context is used when images were prepared, otherwise a backup context;
  // outside a render, the backup context is always used.
  lumo::lib::Renderer* renderer = services != nullptr ? services->GetLumoRenderer(false) : nullptr;
  if (renderer == nullptr && services != nullptr) {
    std::shared_ptr<OpenGLContext> context;
    if (renderSide)
      context = !prepared.empty() ? services->GetLumoContext() : services->GetLumoBackupContext(false);
    else
      context = services->GetLumoBackupContext(true);
    if (context) {
      context->MakeCurrent();
      renderer = services->GetLumoRenderer(false);
    }
  }

  std::shared_ptr<ClipInstance> shared;
  // The clip's shared owner is found in the instance's list; a clip missing from that list fails.
  for (const auto& clip : instance->Clips())
    if (clip.get() == &self) shared = clip;
  if (!shared) return kOfxStatFailed;
  // Outside a render, a CPU image can still be drawn without a renderer; textures and render-side
  // images cannot.
  if (renderer == nullptr && (asTexture || renderSide)) return kOfxStatFailed;

  bool hostWasCurrent = false;
  const std::shared_ptr<AbstractContextPair> pair =
      OpenGLContextManager::Instance()->PairForCurrentContext(&hostWasCurrent);
  // On the render side, a CPU image is drawn with the host's context current when the host's
  // context was current on entry.
  if (!asTexture && renderSide && hostWasCurrent && renderer != nullptr) pair->MakeHostCurrent();
  const bool identity = IsIdentityAction(instance->CurrentActionName());
  // A renderer without a surface has no canvas to keep out of the way.
  const std::shared_ptr<lumo::lib::CanvasSurface> surface =
      renderSide && renderer != nullptr ? renderer->Surface() : nullptr;
  // When images were prepared, or the plug-in is asking whether it is an identity, the current
  // canvas stays attached to the framebuffer and bound on texture unit 0. Otherwise the surface
  // itself is bound.
  const bool keepCanvas = !prepared.empty() || identity;
  if (surface) {
    if (keepCanvas) {
      if (!hostWasCurrent) pair->MakeHostCurrent();
      const lumo::lib::CanvasPtr& canvas = surface->CurrentCanvas();
      const GLuint name = canvas ? canvas->TextureName() : 0;
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, name);
    } else {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, 0);
      surface->Bind();
    }
  }

  ClipImageRequest request;
  request.contextPair = pair;
  request.effectInstance = instance->CurrentEffectInstance();
  request.renderer = renderer;
  request.renderScale = instance->CurrentRenderScale();
  request.pixelAspectRatio = instance->CurrentPixelAspectRatio();
  request.renderTime = time;
  // Quality mode 1 makes a full-scale request resolve to resolution 3.
  request.qualityMode = 1;
  // With the unit-square projection and a 1 by 1 size, DrawTextureToTexture maps the whole source
  // onto the whole converted texture.
  request.clipMatrix = kUnitSquare;
  request.width = 1;
  request.height = 1;
  bool checkFormat = false;
  if (asTexture) {
    const std::shared_ptr<PluginContext> context = instance->Context();
    const Properties::ImageEffectOpenGLRenderSupportedEnum gl =
        context && context->GetPlugin() != nullptr ? context->GetPlugin()->Descriptor().OpenGLRenderSupported()
                                                   : Properties::OpenGLRenderSupportedFalse;
    // The format is checked only for textures, and only when the plug-in declares OpenGL rendering
    // as supported or needed.
    checkFormat = gl == Properties::OpenGLRenderSupportedTrue || gl == Properties::OpenGLRenderSupportedNeeded;
  }
  const std::shared_ptr<ImageInstance> image = AcquireClipImage(request, shared, time, checkFormat, false);

  if (surface) {
    // The surface binding made above is undone here. For textures the surface is unbound; for CPU
    // images it is detached and the default framebuffer is bound.
    if (!keepCanvas) {
      if (asTexture) {
        surface->Unbind(false);
      } else {
        surface->Detach(false);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        zytl::gl::GLCheckRuntimeErrors();
      }
    } else if (!hostWasCurrent) {
      pair->MakeOwnCurrent();
    }
  }

  // The image is held for the current action. Each later failure releases it again, so no held
  // image is left without a handle to it.
  if (!instance->HoldForCurrentAction(image)) return kOfxStatFailed;
  if (asTexture) {
    // Nothing drawn: no texture to hand out.
    if (image->texture.name == 0) {
      instance->ReleaseFromCurrentAction(image);
      return kOfxStatFailed;
    }
    *out = PropertySetHandleOf(image->CreateTexture());
    return kOfxStatOK;
  }
  // The region is passed on unchanged to CreateImage.
  ImageInstancePropertySet* cpu = image->CreateImage(region);
  if (cpu == nullptr) {
    instance->ReleaseFromCurrentAction(image);
    return kOfxStatFailed;
  }
  *out = PropertySetHandleOf(cpu);
  return kOfxStatOK;
}

OfxStatus ClipInstance::GetImage(double time, const OfxRectD* region, OfxPropertySetHandle* image) {
  // Same fetch as LoadTexture, but it hands out a CPU image.
  return FetchClipImage(*this, time, region, false, image);
}

OfxStatus ClipInstance::LoadTexture(double time, const char*, const OfxRectD* region, OfxPropertySetHandle* texture) {
  // The requested format argument is not used here.
  return FetchClipImage(*this, time, region, true, texture);
}

}  // namespace kavo::pendrel::OFX
