#pragma once
// The AEGP Layer and Stream suites over the project's compositions and
// layers, and what they share with other suites: the composition time
// convention, the layer-to-world conversion and the application's edit
// route. Every function answers an A_Err and throws nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"
#include "foundation/zytl/ZyID.h"
#include "foundation/zytl/matl/ZyMatrix.h"
#include "siblings/project/plugins/AbstractPluginManager.h"

namespace kavo::project {
class AbstractLayer;
class AbstractPluginInstance;
class CompositionAsset;
class Mask;
class Project;
}  // namespace kavo::project

namespace kavo::pendrel {

class AEPluginFile;
class PFProg;

// The PFProg of the plug-in call running on this thread, or null.
PFProg* CurrentCallProg();
// The application's plug-in manager for a call: its services', else its
// instance's; null for no call.
project::AbstractPluginManager* CallPluginManager(const PFProg* prog);

// A composition's A_Time units: ticks of one frame and ticks of a second.
struct CompTimeBase {
  int32_t ticksPerFrame = 1;
  uint32_t scale = 1;

  static CompTimeBase Of(double frameRate);
  static CompTimeBase Of(const project::CompositionAsset& composition);
  // Milliseconds as an A_Time value of this scale, toward zero.
  int32_t FromMilliseconds(int64_t ms) const;
  // An A_Time in milliseconds (value x 1000 / scale, toward zero); 0 for scale 0.
  static int64_t ToMilliseconds(const A_Time& time);
};

// The project matrix `world` (column vectors, y down, z away) as an After
// Effects layer-to-world matrix: rows, the translation in row 3.
A_Matrix4 ConvertToAEWorldMatrix(const zytl::matl::ZyMatrix<4, 4, float>& world);

// The application's side of a call's edits: its callbacks (null when it
// gave none) and whether the calling instance's edit link takes edits now.
struct EditRoute {
  project::AbstractPluginManager::Callbacks* callbacks = nullptr;
  project::AbstractPluginInstance* instance = nullptr;
  bool active = false;

  static EditRoute Of(const PFProg* prog);
};

// --- "AEGP Layer Suite" ---
A_Err AEGP_GetCompNumLayers(AEGP_CompH comp, A_long* count);
A_Err AEGP_GetCompLayerByIndex(AEGP_CompH comp, A_long index, AEGP_LayerH* layer);
A_Err AEGP_GetActiveLayer(AEGP_LayerH* layer);
A_Err AEGP_GetLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp);
A_Err AEGP_GetLayerName(AEGP_LayerH layer, A_char* name, A_char* sourceName);
A_Err AEGP_GetLayerFlags(AEGP_LayerH layer, AEGP_LayerFlags* flags);
A_Err AEGP_SetLayerFlag(AEGP_LayerH layer, AEGP_LayerFlags flag, A_Boolean value);
A_Err AEGP_IsLayerVideoReallyOn(AEGP_LayerH layer, A_Boolean* on);
A_Err AEGP_GetLayerInPoint(AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* inPoint);
A_Err AEGP_GetLayerDuration(AEGP_LayerH layer, AEGP_LTimeMode mode, A_Time* duration);
A_Err AEGP_SetLayerInPointAndDuration(AEGP_LayerH layer, AEGP_LTimeMode mode, const A_Time* inPoint,
                                      const A_Time* duration);
