// Render-side messages: sample ranges, render, growth, pixel transform, and
// the geometry and behaviour calls.
#include <GL/glew.h>

#include <QCoreApplication>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/host/KavoHost.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "engine/pluginfile/PluginFilePrivate.h"
#include "engine/pluginfile/PluginMessageTables.h"
#include "engine/profiler/EffectProfiler.h"
#include "platform/gl/EglContext.h"

namespace kavo::pendrel {

namespace {

using project::AbstractPlugin;
using project::AbstractPluginInstance;

// Camera ID text that means no camera is active. It is compared over the first kIDTextLength
// characters only.
constexpr char kNoCamera[] = "00000000-0000-0000-0000-000000000000";
constexpr size_t kIDTextLength = 36;
// A lost context can keep answering an error; the drain stops after this many.
constexpr int kMaxDrainedErrors = 1024;

// Asked on every render: one query, not the four of the full handles.
bool IsGLContextCurrent() { return platform::CurrentGLContextHandle() != nullptr; }

// Errors the plug-in left behind must not reach the caller's GL checks.
void DrainGLErrors() {
  // The loop ends at the first GL_NO_ERROR, or after kMaxDrainedErrors reads when the error never
  // clears.
  for (int i = 0; i < kMaxDrainedErrors && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Whether to drain is decided once, when the guard is made. glGetError needs a current context, so
// nothing is drained if none was current before the message.
struct GLErrorDrain {
  bool active;
  ~GLErrorDrain() {
    if (active) DrainGLErrors();
  }
};

// The manager's profiler; none when the manager has none.
EffectProfiler* ProfilerOf(PluginManager* manager) {
  // A logic_error from the manager is read as having no profiler. Any other exception passes
  // through to the caller.
  if (!manager) return nullptr;
  try {
    return &manager->GetEffectProfiler();
  } catch (const std::logic_error&) {
    return nullptr;
  }
}

void SetIdentity(float* matrix) {
  // In a 4×4 array, indices 0, 5, 10 and 15 are the diagonal, so i % 5 == 0 picks exactly those
  // and yields the identity matrix.
  for (int i = 0; i < 16; ++i) matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
}

}  // namespace

// The render time is written only when the time flag is set and the context's type matches the
// plug-in's kind. A 2D or video-transition context can also replace the host's renderer. An audio
// context contributes its composition time, and an audio-transition context resets the time to 0.
// Every other kind, and any mismatched type, changes nothing.
void PluginFile::TakeRenderContext(KavoHost& host, RenderContextType type, void* context, bool time) const {
  if (!context) return;
  // The record is read as the variant its type names, and only when that
  // variant is the plug-in's own kind.
  switch (d_->kind) {
    case AbstractPlugin::Type2D: {
      if (type != RenderContext2D) return;
      auto* rc = static_cast<tagKavoRenderContext2D*>(context);
      if (time) d_->renderTime = rc->time;
      // rc->renderer points at a renderer pointer and is dereferenced once. The result overrides
      // the renderer that CreateAPI was given.
      if (rc->renderer) host.renderer = *static_cast<lumo::lib::Renderer**>(rc->renderer);
      return;
    }
    case AbstractPlugin::TypeAudio:
      if (type == RenderContextAudio && time)
        d_->renderTime = static_cast<tagKavoRenderContextAudio*>(context)->compositionTime;
      return;
    case AbstractPlugin::TypeVideoTransition: {
      if (type != RenderContextVideoTransition) return;
      auto* rc = static_cast<tagKavoRenderContextVideoTransition*>(context);
      if (time) d_->renderTime = rc->time;
      if (rc->renderer) host.renderer = *static_cast<lumo::lib::Renderer**>(rc->renderer);
      return;
    }
    case AbstractPlugin::TypeAudioTransition:
      if (type == RenderContextAudioTransition && time) d_->renderTime = 0;
      return;
    default:
      return;
  }
}

KavoErrors PluginFile::GetSampleRanges(AbstractPluginInstance* instance, RenderContextType type, void* context,
                                       SampleRanges& ranges, lumo::lib::Renderer* renderer, const LayerChain& layers) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  api.renderContext = context;
  api.renderContextType = type;
  SendMessage(host, api, KAVO_MSG_GET_SAMPLE_RANGES);
  // The caller's ranges are replaced only when the plug-in reported at least one range; otherwise
  // they keep their previous contents. The plug-in's result is ignored, and success is always
  // returned.
  if (!host.sampleRanges.empty()) ranges = host.sampleRanges;
  return KavoSuccess;
}

KavoErrors PluginFile::Render(AbstractPluginInstance* instance, RenderContextType type, void* context, int frame,
                              bool inRender, lumo::lib::Renderer* renderer, const LayerChain& layers) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  host.inRender = inRender;
  host.frame = frame;
  api.renderContextType = type;

