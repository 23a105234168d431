// The render of an OpenFX plug-in used as a video transition: as a 2D
// effect's, with the "from" and "to" pictures as its two inputs, the
// transition's progress handed in through its "Transition" parameter and
// the context current on entry taken as the renderer's.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/context/OpenGLContextManager.h"
#include "foundation/context/ScopedRenderContext.h"
#include "foundation/util/KavoErrors.h"
#include "kavo/KavoRenderRecords.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "ofx/host/ClipImageRequest.h"
#include "ofx/host/ClipInstance.h"
#include "ofx/host/ImageInstance.h"
#include "ofx/host/PluginContextInstance.h"
#include "ofx/plugin/EffectDescriptor.h"
#include "ofx/plugin/Plugin.h"
#include "ofx/wrappers/OFX2DRender.h"
#include "ofx/wrappers/OFXPluginTransitionWrapper.h"
#include "ofx/wrappers/OFXTransitionRender.h"
#include "ofx/wrappers/OFXWrapperSlots.h"
#include "ofx/wrappers/PluginGLState.h"
#include "ofx/wrappers/RenderLock.h"
#include "ofx/wrappers/RenderSteps.h"
#include "ofxImageEffect.h"
#include "siblings/project/plugins/Transition.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel::OFX {

using namespace renderstep;

TransitionMoment TransitionMomentAt(int frame, int firstFrame, int lastFrame) {
  TransitionMoment moment;
  moment.time = static_cast<double>(frame) - static_cast<double>(firstFrame);
  const double length = lastFrame == firstFrame ? 1.0 : static_cast<double>(lastFrame) - firstFrame;
  moment.progress = std::clamp(moment.time / length, 0.0, 1.0);
  return moment;
}

std::vector<std::pair<size_t, double>> TransitionPrefetchFrames(const std::vector<ClipRenderNeeds>& clips) {
  std::vector<std::pair<size_t, double>> frames;
  for (size_t index = 0; index < clips.size(); ++index) {
    for (const OfxRangeD& range : clips[index].frameRanges) {
      if (!std::isfinite(range.min) || !std::isfinite(range.max) || range.max < range.min) continue;
      for (double t = range.min; t <= range.max; t += 1.0) {
        if (frames.size() >= static_cast<size_t>(kMaxTransitionPrefetchFrames)) return frames;
        frames.emplace_back(index, t);
      }
    }
  }
  return frames;
}

namespace {

// The published transition parameter, read by the plug-in at the action time.
constexpr const char* kTransitionProgressProperty = "Transition";

void WriteProgress(project::Transition& transition, double progress) {
  const std::shared_ptr<project::PropertyManager>& properties = transition.Properties();
  if (properties && properties->HasProperty(kTransitionProgressProperty))
    properties->SetStaticValue(kTransitionProgressProperty, static_cast<float>(progress));
}

}  // namespace

