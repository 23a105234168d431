// A control of an After Effects-style effect changed by the user: the
// plug-in hears of it when it supervises the parameter, may change any
// parameter in answer (written back into the project), and may update its
// controls. Also the generic call the effect suite sends any command by.
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ae/host/AEManagerServices.h"
#include "ae/host/HostGLState.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEParamCopies.h"
#include "ae/plugin/AEPluginFile.h"
#include "ae/plugin/AEPluginFilePrivate.h"
#include "ae/plugin/InstanceTimeBase.h"
#include "ae/plugin/EnteredEffectInstance.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/OpenGLContextManager.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/properties/PropertyManager.h"

namespace kavo::pendrel {
namespace {

using Callbacks = project::AbstractPluginManager::Callbacks;

// The property name sent when the parent layer changes; such a change skips supervision and goes
// straight to the controls update.
constexpr const char* kParentLayerChangeName = "Effect_Parent_Layer";

// Prefers the manager's project plug-in manager and falls back to the instance's own, so the
// instance must not be null when the manager gives none.
project::AbstractPluginManager* ChangeProjectManager(AEManagerServices* manager,
                                                 project::AbstractPluginInstance* instance) {
  project::AbstractPluginManager* m = manager != nullptr ? manager->ProjectPluginManager() : nullptr;
  return m != nullptr ? m : instance->PluginManager();
}

// Only effect instances have a parent layer; any other instance gets a size of zero.
zytl::matl::ZyVector<2, float> ChangeLayerSize(project::AbstractPluginInstance* instance) {
  if (const auto* effect = dynamic_cast<const project::EffectInstance*>(instance)) return effect->GetParentLayerSize();
  return {0.0f, 0.0f};
}

}  // namespace

// Does nothing: the start of a change is not passed to the plug-in.
void AEPluginFile::NotifyBeginPropertyChanged(project::AbstractPluginInstance*, int) {}

void AEPluginFile::NotifyEndPropertyChanged(project::AbstractPluginInstance*, int) {}

void AEPluginFile::NotifyPropertyChanged(project::AbstractPluginInstance* instance, const char* name, int reason,
                                         tagKavoRenderContext2D* /*context*/, int time, int /*frame*/, bool,
                                         lumo::lib::Renderer*, const LayerChain&) {
  // Only reason 0 reaches the plug-in; any other reason, or a null instance, returns without a
  // call.
  if (reason != 0 || instance == nullptr) return;
  // The global set-up must be done before the entry point is called; `entered` keeps the instance
  // current until return.
  EnsurePluginSetup();
  EnteredEffectInstance entered(d_->manager, instance);
  project::AbstractPluginManager* projectManager = ChangeProjectManager(d_->manager, instance);
  // An instance that belongs to no current project gets no call.
  if (projectManager == nullptr || !projectManager->CurrentProjectForEffectInstance(instance)) return;

  const InstanceTimeBase timeBase = TimeBaseOf(d_->manager, instance);
  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  in.quality = PF_Quality_HI;
  in.current_time = timeBase.CurrentTime(time);
  in.time_step = timeBase.step;
  in.local_time_step = timeBase.step;
  in.total_time = 0;
  in.time_scale = static_cast<A_u_long>(timeBase.scale);
  // A plug-in may divide by these whichever command it gets.
  in.downsample_x = PF_RationalScale{1, 1};
  in.downsample_y = PF_RationalScale{1, 1};
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  // Outside a composition, width and height stay 0 from the memset.
  if (instance->IsInComposition()) {
    const auto size = ChangeLayerSize(instance);
    in.width = static_cast<A_long>(size.x);
    in.height = static_cast<A_long>(size.y);
  }

  // The effect_ref given to the plug-in refers to this record, so suite callbacks made during the
  // call can find its time, GL helpers and instance.
  PFProg prog(PF_Cmd_USER_CHANGED_PARAM, d_->manager, this, instance);
  in.effect_ref = prog.Ref();
  prog.timeValue = in.current_time;
  prog.timeScale = in.time_scale;
  prog.timeStep = timeBase.step;
  prog.renderHelper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  prog.drawingContext = OFX::OpenGLContext::Current();
  const AETime when{in.current_time, in.time_scale};

  // One command with fresh copies; answers nothing: the plug-in's errors
  // change nothing here.
  auto send = [&](PF_Cmd command, AEParamCopies& copies, void* extra) {
    // Each call gets the current global handle and the instance's sequence data. A replaced
    // sequence handle is stored back on the instance, and HostGLState is scoped to the entry call
    // alone.
    prog.command = command;
    d_->HandGlobal(in, out);
    in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
    out.sequence_data = in.sequence_data;
    {
      HostGLState state;
      CallEntryPoint(command, &in, &out, copies.Array(), nullptr, extra);
    }
    if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  };

  // A parent-layer change starts out needing a controls update and looks up no parameter.
  bool update = name != nullptr && std::strcmp(name, kParentLayerChangeName) == 0;
  if (!update) {
    const int index = name != nullptr ? GetIndexFromPropertyName(name) : -1;
    PF_ParamDef def;
    // A name of no parameter (index -1) supervises nothing.
    const bool supervised = ParamDefinition(index, def) && (def.flags & PF_ParamFlag_SUPERVISE) != 0;
    // The plug-in hears of the change with the parameter's index in the extra record. The copies
    // it may have changed are written back at the change time in milliseconds, and a controls
    // update follows.
    if (supervised) {
      AEParamCopies copies(*this, prog, when);
      PF_UserChangedParamExtra extra{index};
      send(PF_Cmd_USER_CHANGED_PARAM, copies, &extra);
      // A new global handle is kept only when the plug-in returned a different one.
      if (out.global_data != d_->Global()) d_->KeepGlobal(out.global_data);
      // Without host callbacks, the plug-in's changes to the copies are dropped.
      if (Callbacks* callbacks = projectManager->HostCallbacks()) {
        const int ms = when.Milliseconds();
        WriteBackChangedParams(*this, prog, instance, *callbacks, copies.Copies(), ms);
      }
      update = true;
    } else {
      // An unsupervised parameter updates the controls only if the plug-in set
      // SEND_UPDATE_PARAMS_UI in its global out-flags.
      update = (d_->glo & PF_OutFlag_SEND_UPDATE_PARAMS_UI) != 0;
    }
  }
  if (update) {
    // The update gets its own new set of copies rather than those the supervised call used.
    AEParamCopies copies(*this, prog, when);
    send(PF_Cmd_UPDATE_PARAMS_UI, copies, nullptr);
    if (out.global_data != d_->Global()) d_->KeepGlobal(out.global_data);
  }
}

// Sends any command with no parameter array, at full frame and low quality, and always returns
// PF_Err_NONE.
PF_Err AEPluginFile::EffectCallGeneric(project::AbstractPluginInstance* instance, const A_Time* time, PF_Cmd command,
                                       void* extra) {
  // A null instance answers success without a call.
  if (instance == nullptr) return PF_Err_NONE;
  EnsurePluginSetup();
  EnteredEffectInstance entered(d_->manager, instance);
  const InstanceTimeBase timeBase = TimeBaseOf(d_->manager, instance);
  const auto size = ChangeLayerSize(instance);

  PF_InData in;
  std::memset(&in, 0, sizeof in);
  BuildInteractCallbacks(in);
  PF_OutData out;
  std::memset(&out, 0, sizeof out);
  // Without a time, the call is at time 0 in the instance's own scale.
  in.current_time = time != nullptr ? time->value : 0;
  in.time_scale = time != nullptr ? time->scale : static_cast<A_u_long>(timeBase.scale);
  in.time_step = timeBase.step;
  in.local_time_step = timeBase.step;
  // The product is taken in 64 bits and clamped to 32: 300 frames at step 100 give 30000.
  const int64_t total = static_cast<int64_t>(timeBase.frameCount) * timeBase.step;
  in.total_time = total > INT32_MAX ? INT32_MAX : (total < INT32_MIN ? INT32_MIN : static_cast<A_long>(total));
  in.field = PF_Field_FRAME;
  in.width = static_cast<A_long>(size.x);
  in.height = static_cast<A_long>(size.y);
  in.downsample_x = PF_RationalScale{1, 1};
  in.downsample_y = PF_RationalScale{1, 1};
  in.pixel_aspect_ratio = PF_RationalScale{1, 1};
  in.quality = PF_Quality_LO;
  d_->HandGlobal(in, out);
  in.sequence_data = static_cast<PF_Handle>(instance->PluginInstanceData());
  out.sequence_data = in.sequence_data;

  PFProg prog(command, d_->manager, this, instance);
  in.effect_ref = prog.Ref();
  prog.timeValue = in.current_time;
  prog.timeScale = in.time_scale;
  prog.timeStep = timeBase.step;
  prog.surfaceWidth = in.width;
  prog.surfaceHeight = in.height;
  prog.renderHelper = OFX::OpenGLContextManager::Instance()->RenderHelper();
  prog.drawingContext = OFX::OpenGLContext::Current();
  prog.scaleX = 1.0;
  prog.scaleY = 1.0;
  {
    HostGLState state;
    CallEntryPoint(command, &in, &out, nullptr, nullptr, extra);
  }
  // Sequence data the plug-in replaced is stored back, as in NotifyPropertyChanged.
  if (out.sequence_data != instance->PluginInstanceData()) instance->SetPluginInstanceData(out.sequence_data);
  // The plug-in's answer is not passed on; its global data is not kept.
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