A_Err AEGP_GetLayerOffset(AEGP_LayerH layer, A_Time* offset);
A_Err AEGP_SetLayerOffset(AEGP_LayerH layer, const A_Time* offset);
A_Err AEGP_AddLayer(AEGP_ItemH item, AEGP_CompH comp, AEGP_LayerH* added);
A_Err AEGP_ReorderLayer(AEGP_LayerH layer, A_long index);
A_Err AEGP_GetLayerObjectType(AEGP_LayerH layer, AEGP_ObjectType* type);
A_Err AEGP_IsLayer3D(AEGP_LayerH layer, A_Boolean* is3D);
A_Err AEGP_IsLayer2D(AEGP_LayerH layer, A_Boolean* is2D);
A_Err AEGP_ConvertCompToLayerTime(AEGP_LayerH layer, const A_Time* compTime, A_Time* layerTime);
A_Err AEGP_ConvertLayerToCompTime(AEGP_LayerH layer, const A_Time* layerTime, A_Time* compTime);
A_Err AEGP_GetLayerID(AEGP_LayerH layer, AEGP_LayerIDVal* id);
A_Err AEGP_GetLayerToWorldXform(AEGP_LayerH layer, const A_Time* compTime, A_Matrix4* matrix);
A_Err AEGP_SetLayerNameNarrow(AEGP_LayerH layer, const A_char* name);
A_Err AEGP_SetLayerNameUTF16(AEGP_LayerH layer, const A_UTF16Char* name);
A_Err AEGP_GetLayerParent(AEGP_LayerH layer, AEGP_LayerH* parent);
A_Err AEGP_SetLayerParent(AEGP_LayerH layer, AEGP_LayerH parent);
A_Err AEGP_DeleteLayer(AEGP_LayerH layer);
A_Err AEGP_GetLayerFromLayerID(AEGP_CompH comp, AEGP_LayerIDVal id, AEGP_LayerH* layer);

// --- "AEGP PF Interface Suite": the effect's own layer ---
A_Err AEGP_GetEffectLayer(PF_ProgPtr effect, AEGP_LayerH* layer);

// --- "AEGP Stream Suite" ---
// The layer property a layer stream index names; empty for any other index.
std::string StreamPropertyName(int32_t stream);
// Whether the plug-in of `instance` reads layers in the camera tracker's
// convention.
bool UsesTrackerConvention(const project::AbstractPluginInstance* instance);
// The project value of After Effects values (x, y, z) of layer stream
// `stream`; empty for a stream without a conversion.
std::optional<project::PropertyValue> ValueFromAEStream(int32_t stream, double x, double y, double z,
                                                        const project::CompositionAsset* composition,
                                                        const project::AbstractLayer& layer, bool tracker);

A_Err AEGP_GetNewLayerStream(AEGP_PluginID id, AEGP_LayerH layer, AEGP_LayerStream stream, AEGP_StreamRefH* out);
A_Err AEGP_GetNewEffectStreamByIndex(AEGP_PluginID id, PF_ProgPtr effect, PF_ParamIndex index, AEGP_StreamRefH* out);
A_Err AEGP_GetNewMaskStream(AEGP_PluginID id, AEGP_MaskRefH mask, AEGP_MaskStream stream, AEGP_StreamRefH* out);
A_Err AEGP_DisposeStream(AEGP_StreamRefH stream);
A_Err AEGP_GetStreamName(AEGP_StreamRefH stream, A_Boolean forceEnglish, A_char* name);
A_Err AEGP_IsStreamTimevarying(AEGP_StreamRefH stream, A_Boolean* timeVarying);
A_Err AEGP_GetNewStreamValueOld(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                                A_Boolean preExpression, AEGP_StreamValue* value);
A_Err AEGP_GetNewStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_LTimeMode mode, const A_Time* time,
                             A_Boolean preExpression, AEGP_StreamValue2* value);
A_Err AEGP_DisposeStreamValue(AEGP_StreamValue2* value);
A_Err AEGP_SetStreamValueOld(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamValue* value);
A_Err AEGP_SetStreamValue(AEGP_PluginID id, AEGP_StreamRefH stream, AEGP_StreamValue2* value);
A_Err AEGP_GetLayerStreamValue(AEGP_LayerH layer, AEGP_LayerStream stream, AEGP_LTimeMode mode, const A_Time* time,
                               A_Boolean preExpression, AEGP_StreamVal2* value, AEGP_StreamType* type);
// What a live stream stands for, for the suites that read streams; false
// for a pointer that is no live stream.
struct StreamTarget {
  int32_t kind = 0;  // 0 effect parameter, 1 layer, 2 mask
  AEPluginFile* file = nullptr;
  project::AbstractPluginInstance* instance = nullptr;
  std::shared_ptr<project::Project> project;
  int32_t parameterIndex = -1;
  int32_t layerStream = -1;
  std::shared_ptr<project::AbstractLayer> layer;
  int32_t maskStream = -1;
  std::shared_ptr<project::Mask> mask;
};
bool StreamTargetOf(AEGP_StreamRefH stream, StreamTarget* target);
// Streams not disposed yet, in the process.
size_t LiveStreamCount();

}  // namespace kavo::pendrel