  // Audio plug-ins skip the shader check. For other kinds a failed check sets a persistent error
  // on the instance and still returns success, without sending the render message.
  const bool audio = d_->kind == AbstractPlugin::TypeAudio || d_->kind == AbstractPlugin::TypeAudioTransition;
  if (!audio && !InitializeShaders()) {
    const std::u16string text =
        QCoreApplication::translate("PluginFile", "Failed to initialize shaders").toStdU16String();
    api.SetPersistentMessage(&host, KAVO_MESSAGE_ERROR, text.c_str());
    return KavoSuccess;
  }

  api.renderContext = context;
  TakeRenderContext(host, type, context, true);
  // The drain guard outlives the profiling scope. Timing therefore covers only the message, and
  // leftover GL errors are cleared when this function returns.
  GLErrorDrain drain{IsGLContextCurrent()};
  EffectProfiler* profiler = ProfilerOf(d_->manager);
  if (profiler) {
    EffectProfiler::ScopedRender profile(*profiler, instance);
    SendMessage(host, api, KAVO_MSG_RENDER);
  } else {
    SendMessage(host, api, KAVO_MSG_RENDER);
  }
  return KavoSuccess;
}

// For a 2D plug-in with a 2D context, the caller's camera pointers are swapped for matrices on
// this stack while the message runs. Other kinds get no camera substitution.
KavoErrors PluginFile::GetRenderGrowth(AbstractPluginInstance* instance, RenderContextType type, void* context,
                                       int frame, lumo::lib::Renderer* renderer, const LayerChain& layers) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, renderer, layers);
  host.inRender = true;
  host.frame = frame;
  api.renderContext = context;
  api.renderContextType = type;
  TakeRenderContext(host, type, context, true);

  // Without an active camera the plug-in still reads two matrices: identities.
  tagKavoCameraInfo camera;
  std::memset(&camera, 0, sizeof camera);
  SetIdentity(camera.projection);
  SetIdentity(camera.view);
  SetIdentity(camera.worldTransform);
  tagKavoRenderContext2D* rc = nullptr;
  const float* savedProjection = nullptr;
  const float* savedView = nullptr;
  if (d_->kind == AbstractPlugin::Type2D && type == RenderContext2D && context) {
    rc = static_cast<tagKavoRenderContext2D*>(context);
    char cameraID[KAVO_ID_TEXT_BYTES] = {};
    api.GetActiveCamera(&host, rc->compositionTime, cameraID);
    // The last byte is forced to a terminator, in case GetActiveCamera filled the whole buffer.
    cameraID[KAVO_ID_TEXT_BYTES - 1] = '\0';
    // Camera information is fetched only for a non-empty ID that is not the no-camera ID.
    // Otherwise the identity matrices set above are used. The world transform is filled but never
    // placed in the record.
    if (cameraID[0] != '\0' && std::strncmp(cameraID, kNoCamera, kIDTextLength) != 0)
      api.GetCameraInfo(&host, cameraID, rc->compositionTime, &camera);
    savedProjection = rc->cameraProjection;
    savedView = rc->cameraView;
    rc->cameraProjection = camera.projection;
    rc->cameraView = camera.view;
  }
  // The matrices live on this stack: the caller's record gets its own
  // pointers back however the call ends.
  struct RestoreCamera {
    tagKavoRenderContext2D* rc;
    const float* projection;
    const float* view;
    ~RestoreCamera() {
      if (!rc) return;
      rc->cameraProjection = projection;
      rc->cameraView = view;
    }
  } restore{rc, savedProjection, savedView};
  // This guard is declared after the restore guard, so errors are drained before the caller's
  // camera pointers are put back.
  GLErrorDrain drain{IsGLContextCurrent()};
  SendMessage(host, api, KAVO_MSG_GET_RENDER_GROWTH);
  return KavoSuccess;
}

