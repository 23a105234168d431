/*
 * Serves the host-level calls that plug-ins reach through the Utility, Memory, PF Interface and
 * Project suite tables. Calls that need the application find it through the PFProg of the running
 * call. Undo groups go through the call's EditRoute callbacks, and the main window comes from the
 * call's manager. Camera queries first resolve an effect reference to its project and the
 * composition that holds its instance, then look up the active camera. Memory handles go straight
 * to the process-wide memory manager. Script execution recognises only the camera script, in two
 * spellings, and runs nothing.
 */
#include "ae/host/AEGPUtilitySuites.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string>

#include "ae/handles/AEHandleManager.h"
#include "ae/handles/AEHandles.h"
#include "ae/host/AEGPSuites.h"
#include "ae/host/AEManagerServices.h"
#include "ae/host/PFProg.h"
#include "ae/host/SuiteFillers.h"
#include "ae/memory/AEMemoryManager.h"
#include "ae/plugin/AEPluginFile.h"
#include "platform/text/Utf.h"
#include "siblings/project/assets/AssetList.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/timeline/CompositionAsset.h"

namespace kavo::pendrel {
namespace {

using project::CompositionAsset;

// AEGP_ExecuteScript compares incoming scripts with this exact text, byte for byte, so any edit
// here changes which scripts are accepted.
constexpr char kUtilityCameraScript[] = R"JS(thisComp = app.project.activeItem;
var rval = null;
if (thisComp.activeCamera !== null && thisComp.activeCamera !== undefined) {var xform = thisComp.activeCamera.transform;
 var ot = thisComp.activeCamera.transform.orientation.value;
 var poi = thisComp.activeCamera.transform["Point of Interest"];
 var pos = thisComp.activeCamera.transform["Position"];
 var scale = thisComp.activeCamera.transform["Scale"];
 rval = "{\"orientation\": [" + ot[0] + "," + ot[1] + "," + ot[2] + "],\"interest\": [" + poi.value[0] + "," +  poi.value[1] + "," +  poi.value[2] + "],\"pos\": [" + pos.value[0] + "," +  pos.value[1] + "," +  pos.value[2] + "],\"xRotation\" : " + xform.xRotation.value + ", \"yRotation\" : " + xform.yRotation.value + ", \"zRotation\" : " + xform.zRotation.value + " }";
}
rval;
)JS";
// The same script without the line feed after its second line.
constexpr size_t kUtilityScriptSecondLineEnd = sizeof("thisComp = app.project.activeItem;\nvar rval = null;") - 1;

// The project and composition of an effect reference.
struct UtilityEffectPlace {
  // Null when the effect reference resolves to no PFProg.
  PFProg* prog = nullptr;
  // Empty when there is no effect instance or manager, or when the manager reports no project for
  // the instance.
  std::shared_ptr<project::Project> project;
  // Empty when the instance's parent timeline ID does not name a composition asset in the project.
  std::shared_ptr<CompositionAsset> composition;
};

// Fills the fields in order and stops at the first missing link. A null prog, an instance that is
// not an EffectInstance, or a missing manager leaves both project and composition empty, so
// callers test both before use.
UtilityEffectPlace UtilityPlaceOf(PF_ProgPtr effect) {
  UtilityEffectPlace place;
  place.prog = PFProg::From(effect);
  auto* instance = place.prog != nullptr ? dynamic_cast<project::EffectInstance*>(place.prog->instance) : nullptr;
  project::AbstractPluginManager* manager = CallPluginManager(place.prog);
  if (instance == nullptr || manager == nullptr) return place;
  place.project = manager->CurrentProjectForEffectInstance(instance);
  if (place.project) {
    place.composition =
        project::GetAssetByIDAs<CompositionAsset>(place.project->Assets(), instance->ParentTimelineID());
  }
  return place;
}

// Reads place.prog without a test. Callers reach it only after checking project and composition,
// and those are set only once prog was found. Answers null for an empty layer or a call without a
// handle manager.
AEGP_LayerH UtilityLayerHandle(const UtilityEffectPlace& place, const std::shared_ptr<project::AbstractLayer>& layer) {
  if (!layer || !place.prog->handleManager) return nullptr;
  return reinterpret_cast<AEGP_LayerH>(
      static_cast<AEHandle*>(place.prog->handleManager->LayerHandleFor(place.project, layer)));
}

// Starts at zero: the first registration gets 0 + 1 = 1 and the second gets 2.
std::atomic<int32_t> registeredPlugins{0};

}  // namespace

const char* CameraScript() { return kUtilityCameraScript; }

