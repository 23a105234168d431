/*
 * Builds the 2D and audio render-context records that go with UI notifications to plug-ins, and
 * hands each to a caller-supplied send callback. For 2D, NotifyWithRendererContext picks a
 * renderer, possibly making a backup or renderer-owned GL context current. It then fills the
 * record from the project's main sequence or a composition asset, and binds the renderer's canvas
 * surface around the send when a context was switched. Notification2D owns the identifier strings,
 * matrices and renderer slot the record points into, so those pointers stay valid as long as it
 * lives. NotifyAudio builds a one-frame audio record at the timeline's current time indicator.
 */
#include "engine/adapters/UINotification.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/adapters/CallerContext.h"
#include "engine/adapters/MakeContextCurrent.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/plugins/AbstractRenderManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/sequence/SequenceObjectKind.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/timeline/EditorSequence.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPluginInstance;
using project::EffectInstance;

// ms x frames, truncated toward zero.
int32_t Ms(double msPerFrame, int64_t frames) { return static_cast<int32_t>(msPerFrame * static_cast<double>(frames)); }

// The renderer's canvas surface bound for the plug-in; on the way out the
// bindings the surface expects are restored and it is unbound, whatever the
// plug-in left.
class SurfaceBinding {
 public:
  // A null surface makes the whole binding inert, which is how callers skip binding.
  explicit SurfaceBinding(std::shared_ptr<kavo::lumo::lib::CanvasSurface> surface) : surface_(std::move(surface)) {
    if (!surface_) return;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Set before Bind so that a throwing Bind still gets a Release.
    bound_ = true;
    try {
      surface_->Bind();
    } catch (...) {
      // Half bound is undone all the same.
      try {
        Release();
      } catch (...) {
      }
      // The original error still reaches the caller after the undo.
      throw;
    }
  }
  // Release errors are swallowed so the destructor never throws.
  ~SurfaceBinding() {
    try {
      Release();
    } catch (...) {
    }
  }
  SurfaceBinding(const SurfaceBinding&) = delete;
  SurfaceBinding& operator=(const SurfaceBinding&) = delete;

  void Release() {
    if (!bound_) return;
    // Cleared first, so a second Release, such as the destructor after an explicit call, does
    // nothing.
    bound_ = false;
    // The plug-in may have bound a framebuffer of its own.
    if (const auto& frameBuffer = surface_->FrameBuffer()) glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer->Name());
    // Reattaches the surface's back canvas as colour attachment 0 of the framebuffer just bound.
    if (const auto& back = surface_->BackCanvas())
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back->TextureName(), 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
    // Leaves texture unit 0 with the active canvas bound, before the surface is unbound.
    if (const auto& active = surface_->ActiveCanvas()) glBindTexture(GL_TEXTURE_2D, active->TextureName());
    surface_->Unbind(false);
  }

 private:
  std::shared_ptr<kavo::lumo::lib::CanvasSurface> surface_;
  bool bound_ = false;
};

}  // namespace

Notification2D::Notification2D() {
  // The record's renderer field points at this object's own renderer member, so later assignments
  // to n.renderer show through. Length starts at 1, so a record without a clip still reports one
  // frame.
  std::memset(&rc, 0, sizeof rc);
  rc.renderer = &renderer;
  rc.length = 1;
}

