#pragma once
// The layer case of a parameter checkout: the layer's geometry in the
// record's PF_LayerDef and, when pixels are asked for, the layer rendered
// and converted into a world kept in the call's world cache.
#include "AE_Effect.h"
#include "ae/params/AETime.h"

namespace kavo::project {
class AbstractPluginInstance;
}

namespace kavo::pendrel {

class AEPluginFile;
class PFProg;

// `def` holds the stored definition already. Exceptions of the renderer, the
// render manager and the context switches reach the caller, the caller's GL
// context current again.
PF_Err CheckoutLayerParam(AEPluginFile& file, PFProg& prog, project::AbstractPluginInstance* instance, int index,
                          const AETime& time, PF_ParamDef& def, bool fetch);
// Gives back one use of the world `def` holds; the last use frees it.
void CheckinLayerParam(PFProg& prog, const PF_ParamDef& def);

// The data pointer of a layer checked out during smart pre-render: the
// layer has pixels, which the plug-in does not get yet.
inline PF_PixelPtr PreRenderMarker() { return reinterpret_cast<PF_PixelPtr>(static_cast<uintptr_t>(1)); }

}  // namespace kavo::pendrel