// A null name becomes an empty transaction name. Fails with A_Err_GENERIC when no call is running
// or the route lacks callbacks or an instance.
A_Err AEGP_StartUndoGroup(const A_char* name) {
  try {
    const EditRoute route = EditRoute::Of(CurrentCallProg());
    if (route.callbacks == nullptr || route.instance == nullptr) return A_Err_GENERIC;
    route.callbacks->BeginTransaction(route.instance, name != nullptr ? name : "");
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Uses the same route lookup as AEGP_StartUndoGroup, so it reaches the instance of the call
// running now.
A_Err AEGP_EndUndoGroup() {
  try {
    const EditRoute route = EditRoute::Of(CurrentCallProg());
    if (route.callbacks == nullptr || route.instance == nullptr) return A_Err_GENERIC;
    route.callbacks->EndTransaction(route.instance);
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// The refcon and name are ignored; only a null output is refused.
A_Err AEGP_RegisterWithAEGP(void*, const A_char*, AEGP_PluginID* id) {
  if (id == nullptr) return A_Err_PARAMETER;
  // Plug-ins register from their own threads: ids stay distinct.
  *id = registeredPlugins.fetch_add(1) + 1;
  return A_Err_NONE;
}

// Still succeeds, writing a null window, when no call is running or the call has no manager.
A_Err AEGP_GetMainHWND(void** window) {
  if (window == nullptr) return A_Err_PARAMETER;
  const PFProg* prog = CurrentCallProg();
  *window = prog != nullptr && prog->manager != nullptr ? prog->manager->WindowHandle() : nullptr;
  return A_Err_NONE;
}

// Both outputs are cleared first, so every return leaves them null.
A_Err AEGP_ExecuteScript(AEGP_PluginID, const A_char* script, A_Boolean, void** result, void** error) {
  if (result != nullptr) *result = nullptr;
  if (error != nullptr) *error = nullptr;
  if (script == nullptr) return kAEGPNotImplemented;
  const std::string text(script);
  const std::string full(kUtilityCameraScript);
  std::string joined = full;
  // The offset is the length of the first two lines plus the line feed between them, since sizeof
  // counts the NUL and the -1 drops it. It therefore points at the line feed after the second
  // line, and erasing that one character gives the second accepted spelling.
  joined.erase(kUtilityScriptSecondLineEnd, 1);
  // No script runs: the camera scripts' answer is read by the plug-ins
  // from the camera functions instead.
  return text == full || text == joined ? A_Err_NONE : kAEGPNotImplemented;
}

// The name and flags are ignored. When allocation fails, the handle is written as null and
// A_Err_ALLOC is returned.
A_Err AEGP_NewMemHandle(AEGP_PluginID, const A_char*, A_u_long size, A_long, void** handle) {
  if (handle == nullptr) return A_Err_PARAMETER;
  // Blocks come zero-filled, so the clear flag needs nothing more.
  void** made = AEMemoryManagerInstance()->NewHandle(size);
  *handle = made;
  return made != nullptr ? A_Err_NONE : A_Err_ALLOC;
}

// Reports success whatever the handle; the memory manager decides what a null or unknown handle
// does.
A_Err AEGP_FreeMemHandle(void* handle) {
  AEMemoryManagerInstance()->DisposeHandle(handle);
  return A_Err_NONE;
}

// The lock result is written even when it is null, and the call still reports success.
A_Err AEGP_LockMemHandle(void* handle, void** block) {
  if (block == nullptr) return A_Err_PARAMETER;
  *block = AEMemoryManagerInstance()->LockHandle(handle);
  return A_Err_NONE;
}

// A null handle is skipped and still reports success.
A_Err AEGP_UnlockMemHandle(void* handle) {
  if (handle != nullptr) AEMemoryManagerInstance()->UnlockHandle(handle);
  return A_Err_NONE;
}

A_Err AEGP_GetMemHandleSize(void* handle, A_u_long* size) {
  if (size == nullptr) return A_Err_PARAMETER;
  *size = static_cast<A_u_long>(AEMemoryManagerInstance()->GetHandleSize(handle));
  return A_Err_NONE;
}

// The effect reference is the PF_ProgPtr itself, reinterpreted, so no lookup can fail here.
A_Err AEGP_GetNewEffectForEffect(AEGP_PluginID, PF_ProgPtr effect, AEGP_EffectRefH* out) {
  if (out == nullptr) return A_Err_PARAMETER;
  *out = reinterpret_cast<AEGP_EffectRefH>(effect);
  return A_Err_NONE;
}

// No conversion takes place: (30, 600) comes back as 30 over 600.
A_Err AEGP_ConvertEffectToCompTime(PF_ProgPtr, A_long time, A_u_long scale, A_Time* compTime) {
  if (compTime == nullptr) return A_Err_PARAMETER;
  *compTime = A_Time{time, scale};
  return A_Err_NONE;
}

// The frame is value / ticksPerFrame, rounded toward zero: with 100 ticks per frame, a value of
// 250 gives frame 2. When no camera is active at that frame, a null layer handle is written and
// the call still succeeds.
A_Err AEGP_GetEffectCamera(PF_ProgPtr effect, const A_Time* compTime, AEGP_LayerH* camera) {
  if (compTime == nullptr || camera == nullptr) return A_Err_PARAMETER;
  try {
    const UtilityEffectPlace place = UtilityPlaceOf(effect);
    if (!place.project || !place.composition) return A_Err_GENERIC;
    const CompTimeBase base = CompTimeBase::Of(*place.composition);
    *camera = UtilityLayerHandle(place, place.composition->ActiveCameraLayer(compTime->value / base.ticksPerFrame));
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Every output is written only on success; on A_Err_GENERIC or A_Err_PARAMETER they are left
// untouched.
A_Err AEGP_GetEffectCameraMatrix(PF_ProgPtr effect, const A_Time* compTime, A_Matrix4* matrix, A_FpLong* distance,
                                 A_short* width, A_short* height) {
  if (compTime == nullptr || matrix == nullptr || distance == nullptr || width == nullptr || height == nullptr) {
    return A_Err_PARAMETER;
  }
  // A time of no scale is no time: nothing is written.
  if (compTime->scale == 0) return A_Err_PARAMETER;
  try {
    const UtilityEffectPlace place = UtilityPlaceOf(effect);
    if (!place.project || !place.composition) return A_Err_GENERIC;
    const CompositionAsset& comp = *place.composition;
    const CompTimeBase base = CompTimeBase::Of(comp);
    // The camera is chosen by frame, as in AEGP_GetEffectCamera, while the camera's own sampling
    // below uses milliseconds.
    const auto camera = comp.ActiveCameraLayer(compTime->value / base.ticksPerFrame);
    // For example, 1200 over a scale of 600 gives 2000 ms.
    const int64_t ms = CompTimeBase::ToMilliseconds(*compTime);
    A_Matrix4 m{};
    // The identity matrix is the starting point; the camera branch replaces it, and the other
    // branch only sets the translation row.
    for (int i = 0; i < 4; ++i) m.mat[i][i] = 1.0;
    if (camera) {
      // The time is made relative to the camera layer's start: 2000 ms with a camera starting at
      // 500 ms gives t = 1500.
      const int t = static_cast<int>(ms - camera->StartTime(place.project->Assets()));
      *distance = static_cast<double>(camera->LensZoomInPixels(t));
      m = ConvertToAEWorldMatrix(
          camera->WorldTransformationAtTime(t, *place.project, true, true, zytl::ZyID(), true));
      // The translation moves by half the composition size: a 1280 by 720 composition adds 640 and
      // 360.
      m.mat[3][0] += static_cast<float>(comp.Width()) / 2.0f;
      m.mat[3][1] += static_cast<float>(comp.Height()) / 2.0f;
    } else {
      // With no camera, the translation z is the negated default distance, and the same distance
      // is reported.
      constexpr double kDefaultDistance = static_cast<double>(2666.6f);
      m.mat[3][0] = 960.0;
      m.mat[3][1] = 540.0;
      m.mat[3][2] = -kDefaultDistance;
      *distance = kDefaultDistance;
    }
    *matrix = m;
    *width = static_cast<A_short>(comp.Width());
    *height = static_cast<A_short>(comp.Height());
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Any index answers the same non-null token. The Project functions here ignore their project
// argument, so the token is never dereferenced in them.
A_Err AEGP_GetProjectByIndex(A_long, void** project) {
  if (project == nullptr) return A_Err_PARAMETER;
  *project = reinterpret_cast<void*>(uintptr_t{1});
  return A_Err_NONE;
}

// The name is emptied before anything can fail, so every failure leaves an empty string. The
// project comes from the running call's instance, or null when no call is running.
A_Err AEGP_GetProjectName(void*, A_char* name) {
  if (name == nullptr) return A_Err_PARAMETER;
  name[0] = '\0';
  try {
    const PFProg* prog = CurrentCallProg();
    project::AbstractPluginManager* manager = CallPluginManager(prog);
    if (manager == nullptr) return A_Err_GENERIC;
    const auto p = manager->CurrentProjectForEffectInstance(prog != nullptr ? prog->instance : nullptr);
    if (!p) return A_Err_GENERIC;
    std::string utf8 = platform::WideToUtf8(p->Name());
    // Cut to the published 48-byte buffer, NUL included.
    if (utf8.size() > 47) utf8.resize(47);
    // Copies the text plus its NUL, at most 48 bytes.
    std::memcpy(name, utf8.c_str(), utf8.size() + 1);
    return A_Err_NONE;
  } catch (...) {
    return A_Err_GENERIC;
  }
}

// Always reports a null root folder, with success.
A_Err AEGP_GetProjectRootFolder(void*, AEGP_ItemH* folder) {
  if (folder == nullptr) return A_Err_PARAMETER;
  *folder = nullptr;
  return A_Err_NONE;
}

// Writes two 32-bit values and then one zero byte, nine bytes in all, so the record must hold at
// least that many.
A_Err AEGP_GetProjectTimeDisplay(void*, void* record) {
  if (record == nullptr) return A_Err_PARAMETER;
  // Frames; no further fields.
  const int32_t fields[2] = {1, 0};
  std::memcpy(record, fields, sizeof fields);
  static_cast<char*>(record)[sizeof fields] = 0;
  return A_Err_NONE;
}

}  // namespace kavo::pendrel
