// The application suites: interface colours, the render-engine query and
// the options button name.
#include <exception>
#include <string>

#include "ae/host/PFProg.h"
#include "ae/host/PFSuites.h"
#include "ae/plugin/AEPluginFile.h"

namespace kavo::pendrel {
namespace {

void Set(PF_App_Color* color, A_u_short red, A_u_short green, A_u_short blue) {
  color->red = red;
  color->green = green;
  color->blue = blue;
}

// A linear scan of the list; an empty list answers false.
bool In(int type, std::initializer_list<int> types) {
  for (int t : types)
    if (t == type) return true;
  return false;
}

}  // namespace

// This is the same grey that unlisted types from 0 to 80 and from 1000 to 1002 get in
// PF_AppGetColor.
PF_Err PF_AppGetBgColor(PF_App_Color* color) {
  if (color == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  Set(color, 0x3131, 0x3131, 0x3333);
  return PF_Err_NONE;
}

PF_Err PF_AppGetColor(PF_App_ColorType colorType, PF_App_Color* color) {
  if (color == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  const int type = colorType;
  // The branches are tried in order and the first match wins; a type in no list but within 0 to 80
  // or 1000 to 1002 takes the background grey. For example, 44 gives 0x8080 and 1001 the
  // background grey, while 81 or -2 reaches no branch.
  if (In(type, {2, 9, 16, 23, 30, 49, 50, 55, 56, 74, 75, 76, 77, 78, 1003, 1004})) {
    Set(color, 0x9696, 0x9696, 0x9696);
  } else if (In(type, {6, 13, 20, 27, 34, 41, 51, 52, 53})) {
    Set(color, 0x2121, 0x2323, 0x2525);
  } else if (In(type, {42, 79, -1})) {
    Set(color, 0, 0, 0);
  } else if (In(type, {43, 80})) {
    Set(color, 0xFFFF, 0xFFFF, 0xFFFF);
  } else if (type == 44) {
    Set(color, 0x8080, 0x8080, 0x8080);
  } else if (type == 45) {
    Set(color, 0xFFFF, 0, 0);
  } else if (type == 46) {
    Set(color, 0xFFFF, 0xFFFF, 0);
  } else if (type == 47) {
    Set(color, 0, 0xFFFF, 0);
  } else if (type == 48) {
    Set(color, 0, 0xFFFF, 0xFFFF);
  } else if ((type >= 0 && type <= 80) || (type >= 1000 && type <= 1002)) {
    Set(color, 0x3131, 0x3131, 0x3333);
  }
  // Any other type has no colour: nothing written, and still success.
  return PF_Err_NONE;
}

// Always writes 0, whatever the call.
PF_Err PF_IsRenderEngine(PF_Boolean* renderEngine) {
  if (renderEngine == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  *renderEngine = 0;
  return PF_Err_NONE;
}

PF_Err PF_SetOptionsButtonName(PF_ProgPtr effectRef, const A_char* name) {
  PFProg* prog = PFProg::From(effectRef);
  if (prog == nullptr || prog->file == nullptr) return PF_Err_INVALID_INDEX;
  if (name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
  // The effect reference is checked before the name, so a null reference answers
  // PF_Err_INVALID_INDEX even when the name is null too; any exception while storing the name, of
  // whatever kind, is reported as out of memory.
  try {
    prog->file->SetOptionsButtonName(name);
  } catch (...) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return PF_Err_NONE;
}

}  // namespace kavo::pendrel