// Unlike Render and GetRenderGrowth, this never calls TakeRenderContext. The stored render time
// and the host's renderer are therefore not taken from the context.
KavoErrors PluginFile::GetPixelDataTransform(AbstractPluginInstance* instance, RenderContextType type, void* context,
                                             int frame, bool inRender) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  host.inRender = inRender;
  host.frame = frame;
  api.renderContext = context;
  api.renderContextType = type;
  SendMessage(host, api, KAVO_MSG_GET_PIXEL_DATA_TRANSFORM);
  return KavoSuccess;
}

KavoErrors PluginFile::ProcessGeometry(AbstractPluginInstance* instance, tagKavoGeometryMC* context) {
  // A plug-in of the wrong kind returns kWrongPluginKind before any message is sent. With a null
  // context, host.frame keeps whatever CreateAPI set.
  if (d_->kind != AbstractPlugin::TypeGeometry) return kWrongPluginKind;
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  host.inRender = true;
  if (context) host.frame = context->frame;
  api.renderContext = context;
  api.renderContextType = RenderContextGeometry;
  SendMessage(host, api, KAVO_MSG_PROCESS_GEOMETRY);
  return KavoSuccess;
}

KavoErrors PluginFile::TransformationAtTime(AbstractPluginInstance* instance, tagKavoBehaviorMC* context) {
  // The transformation and simulation calls check the kind. The opacity and sub-object calls do
  // not.
  if (d_->kind != AbstractPlugin::TypeBehavior) return kWrongPluginKind;
  SendBehaviorRecord(instance, KAVO_MSG_TRANSFORMATION_AT_TIME, RenderContextBehaviorTransform, context);
  return KavoSuccess;
}

KavoErrors PluginFile::SimulateBehavior(AbstractPluginInstance* instance, tagKavoBehaviorSC* context) {
  if (d_->kind != AbstractPlugin::TypeBehavior) return kWrongPluginKind;
  SendBehaviorRecord(instance, KAVO_MSG_SIMULATE_BEHAVIOR, RenderContextBehaviorSimulation, context);
  return KavoSuccess;
}

KavoErrors PluginFile::OpacityAtTime(AbstractPluginInstance* instance, tagKavoBehaviorOMC* context) {
  const int result = SendBehaviorRecord(instance, KAVO_MSG_OPACITY_AT_TIME, RenderContextBehaviorOpacity, context);
  // When the plug-in does not answer OK, opacity falls back to fully opaque. The record is still
  // left untouched if it is null.
  if (result != KAVO_NOTIFY_OK && context) context->opacity = 1.0f;
  return KavoSuccess;
}

KavoErrors PluginFile::SubObjectTransformationAtTime(AbstractPluginInstance* instance,
                                                     tagKavoSubObjectBehaviorMC* context) {
  SendBehaviorRecord(instance, KAVO_MSG_SUB_OBJECT_TRANSFORMATION_AT_TIME, RenderContextSubObject, context);
  return KavoSuccess;
}

// Behaviour records set no frame and take no render context. The plug-in's raw result is returned
// so that callers such as OpacityAtTime can react to it.
int PluginFile::SendBehaviorRecord(AbstractPluginInstance* instance, int message, RenderContextType type,
                                   void* context) {
  KavoHost host;
  tagKavoAPI api;
  CreateAPI(host, api, instance, nullptr, LayerChain());
  host.inRender = true;
  api.renderContext = context;
  api.renderContextType = type;
  return SendMessage(host, api, message);
}

}  // namespace kavo::pendrel
