// The render of an OpenFX plug-in used as a 2D effect: the preparatory
// actions and the input images in the renderer's context, the render
// actions under the render lock in the context pair's own context, and an
// identity, an abort or a failed render turned into a copy of the source.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/context/ScopedRenderContext.h"
#include "foundation/util/KavoErrors.h"
#include "foundation/util/ScopeExit.h"
#include "kavo/KavoRenderRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/host/PluginManagerServices.h"
#include "ofx/packages/PluginPackage.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/plugin/PluginContext.h"
#include "ofx/wrappers/OFX2DRender.h"
#include "ofx/wrappers/OFXPlugin2DEffectWrapper.h"
#include "ofx/wrappers/OFXWrapperSlots.h"
#include "ofx/wrappers/PluginGLState.h"
#include "ofx/wrappers/RenderLock.h"
#include "ofx/wrappers/RenderSteps.h"
#include "ofxImageEffect.h"
#include "siblings/project/layers/AbstractLayer.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/VisualObject.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel::OFX {

int ClampedRenderFrame(int frame, int frameCount) {
  if (frame < 0) frame = 0;
  if (frameCount > 0 && frame >= frameCount) frame = frameCount - 1;
  return frame;
}

bool PrefetchesEveryFrame(const std::vector<ClipRenderNeeds>& clips, const std::string& pluginIdentifier) {
  if (pluginIdentifier.find("mocha") != std::string::npos) return false;
  double frames = 0.0;
  for (const ClipRenderNeeds& clip : clips)
    for (const OfxRangeD& range : clip.frameRanges) frames += range.max - range.min + 1.0;
  return std::isfinite(frames) && frames < 10.0;
}

