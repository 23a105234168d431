#pragma once
// The Utility, Memory, PF Interface and Project suites: the host itself as
// plug-ins see it. Every function answers an A_Err and throws nothing.
#include "AE_Effect.h"
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

// --- "AEGP Utility Suite" ---
A_Err AEGP_StartUndoGroup(const A_char* name);
A_Err AEGP_EndUndoGroup();
A_Err AEGP_RegisterWithAEGP(void* refcon, const A_char* name, AEGP_PluginID* id);
A_Err AEGP_GetMainHWND(void** window);
A_Err AEGP_ExecuteScript(AEGP_PluginID id, const A_char* script, A_Boolean platformEncoding, void** result,
                         void** error);

// --- "AEGP Memory Suite" ---
A_Err AEGP_NewMemHandle(AEGP_PluginID id, const A_char* what, A_u_long size, A_long flags, void** handle);
A_Err AEGP_FreeMemHandle(void* handle);
A_Err AEGP_LockMemHandle(void* handle, void** block);
A_Err AEGP_UnlockMemHandle(void* handle);
A_Err AEGP_GetMemHandleSize(void* handle, A_u_long* size);

// --- "AEGP PF Interface Suite" (the effect's layer is with the Layer suite) ---
A_Err AEGP_GetNewEffectForEffect(AEGP_PluginID id, PF_ProgPtr effect, AEGP_EffectRefH* out);
A_Err AEGP_ConvertEffectToCompTime(PF_ProgPtr effect, A_long time, A_u_long scale, A_Time* compTime);
A_Err AEGP_GetEffectCamera(PF_ProgPtr effect, const A_Time* compTime, AEGP_LayerH* camera);
A_Err AEGP_GetEffectCameraMatrix(PF_ProgPtr effect, const A_Time* compTime, A_Matrix4* matrix, A_FpLong* distance,
                                 A_short* width, A_short* height);

// --- "AEGP Proj Suite" ---
A_Err AEGP_GetProjectByIndex(A_long index, void** project);
A_Err AEGP_GetProjectName(void* project, A_char* name);
A_Err AEGP_GetProjectRootFolder(void* project, AEGP_ItemH* folder);
A_Err AEGP_GetProjectTimeDisplay(void* project, void* record);

// The two camera scripts `AEGP_ExecuteScript` accepts.
const char* CameraScript();

}  // namespace kavo::pendrel
