// Parameter utilities and the floating-point values of point, angle and
// colour definitions.
#include <cstring>
#include <exception>
#include <string>

#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEPluginFile.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

// A null output pointer is not written and answers 512, the PF suites'
// failure; a null or out-of-range input answers 516.

namespace kavo::pendrel {
namespace {

// Flags that take a control off the effect's panel or grey it out.
constexpr PF_ParamUIFlags kHiddenOrDisabled = PF_PUI_NO_ECW_UI | PF_PUI_DISABLED | PF_PUI_INVISIBLE;

void Notify(PFProg& prog, const std::string& name, uint8_t enabled) {
  prog.instance->SetPropertyState(name, enabled);
  // The application records the change itself when the instance is linked.
  if (prog.instance->EditLink() == nullptr || prog.manager == nullptr) return;
  project::AbstractPluginManager* manager = prog.manager->ProjectPluginManager();
  project::AbstractPluginManager::Callbacks* callbacks = manager != nullptr ? manager->HostCallbacks() : nullptr;
  if (callbacks != nullptr) callbacks->SetPropertyState(prog.instance, name, enabled);
}

}  // namespace

PF_Err PF_UpdateParamUI(PF_ProgPtr effectRef, PF_ParamIndex index, const PF_ParamDef* def) {
  PFProg* prog = PFProg::From(effectRef);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  A_long id = 0;
  if (def == nullptr || !prog->file->ParamID(index, id)) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    const uint8_t enabled = (def->ui_flags & kHiddenOrDisabled) == 0 ? 1 : 0;
    if (prog->instance != nullptr) Notify(*prog, std::to_string(id), enabled);
  } catch (...) {
    // The application's answer does not change the plug-in's.
  }
  return PF_Err_NONE;
}

PF_Err PF_GetCurrentState(PF_ProgPtr, PF_ParamIndex, const A_Time*, const A_Time*, PF_State* state) {
  if (state == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  std::memset(state, 0, sizeof *state);
  return PF_Err_NONE;
}

PF_Err PF_AreStatesIdentical(PF_ProgPtr, const PF_State*, const PF_State*, A_Boolean* same) {
  if (same == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *same = 0;
  return PF_Err_NONE;
}

// Fixed-point values go through single precision, as plug-ins expect:
// 2^30 + 1 reads as exactly 16384.
PF_Err PF_GetFloatingPointValueFromPointDef(PF_ProgPtr, const PF_ParamDef* def, A_FloatPoint* value) {
  if (value == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  value->x = static_cast<float>(def->u.td.x_value) / 65536.0f;
  value->y = static_cast<float>(def->u.td.y_value) / 65536.0f;
  return PF_Err_NONE;
}

PF_Err PF_GetFloatingPointValueFromAngleDef(PF_ProgPtr, const PF_ParamDef* def, A_FpLong* value) {
  if (value == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  *value = static_cast<float>(def->u.ad.value) / 65536.0f;
  return PF_Err_NONE;
}

PF_Err PF_GetFloatingPointColorFromColorDef(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* color) {
  if (color == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  const PF_Pixel& p = def->u.cd.value;
  color->alpha = p.alpha / 255.0f;
  color->red = p.red / 255.0f;
  color->green = p.green / 255.0f;
  color->blue = p.blue / 255.0f;
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