void FillNotification2D(Notification2D& n, PluginManager* manager, AbstractPluginInstance* instance) {
  tagKavoRenderContext2D& rc = n.rc;
  auto* effect = dynamic_cast<EffectInstance*>(instance);
  // Instances that are not effects get the text of a default ZyID as parent and an empty instance
  // ID.
  n.parentID = effect ? effect->ParentID().ToString() : zytl::ZyID().ToString();
  n.instanceID = effect ? effect->ID().ToString() : std::string();
  // These pointers stay valid while n keeps its strings unchanged.
  rc.parentID = n.parentID.c_str();
  rc.instanceID = n.instanceID.c_str();

  // Without an effect or a manager no project is looked up, and the size, time and frame fields
  // stay 0.
  const std::shared_ptr<project::Project> project =
      effect && manager ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
  if (project) {
    rc.linearColor = project->Settings().UseLinearColor() ? 1 : 0;
    const zytl::ZyID& timelineID = effect->ParentTimelineID();
    const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
    // The instance's timeline is matched against the main sequence first, then against a
    // composition asset. Any other timeline leaves the zeroed fields.
    if (sequence && sequence->ID() == timelineID) {
      const project::AudioVideoSettings& settings = sequence->Settings();
      rc.pixelAspectRatio = static_cast<float>(settings.PixelAspectRatioValue());
      rc.width = settings.Width();
      rc.height = settings.Height();
      // In the sequence branch compositionSized stays 1 even when an asset's size replaces width
      // and height.
      rc.compositionSized = 1;
      const int f = sequence->CurrentTimeIndicator();
      const double ms = settings.MsPerFrame();
      rc.compositionFrame = f;
      rc.compositionTime = Ms(ms, f);
      if (const auto clip = sequence->FindVisualObjectByID(effect->ParentID())) {
        // Frame and time are relative to the clip start. For example, indicator 120, clip start
        // 100 and 40 ms per frame give frame 20 and time 800.
        rc.frame = f - clip->StartFrame();
        // Widened to 64 bits before subtracting, so the difference cannot overflow int on its way
        // into Ms.
        rc.time = Ms(ms, static_cast<int64_t>(f) - clip->StartFrame());
        if (clip->ObjectKind() == project::SequenceObjectAsset) {
          if (const auto asset = clip->SourceAsset(project->Assets())) {
            rc.width = asset->Width();
            rc.height = asset->Height();
          }
        }
        // The clip's frame span replaces the default length of 1.
        rc.length = clip->EndFrame() - clip->StartFrame();
      }
    } else if (const auto composition =
                   project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), timelineID)) {
      rc.pixelAspectRatio = static_cast<float>(composition->Settings().PixelAspectRatioValue());
      rc.width = composition->Width();
      rc.height = composition->Height();
      rc.compositionSized = 1;
      const auto layer = composition->FindLayerByID(effect->ParentID());
      // Only a video asset layer whose source asset is found switches to the asset's size and
      // clears compositionSized.
      if (layer && layer->HasVideo() && layer->Kind() == project::LayerKindAsset) {
        if (const auto asset = layer->SourceAsset(project->Assets())) {
          rc.width = asset->Width();
          rc.height = asset->Height();
          rc.compositionSized = 0;
        }
      }
      const int f = composition->CurrentTimeIndicator();
      const double ms = composition->Settings().MsPerFrame();
      rc.compositionFrame = f;
      rc.compositionTime = Ms(ms, f);
      // Without the layer, frame, time and length keep their defaults, while the composition time
      // is still set.
      if (layer) {
        rc.frame = f - layer->StartFrame();
        rc.time = Ms(ms, static_cast<int64_t>(f) - layer->StartFrame());
        rc.length = layer->EndFrame() - layer->StartFrame();
      }
    }
  }
  n.projection.SetIdentity();
  // Orthographic projection spanning 0 to width and 0 to height of the record, with depth from -1
  // to 1.
  n.projection.OrthoProjection(0.0f, static_cast<float>(rc.width), 0.0f, static_cast<float>(rc.height), -1.0f, 1.0f);
  n.identity.SetIdentity();
  rc.clipMatrix = n.projection.Data();
  // Eye, camera projection and camera view all point at the one identity matrix.
  rc.eyeMatrix = n.identity.Data();
  rc.cameraProjection = n.identity.Data();
  rc.cameraView = n.identity.Data();
}

void NotifyWithRendererContext(PluginFile& file, AbstractPluginInstance* instance, UINotification call,
                               project::ChangeReason reason, bool inRender, const ContextRules& rules,
                               const SendNotification2D& send) {
  NotifyWithRendererContext(file.GetPluginManager(), instance, call, reason, inRender, rules, send);
}

void NotifyWithRendererContext(PluginManager* manager, AbstractPluginInstance* instance, UINotification call,
                               project::ChangeReason reason, bool inRender, const ContextRules& rules,
                               const SendNotification2D& send) {
  Notification2D n;
  const bool background = call == UINotification::Background;
  // Without a manager, or for a non-background call on an instance that is not an effect, the send
  // gets the default record: no renderer and null ID pointers.
  if (!manager || (!background && !dynamic_cast<EffectInstance*>(instance))) {
    send(n);
    return;
  }

  CallerContext caller;
  bool switched = false;
  const bool renderManager = manager->RenderManager() != nullptr;
  n.renderer = manager->GetLumoRenderer(false);
  // Depending on the rules, a found renderer or a non-zero reason keeps the current context and
  // renderer as they are.
  const bool keep = (n.renderer && rules.keepWhenRendererFound) || (rules.keepWhenReasonNotZero && reason != 0);
  if (!keep) {
    if (renderManager) {
      // With a render manager the backup context is made current, and the renderer is looked up
      // again in that context.
      if (const std::shared_ptr<OFX::OpenGLContext> backup = manager->GetLumoBackupContext(true)) {
        switched = true;
        backup->MakeCurrent();
        n.renderer = manager->GetLumoRenderer(false);
      }
    } else if (kavo::lumo::lib::Renderer* renderer = manager->GetLumoRenderer(true)) {
      n.renderer = renderer;
      // A record the application has let go counts as absent.
      if (const auto own = renderer->OwnGLContext().lock()) {
        switched = true;
        MakeContextCurrent(*own);
      }
    }
  }

  // Filled after any context switch; the renderer slot the record points at already holds the
  // final choice.
  FillNotification2D(n, manager, instance);

  // Binding needs a switched context, a renderer and a current GL context. Background calls bind
  // only without a render manager. Other calls bind inside a render, or without a render manager.
  const bool bind = (background ? !renderManager : (inRender || !renderManager)) && switched && n.renderer &&
                    kavo::platform::CurrentGLContextHandle() != nullptr;
  SurfaceBinding binding(bind ? n.renderer->Surface() : nullptr);
  send(n);
  // Released right after the send. The destructor would release too, including when send throws.
  binding.Release();
}