namespace {

// Rounded down, not toward zero: a region starting at x = 50 shrinks the
// layer by 50 whole pixels, one starting at -20 grows it by 20, so that the
// output lands where the plug-in drew it.
int TruncatedGrowth(double value) {
  if (!std::isfinite(value)) return 0;
  value = std::floor(value);
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

RenderGrowth GrowthOfRegion(const OfxRectD& r, int width, int height, float pixelAspectRatio) {
  RenderGrowth growth;
  const double aspect = pixelAspectRatio;
  if (!(r.x2 > r.x1) || !(r.y2 > r.y1) || !std::isfinite(r.x1) || !std::isfinite(r.x2) || !std::isfinite(r.y1) ||
      !std::isfinite(r.y2) || !(aspect > 0.0))
    return growth;
  growth.left = TruncatedGrowth(0.5 - r.x1 / aspect);
  growth.right = TruncatedGrowth(r.x2 / aspect - width + 0.5);
  growth.top = TruncatedGrowth(r.y2 - height + 0.5);
  growth.bottom = TruncatedGrowth(0.5 - r.y1);
  return growth;
}

using namespace renderstep;

bool RenderWithFallback(PluginContextInstance* instance, project::AbstractPluginInstance* effectInstance, double time,
                        int width, int height, float pixelAspectRatio, float renderScale,
                        const PluginContextInstance::LayerList& layers, const tagKavoTexture& target,
                        bool* useOpenGL, const tagKavoTexture& source, const RenderActionOptions& options,
                        PluginGLShadow* known) {
  // Between the guards below only the host touches the context: each guard
  // takes what the one before put back, with the host's changes entered.
  PluginGLShadow local;
  PluginGLShadow& shadow = known != nullptr ? *known : local;
  {
    PluginGLState state(kOfxImageEffectActionBeginSequenceRender, &shadow);
    if (!instance->BeginSequenceRender(effectInstance, time, width, height, renderScale, pixelAspectRatio, layers))
      return false;
  }
  Detach();
  glViewport(0, 0, target.contentWidth, target.contentHeight);
  shadow.Viewport(0, 0, target.contentWidth, target.contentHeight);
  UnbindTexturing();
  shadow.UnitZero(0, false);
  FlushAndFinish();

  if (options.afterBegin) {
    options.afterBegin();
    shadow.Forget();
  }
  const bool aborted = IsAborted(options.renderer);
  bool rendered = aborted;
  if (!aborted) {
    PluginGLState state(kOfxImageEffectActionRender, &shadow);
    rendered =
        instance->RenderAction(effectInstance, time, width, height, renderScale, pixelAspectRatio, layers, *useOpenGL);
  }
  if (!rendered) {
    const std::shared_ptr<PluginContext> context = instance->Context();
    const bool needed =
        context && context->Descriptor().OpenGLRenderSupported() == Properties::OpenGLRenderSupportedNeeded;
    if (*useOpenGL && !needed && !IsAborted(options.renderer)) {
      std::fputs("\tGPU Render failed: reverting to cpu\n", stdout);
      *useOpenGL = false;
      {
        PluginGLState state(kOfxActionOpenGLContextDetached, &shadow);
        instance->ContextDetached(effectInstance);
      }
      PluginGLState state(kOfxImageEffectActionRender, &shadow);
      rendered =
          instance->RenderAction(effectInstance, time, width, height, renderScale, pixelAspectRatio, layers, false);
    }
    if (!rendered) std::fputs("\tRender failed!\n", stdout);
    std::fflush(stdout);
  }

  // The end-sequence action, and the caller's settling of the images, run
  // while the rasteriser still draws what the render sent: the caller waits
  // for it before it switches contexts.
  glFlush();
  Detach();
  if (options.bindSourceAfter) {
    BindSource(source);
    shadow.UnitZero(source.name, true);
  } else {
    UnbindTexturing();
    shadow.UnitZero(0, false);
  }
  {
    PluginGLState state(kOfxImageEffectActionEndSequenceRender, &shadow);
    instance->EndSequenceRender(effectInstance, time, width, height, renderScale, pixelAspectRatio, layers);
  }
  return rendered;
}

int OFXPlugin2DEffectWrapper::Render(project::EffectInstance* instance, LayerChain& layers,
                                     kavo::lumo::lib::Renderer* renderer, unsigned int, tagKavoTexture& source,
                                     tagKavoTexture& output, int width, int height, float renderScale,
                                     int resolutionMode, float pixelAspectRatio, bool, float*, float* clipMatrix,
                                     float*, float*, float*, int, int, int, int frame, int length, int growLeft,
                                     int growRight, int growTop, int growBottom) {
  int result = KavoSuccess;
  // Released last, once the host context is back.
  RenderLock whole;
  const double time = ClampedRenderFrame(frame, length);
  if (width > 0 && height > 0)
    renderScale = std::max(static_cast<float>(output.contentHeight) / static_cast<float>(height),
                           static_cast<float>(output.contentWidth) / static_cast<float>(width));

  std::optional<ScopedRenderContext> guard;
  std::shared_ptr<AbstractContextPair> pair;
  std::optional<HostFramebuffer> framebuffer;
  PluginGLShadow local;
  PluginGLShadow* shadow = &local;
  // A render left by an exception may stop between two guards, with the
  // own context's state unknown.
  bool settled = false;
  const zytl::ScopeExit forgetUnlessSettled([&] {
    if (!settled) shadow->Forget();
  });
  try {
    const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(instance);
    // The images, regions and frames a render prepares live on the
    // instance's clips, and its own context is current from the switch
    // below to the switch back (where another thread's render may have to
    // detach the instance from it): two renders of one instance never
    // overlap, from before the switch to after the switch back.
    if (ofx) whole = AcquireWholeRenderLock(*ofx);
    PluginManagerServices* services = plugin->Package() != nullptr ? plugin->Package()->Manager() : nullptr;
    // The context current from here on, once known: each query of it is a
    // system call under the vendor-neutral dispatch.
    std::optional<platform::EglContextHandle> current;
    if (services != nullptr) {
      // Without a renderer context the caller's context is taken as the
      // renderer's.
      // The render thread mostly calls with it current already: switching
      // to the same context again costs a context switch in the driver.
      if (const std::shared_ptr<OpenGLContext> lumo = services->GetLumoContext(); lumo && lumo->Context() != nullptr) {
        if (IsCurrentAsIs(*lumo)) {
          current = lumo->Context();
        } else {
          lumo->MakeCurrent();
          // A context without a display is never made current.
          if (lumo->Handles().display != nullptr) current = lumo->Context();
        }
      }
    }
    const std::shared_ptr<OpenGLContextManager> contexts = OpenGLContextManager::Instance();
    if (current) {
      // The host context's pair keeps a framebuffer for renders like this one.
      bool hostCurrent = false;
      pair = contexts->PairForContext(*current, &hostCurrent);
      framebuffer.emplace(hostCurrent ? pair.get() : nullptr);
      guard.emplace(contexts, *current, true);
    } else {
      framebuffer.emplace();
      guard.emplace(contexts);
    }
    pair = guard->Pair();
    // The own context's state as this road last left it, when nothing else
    // switched there since; else a record for this render only.
    if (guard->Switched() && pair->OwnShadow() != nullptr) shadow = pair->OwnShadow();

    if (ofx) ofx->ClearRenderError();
    // The renderer placed the target by the growth it was told: the output
    // lies there in the layer's coordinates, for this render only.
    if (ofx) ofx->SetOutputPlacement({width, height, growLeft, growRight, growTop, growBottom});
    const zytl::ScopeExit unplace([&] {
      if (ofx) ofx->SetOutputPlacement({});
    });
    if (width > 0 && height > 0 && ofx && !IsAborted(renderer)) {
      const auto support = plugin->Descriptor().OpenGLRenderSupported();
      bool useOpenGL =
          support == Properties::OpenGLRenderSupportedTrue || support == Properties::OpenGLRenderSupportedNeeded;
      std::vector<ClipRenderNeeds> clips = ofx->CollectInputClips();
      std::string identityClip;
      double identityTime = time;
      bool identity = false;
      {
        // The preparatory actions run in the own context too: what they
        // leave there is put back once, after the last.
        const platform::VouchedGLCurrency followed;
        PluginGLState state("the preparatory actions", shadow);
        ofx->UpdateOutputDepth(instance, output);
        ofx->GetRegionsOfInterest(instance, time, width, height, renderScale, pixelAspectRatio, layers, clips);
        ofx->GetFramesNeeded(instance, time, width, height, renderScale, pixelAspectRatio, layers, clips);
        identity = ofx->IsIdentity(instance, time, width, height, renderScale, pixelAspectRatio, layers, identityClip,
                                   identityTime);
      }

      ClipImageRequest request;
      request.contextPair = pair;
      request.effectInstance = instance;
      request.renderer = renderer;
      request.sourceTexture = &source;
      request.outputTexture = &output;
      request.renderScale = renderScale;
      request.pixelAspectRatio = pixelAspectRatio;
      request.renderTime = time;
      request.qualityMode = resolutionMode;
      request.clipMatrix = clipMatrix;
      request.width = width;
      request.height = height;

      if (identity || IsAborted(renderer)) {
        CopyIdentity(*pair, *ofx, request, identityClip, identityTime, source);
      } else {
        pair->MakeHostCurrent();
        std::vector<std::shared_ptr<ImageInstance>> images;
        {
          auto action = ofx->BeginPluginAction(instance, kOfxImageEffectActionRender, time, true, width, height,
                                               renderScale, pixelAspectRatio);
          if (const std::shared_ptr<ClipInstance> out = IdentityClip(*ofx, kOfxImageEffectOutputClipName);
              out && out->Name() == kOfxImageEffectOutputClipName)
            images.push_back(AcquireClipImage(request, out, time, true, false));
          const bool everyFrame = PrefetchesEveryFrame(clips, plugin->Identifier());
          const auto fetch = [&](const ClipRenderNeeds& entry, double t) {
            AttachTarget(output);
            BindSource(source);
            images.push_back(AcquireClipImage(request, entry.clip, t, useOpenGL, false));
          };
          for (const ClipRenderNeeds& entry : clips) {
            if (IsAborted(renderer)) break;
            if (!everyFrame) {
              if (!entry.frameRanges.empty()) fetch(entry, time);
              continue;
            }
            for (const OfxRangeD& range : entry.frameRanges) {
              for (double t = range.min; t <= range.max && !IsAborted(renderer); t += 1.0) fetch(entry, t);
            }
          }
        }
        for (const std::shared_ptr<ImageInstance>& image : images) {
          if (IsAborted(renderer)) break;
          if (!image) continue;
          if (const std::shared_ptr<ClipInstance> clip = image->clip.lock()) clip->RegisterImage(image);
        }

        bool rendered = false;
        {
          RenderLock lock = AcquireRenderLock(*ofx);
          Detach();
          UnbindTexturing();
          FlushAndFinish();
          // From the switch on, the context current is the one switched to
          // but while plug-in code runs.
          const platform::VouchedGLCurrency followed;
          // Only the host context was touched since the preparatory actions.
          if (shadow == pair->OwnShadow()) {
            pair->MakeOwnCurrentKeepingShadow();
          } else {
            pair->MakeOwnCurrent();
          }
          // Mostly attached already: then no plug-in code runs, and no guard is needed.
          if (useOpenGL && ofx->AttachedContextPair() != pair) {
            PluginGLState state(kOfxActionOpenGLContextAttached, shadow);
            ofx->ContextAttached(instance, pair);
          }
          rendered = RenderWithFallback(ofx.get(), instance, time, width, height, pixelAspectRatio, renderScale,
                                        layers, output, &useOpenGL, source, RenderActionOptions(), shadow);
        }
        // On failure the picture below the effect is the sound answer.
        if (SettleRender(rendered, plugin->Identifier(), images, *pair, source, output, clipMatrix, width, height,
                         ofx->OutputPlacementFor(width, height))) {
          result = KavoErrorDrawFailed;
        } else if (const std::shared_ptr<ClipInstance> out = IdentityClip(*ofx, kOfxImageEffectOutputClipName);
                   out && out->Name() == kOfxImageEffectOutputClipName) {
          // The output as the plug-in's clip preferences describe it.
          PremultiplyTarget(*pair, output, out->PreMultiplication());
        }
      }
    }
    settled = true;
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX render error: ", e);
    result = KavoErrorException;
  }

  bool hostCurrent = false;
  try {
    FlushAndFinish();
    if (pair) {
      pair->MakeHostCurrent();
      hostCurrent = true;
      // Current now: the guard's end need not make it current again.
      if (guard) guard->HostMadeCurrent();
      FlushAndFinish();
    }
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX render error: ", e);
    result = KavoErrorException;
  }
  guard.reset();
  // A failed switch back leaves another context current, whose objects are
  // not the host's to touch.
  if (!pair || hostCurrent || pair->IsHostCurrent()) {
    AttachTarget(output);
    BindSource(source);
    // A framebuffer the host had bound stays bound with the target attached;
    // only the render's own is taken down.
    if (framebuffer && framebuffer->Owned()) {
      Detach();
      framebuffer->Release();
    }
  }
  return result;
}

int OFXPlugin2DEffectWrapper::GetRenderGrowth(project::EffectInstance* instance, LayerChain& layers,
                                              kavo::lumo::lib::Renderer*, tagKavoTexture&, int width, int height,
                                              float renderScale, float pixelAspectRatio, bool, float*, int timeMs,
                                              int, int, int, int, int* growthLeft, int* growthRight, int* growthTop,
                                              int* growthBottom) {
  const auto write = [&](const RenderGrowth& g) {
    if (growthLeft != nullptr) *growthLeft = g.left;
    if (growthRight != nullptr) *growthRight = g.right;
    if (growthTop != nullptr) *growthTop = g.top;
    if (growthBottom != nullptr) *growthBottom = g.bottom;
  };
  write(RenderGrowth{});
  try {
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(instance);
    if (!ofx || ofx->IsPluginModifyingParam()) return KavoSuccess;
    // As a render: the region lives on the instance, and the own context is
    // current meanwhile.
    const RenderLock whole = AcquireWholeRenderLock(*ofx);
    const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
    PluginManagerServices* services = plugin->Package() != nullptr ? plugin->Package()->Manager() : nullptr;
    if (services != nullptr) {
      if (const std::shared_ptr<OpenGLContext> lumo = services->GetLumoContext(); lumo && lumo->Context() != nullptr)
        lumo->MakeCurrent();
    }
    ScopedRenderContext guard(OpenGLContextManager::Instance());
    project::AbstractPluginManager* manager = wrapperslots::PluginManager(*record_);
    const std::shared_ptr<project::Project> project =
        manager != nullptr ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
    if (!project) return KavoErrorNoContext;
    const double rate = wrapperslots::EffectFrameRate(*project, *instance);
    const double time = std::floor(timeMs * 0.001 * rate + 0.5);
    OfxRectD region{0, 0, 0, 0};
    {
      PluginGLState state(kOfxImageEffectActionGetRegionOfDefinition);
      region = ofx->GetRegionOfDefinition(instance, time, width, height, renderScale, pixelAspectRatio, layers);
    }
    write(GrowthOfRegion(region, width, height, pixelAspectRatio));
    return KavoSuccess;
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX Get render growth error: ", e);
    return KavoErrorException;
  }
}

}  // namespace kavo::pendrel::OFX
