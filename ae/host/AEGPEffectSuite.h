#pragma once
// The AEGP Effect and Dynamic Stream suites: the effects of a layer, their
// installed keys and match names, generic calls into other After Effects
// effects, and the hidden state of a plug-in's own parameter streams.
#include <string>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"

namespace kavo::pendrel {

// Copies at most 47 bytes of `matchName` and a NUL into `name`.
void CopyEffectMatchName(const std::string& matchName, A_char* name);

// --- "AEGP Effect Suite" ---
A_Err AEGP_GetLayerNumEffects(AEGP_LayerH layer, A_long* count);
A_Err AEGP_GetLayerEffectByIndex(AEGP_PluginID id, AEGP_LayerH layer, A_long index, AEGP_EffectRefH* effect);
A_Err AEGP_GetInstalledKeyFromLayerEffect(AEGP_EffectRefH effect, A_long* key);
A_Err AEGP_GetEffectFlags(AEGP_EffectRefH effect, A_long* flags);
A_Err AEGP_EffectCallGeneric(AEGP_PluginID id, AEGP_EffectRefH effect, const A_Time* time, PF_Cmd command,
                             void* extra);
A_Err AEGP_GetEffectMatchName(A_long key, A_char* name);

// --- "AEGP Dynamic Stream Suite" ---
A_Err AEGP_GetDynamicStreamFlags(AEGP_StreamRefH stream, A_long* flags);
A_Err AEGP_SetDynamicStreamFlag(AEGP_StreamRefH stream, A_long flag, A_Boolean undoable, A_Boolean set);

}  // namespace kavo::pendrel