void NotifyAudio(PluginFile& file, AbstractPluginInstance* instance, const SendNotificationAudio& send) {
  // Instances that are not effects get no audio notification at all.
  auto* effect = dynamic_cast<EffectInstance*>(instance);
  if (!effect) return;
  tagKavoRenderContextAudio rc;
  std::memset(&rc, 0, sizeof rc);
  // The renderer field points at a null pointer, so the record names no renderer.
  void* noRenderer = nullptr;
  const std::string parentID = effect->ParentID().ToString();
  rc.renderer = &noRenderer;
  rc.parentID = parentID.c_str();
  // Stereo 16-bit unless changed; every other field starts at 0.
  rc.channels = 2;
  rc.bitsPerSample = 16;

  PluginManager* manager = file.GetPluginManager();
  const std::shared_ptr<project::Project> project = manager ? manager->CurrentProjectForEffectInstance(instance) : nullptr;
  if (project) {
    const zytl::ZyID& timelineID = effect->ParentTimelineID();
    const std::shared_ptr<project::EditorSequence> sequence = project->Sequence();
    bool found = false;
    bool placed = false;
    int rate = 0;
    int f = 0;
    double ms = 0.0;
    int start = 0;
    const project::AssetReference* reference = nullptr;
    std::shared_ptr<project::AbstractAsset> source;
    // Same timeline choice as for 2D: the main sequence first, then a composition asset.
    if (sequence && sequence->ID() == timelineID) {
      found = true;
      // The rate in Hz, whatever the setting's enumerator is worth.
      rate = sequence->Settings().AudioSampleRateValue();
      f = sequence->CurrentTimeIndicator();
      ms = sequence->Settings().MsPerFrame();
      if (const auto clip = sequence->FindAudioObjectByID(effect->ParentID())) {
        start = clip->StartFrame();
        placed = true;
        if (clip->ObjectKind() == project::SequenceObjectAsset) {
          reference = clip->Reference();
          source = clip->SourceAsset(project->Assets());
        }
      }
    } else if (const auto composition =
                   project::GetAssetByIDAs<project::CompositionAsset>(project->Assets(), timelineID)) {
      found = true;
      rate = composition->Settings().AudioSampleRateValue();
      f = composition->CurrentTimeIndicator();
      ms = composition->Settings().MsPerFrame();
      if (const auto layer = composition->FindLayerByID(effect->ParentID())) {
        start = layer->StartFrame();
        placed = true;
        if (layer->Kind() == project::LayerKindAsset) {
          reference = layer->Reference();
          source = layer->SourceAsset(project->Assets());
        }
      }
    }
    // Rate and composition time are set whenever the timeline was found, even if the carrier was
    // not found on it.
    if (found) {
      rc.sampleRate = rate;
      rc.compositionTime = Ms(ms, f);
      if (placed) {
        const int64_t d = static_cast<int64_t>(f) - start;
        rc.time = Ms(ms, d);
        // endTime lies exactly one frame after time.
        rc.endTime = Ms(ms, d + 1);
        // Samples are ms times frames divided by 1000 times rate, truncated. For example, 40 ms
        // per frame, 48000 Hz and d = 10 give s0 = 19200, and the next frame's 21120 gives a count
        // of 1920.
        const int64_t s0 = static_cast<int64_t>(ms * static_cast<double>(d) * 0.001 * rate);
        rc.firstSample = s0;
        rc.samplePosition = s0;
        rc.sampleCount =
            static_cast<int32_t>(static_cast<int64_t>(ms * static_cast<double>(d + 1) * 0.001 * rate) - s0);
      }
      // The reference's frame offset becomes samples by the same formula. It needs both the
      // reference and the resolved source asset.
      if (reference && source)
        rc.sourceOffset = static_cast<int64_t>(ms * reference->OffsetFrames() * 0.001 * rate);
    }
  }
  // Sent for every effect instance, with zeros and defaults where nothing was found.
  send(rc);
}

}  // namespace kavo::pendrel