int OFXPluginTransitionWrapper::Render(project::Transition* transition, kavo::lumo::lib::Renderer* renderer,
                                       unsigned int, int, int, tagKavoTexture& from, tagKavoTexture& to,
                                       tagKavoTexture& output, int width, int height, float renderScale,
                                       int resolutionMode, float pixelAspectRatio, float* clipMatrix, float*,
                                       int frame, int firstFrame, int, int lastFrame) {
  int result = KavoSuccess;
  // Released last, once the host context is back.
  RenderLock whole;
  const TransitionMoment moment = TransitionMomentAt(frame, firstFrame, lastFrame);
  const double time = moment.time;

  std::optional<ScopedRenderContext> guard;
  std::shared_ptr<AbstractContextPair> pair;
  std::optional<HostFramebuffer> framebuffer;
  try {
    if (width <= 0 || height <= 0) {
      guard.emplace(OpenGLContextManager::Instance());
      guard.reset();
      // In the caller's context, which is the one that draws next.
      UnbindBothUnits();
      return KavoSuccess;
    }
    const std::shared_ptr<Plugin> plugin = wrapperslots::Lock(*record_);
    const std::shared_ptr<PluginContextInstance> ofx = wrapperslots::InstanceOf(transition);
    // The progress, the images, regions and frames a render prepares live
    // on the instance, and its own context is current from the switch below
    // to the switch back: two renders of one transition never overlap.
    if (ofx) whole = AcquireWholeRenderLock(*ofx);
    framebuffer.emplace();
    guard.emplace(OpenGLContextManager::Instance());
    pair = guard->Pair();

    if (ofx) ofx->ClearRenderError();
    if (ofx && transition != nullptr && !IsAborted(renderer)) {
      const auto support = plugin->Descriptor().OpenGLRenderSupported();
      bool useOpenGL =
          support == Properties::OpenGLRenderSupportedTrue || support == Properties::OpenGLRenderSupportedNeeded;
      const PluginContextInstance::LayerList layers;
      std::vector<ClipRenderNeeds> clips = ofx->CollectInputClips();
      std::string identityClip;
      double identityTime = time;
      bool identity = false;
      // Every action of the frame reads the frame's progress, identity too:
      // a dissolve is an identity of one input at either end.
      WriteProgress(*transition, moment.progress);
      {
        PluginGLState state("the preparatory actions");
        ofx->UpdateOutputDepth(transition, output);
        ofx->GetRegionsOfInterest(transition, time, width, height, renderScale, pixelAspectRatio, layers, clips);
        ofx->GetFramesNeeded(transition, time, width, height, renderScale, pixelAspectRatio, layers, clips);
        identity = ofx->IsIdentity(transition, time, width, height, renderScale, pixelAspectRatio, layers,
                                   identityClip, identityTime);
      }

      ClipImageRequest request;
      request.contextPair = pair;
      request.effectInstance = transition;
      request.renderer = renderer;
      request.sourceTexture = &from;
      request.secondSourceTexture = &to;
      request.outputTexture = &output;
      request.renderScale = renderScale;
      request.pixelAspectRatio = pixelAspectRatio;
      request.renderTime = time;
      request.qualityMode = resolutionMode;
      request.clipMatrix = clipMatrix;
      request.width = width;
      request.height = height;

      if (IsAborted(renderer)) {
        // Nothing is drawn: the target stays as it was.
      } else if (identity) {
        CopyIdentity(*pair, *ofx, request, identityClip, identityTime, from);
      } else {
        pair->MakeHostCurrent();
        std::vector<std::shared_ptr<ImageInstance>> images;
        for (const std::shared_ptr<ClipInstance>& clip : ofx->Clips())
          if (clip && clip->Name() == kOfxImageEffectOutputClipName) {
            images.push_back(AcquireClipImage(request, clip, time, true, false));
            break;
          }
        for (const auto& [index, t] : TransitionPrefetchFrames(clips)) {
          if (IsAborted(renderer)) break;
          images.push_back(AcquireClipImage(request, clips[index].clip, t, useOpenGL, false));
        }
        for (const std::shared_ptr<ImageInstance>& image : images) {
          if (IsAborted(renderer)) break;
          if (!image) continue;
          if (const std::shared_ptr<ClipInstance> clip = image->clip.lock()) clip->RegisterImage(image);
        }

        bool rendered = true;
        {
          RenderLock lock = AcquireRenderLock(*ofx);
          Detach();
          UnbindTexturing();
          FlushAndFinish();
          pair->MakeOwnCurrent();
          Detach();
          glViewport(0, 0, output.contentWidth, output.contentHeight);
          UnbindTexturing();
          FlushAndFinish();
          PluginGLShadow shadow;
          if (useOpenGL && !IsAborted(renderer)) {
            PluginGLState state(kOfxActionOpenGLContextAttached, &shadow);
            ofx->ContextAttached(transition, pair);
          }
          if (!IsAborted(renderer)) {
            RenderActionOptions options;
            // Again, in case another render of this transition wrote its own.
            options.afterBegin = [&] { WriteProgress(*transition, moment.progress); };
            options.renderer = renderer;
            options.bindSourceAfter = false;
            rendered = RenderWithFallback(ofx.get(), transition, time, width, height, pixelAspectRatio, renderScale,
                                          layers, output, &useOpenGL, from, options, &shadow);
          }
        }
        // On failure the outgoing clip is the picture.
        if (SettleRender(rendered, plugin->Identifier(), images, *pair, from, output, clipMatrix, width, height)) {
          result = KavoErrorDrawFailed;
        } else if (const std::shared_ptr<ClipInstance> out = IdentityClip(*ofx, kOfxImageEffectOutputClipName);
                   out && out->Name() == kOfxImageEffectOutputClipName) {
          PremultiplyTarget(*pair, output, out->PreMultiplication());
        }
      }
    }
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX render error: ", e);
    result = KavoErrorException;
  }

  try {
    if (pair) {
      FlushAndFinish();
      pair->MakeHostCurrent();
    }
  } catch (const std::exception& e) {
    wrapperslots::PrintError("OFX render error: ", e);
    result = KavoErrorException;
  }
  guard.reset();
  // A failed switch back leaves another context current, whose objects are
  // not the host's to touch.
  if (!pair || pair->IsHostCurrent()) {
    FlushAndFinish();
    AttachTarget(output);
    UnbindBothUnits();
    if (framebuffer && framebuffer->Owned()) {
      Detach();
      framebuffer->Release();
    }
  }
  return result;
}

}  // namespace kavo::pendrel::OFX
