// The interaction callbacks every call hands the plug-in in PF_InData.
// Nothing thrown inside reaches the plug-in's frames: every callback
// answers 512 for what it did not expect.
#include <cstring>
#include <exception>

#include "ae/host/InteractCallbacks.h"
#include "ae/host/PFProg.h"
#include "ae/plugin/AEPluginFile.h"
#include "foundation/dialogs/Dialogs.h"
#include "modules/lumo/lumolib/renderer/Renderer.h"
#include "platform/text/Utf.h"

namespace kavo::pendrel {
namespace {

// Plug-ins whose own window must stay in front of a progress dialog.
bool KeepsProgressOffScreen(const AEPluginFile& file) {
  const std::string& rdn = file.ReverseDomainName();
  return rdn == "CameraTracker 806" || rdn == "com.TheFoundry.CameraTracker";
}

PF_Err AbortAnswer(const PFProg& prog) {
  return prog.renderer != nullptr && prog.renderer->IsRenderAborted() ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// The two commands the user waits on, on the thread that owns the widgets.
bool IsInteractive(const PFProg& prog) {
  return prog.command == PF_Cmd_USER_CHANGED_PARAM || (prog.command == PF_Cmd_EVENT && prog.event != PF_Event_DRAW);
}

}  // namespace

PF_Err CheckoutParamCallback(PF_ProgPtr ref, PF_ParamIndex index, A_long what_time, A_long /*time_step*/,
                             A_u_long time_scale, PF_ParamDef* param) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    return prog->file->CheckoutParam(*prog, prog->instance, index, AETime{what_time, time_scale}, *param, true);
  } catch (...) {
    // A missing property, or one of another type than the parameter's.
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err CheckinParamCallback(PF_ProgPtr ref, PF_ParamDef* param) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  if (param == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    prog->file->CheckinParam(*prog, prog->instance, *param);
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return PF_Err_NONE;
}

PF_Err AddParamCallback(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  try {
    return prog->file->AddParam(index, def);
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err AbortCallback(PF_ProgPtr ref) {
  const PFProg* prog = PFProg::From(ref);
  if (prog == nullptr) return PF_Err_INVALID_INDEX;
  try {
    return AbortAnswer(*prog);
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err ProgressCallback(PF_ProgPtr ref, A_long current, A_long total) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr) return PF_Err_INVALID_INDEX;
  try {
    if (!IsInteractive(*prog) || prog->file == nullptr) return AbortAnswer(*prog);
    if (!prog->progressDialog) {
      ProgressDialogOptions options;
      options.label = kavo::platform::WideToUtf8(prog->file->Name());
      options.title = options.label;
      options.maximum = total;
      options.cancelText = "Cancel";
      options.cancelButton = !KeepsProgressOffScreen(*prog->file);
      options.offScreen = KeepsProgressOffScreen(*prog->file);
      prog->progressDialog = CurrentDialogs()->OpenProgress(options);
      // No widgets on this thread: nothing to show, so only an aborted
      // render stops the plug-in.
      if (!prog->progressDialog) return AbortAnswer(*prog);
    }
    ProgressDialog& dialog = *prog->progressDialog;
    dialog.SetValue(current);
    if (total != dialog.Maximum()) dialog.SetMaximum(total);
    return dialog.WasCancelled() ? PF_Interrupt_CANCEL : PF_Err_NONE;
  } catch (...) {
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
}

PF_Err RegisterUICallback(PF_ProgPtr ref, struct _PF_CustomUIInfo* info) {
  PFProg* prog = PFProg::From(ref);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  if (info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  PF_CustomUIInfo copy;
  std::memcpy(&copy, info, sizeof copy);
  prog->file->SetCustomUIInfo(copy);
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
