/*
 * Forwards behaviour-effect queries from the project to the plug-in file, translating between
 * project types and the plug-in's C records. Each query zeroes a record, fills a header with the
 * carrier's identifier text and the two times, and points the record at output storage. It then
 * lets the file write into that storage and reads the answer back afterwards. Every record holds
 * only the c_str pointer of a local string, so that string must stay alive and unchanged until the
 * file call returns.
 */
#include "engine/adapters/PluginBehaviorEffect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/adapters/ContentBounds.h"
#include "engine/pluginfile/PluginFile.h"
#include "sdk/kavo/KavoMessageRecords.h"
#include "sdk/kavo/KavoConstants.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {

void PluginBehaviorEffect::ShutdownInstance(Instance* instance) { ShutdownInstanceInBackupContext(instance); }

std::string PluginBehaviorEffect::GetControlLayerAttachement() const { return File()->GetControlLayerAttachement(); }

// Custom only when the file requires the viewer-overlay feature bit. The instance argument is not
// consulted.
project::AbstractPlugin::OverlayMode PluginBehaviorEffect::ViewerOverlayMode(Instance*) {
  return File()->RequiredFeatures() & KAVO_FEATURE_VIEWER_OVERLAY ? project::AbstractPlugin::OverlayCustom
                                                                  : project::AbstractPlugin::OverlayNone;
}

namespace {

// Every record names the carrier by the text of its identifier and holds the
// second time before the first.
template <class Record>
void FillHeader(Record& record, std::string& parentID, project::EffectInstance* instance, int time1, int time2) {
  // Zeroing first means every field not set here reaches the plug-in as 0.
  std::memset(&record, 0, sizeof record);
  // Without an instance the caller's string is left as it is, and the record still points at it.
  if (instance) parentID = instance->ParentID().ToString();
  record.parentID = parentID.c_str();
  record.time1 = time1;
  record.time2 = time2;
}

}  // namespace

PluginBehaviorEffect::Matrix PluginBehaviorEffect::TransformationAtTime(project::EffectInstance* instance, int time1,
                                                                        int time2) {
  Matrix matrix;
  tagKavoBehaviorMC record;
  std::string parentID;
  FillHeader(record, parentID, instance, time1, time2);
  // The plug-in writes straight into the local matrix's storage, so the returned matrix carries
  // its answer.
  record.matrix = matrix.Data();
  if (instance) {
    const std::shared_ptr<project::AbstractPlugin> plugin = instance->Plugin();
    // The content-bounds feature is checked on the instance's own plug-in, not on this file.
    if (plugin && (plugin->RequiredFeatures() & KAVO_FEATURE_CONTENT_BOUNDS)) FillContentBounds(*instance, record);
  }
  // A file of another kind answers 3 and leaves the identity.
  File()->TransformationAtTime(instance, &record);
  return matrix;
}

float PluginBehaviorEffect::OpacityAtTime(project::EffectInstance* instance, int time1, int time2) {
  tagKavoBehaviorOMC record;
  std::string parentID;
  FillHeader(record, parentID, instance, time1, time2);
  // Starting at 1 means a plug-in that leaves the field alone yields full opacity.
  record.opacity = 1.0f;
  File()->OpacityAtTime(instance, &record);
  return record.opacity;
}

void PluginBehaviorEffect::SubObjectTransformationAtTime(project::EffectInstance* instance, Matrix& parentMatrix,
                                                         Point& point1, Point& point2, std::vector<Matrix>& matrices,
                                                         std::vector<ClipValue>& clipValues,
                                                         std::vector<float>& values, int time1, int time2) {
  tagKavoSubObjectBehaviorMC record;
  std::string parentID;
  FillHeader(record, parentID, instance, time1, time2);
  // Copies exactly as many bytes as the record's fixed parent-matrix array holds.
  std::memcpy(record.parentMatrix, parentMatrix.Data(), sizeof record.parentMatrix);
  record.point1X = point1.x;
  record.point1Y = point1.y;
  record.point2X = point2.x;
  record.point2Y = point2.y;

  // The matrices decide the count. A caller's shorter value or clip list is
  // neither read nor written past its end: its missing entries go out as
  // zeros and what the plug-in writes there is dropped.
  const size_t count = std::min(matrices.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  std::vector<tagKavoSubObject> subObjects(count);
  for (size_t k = 0; k < count; ++k) {
    tagKavoSubObject& sub = subObjects[k];
    // Each entry starts zeroed so any field left unset goes out as 0.
    std::memset(&sub, 0, sizeof sub);
    std::memcpy(sub.matrix, matrices[k].Data(), sizeof sub.matrix);
    if (k < values.size()) sub.value = values[k];
    if (k < clipValues.size()) {
      const ClipValue& clip = clipValues[k];
      sub.clipFlag1 = clip.Flag1;
      for (int i = 0; i < 4; ++i) sub.clip[i] = clip.Values[i];
      sub.clipFlag2 = clip.Flag2;
    }
  }
  record.subObjectCount = static_cast<int32_t>(count);
  // An empty list goes out as a null pointer with count 0.
  record.subObjects = count ? subObjects.data() : nullptr;

  File()->SubObjectTransformationAtTime(instance, &record);

  // Results are copied back over the same index ranges, so the caller's vectors keep their sizes.
  for (size_t k = 0; k < count; ++k) {
    const tagKavoSubObject& sub = subObjects[k];
    std::memcpy(matrices[k].Data(), sub.matrix, sizeof sub.matrix);
    if (k < values.size()) values[k] = sub.value;
    if (k < clipValues.size()) {
      ClipValue& clip = clipValues[k];
      clip.Flag1 = sub.clipFlag1;
      for (int i = 0; i < 4; ++i) clip.Values[i] = sub.clip[i];
      clip.Flag2 = sub.clipFlag2;
    }
  }
}

const std::vector<const char*>& PluginBehaviorEffect::ParentingChainLayerPickers() const {
  return File()->ParentingChainLayerPickers();
}

int PluginBehaviorEffect::SimulateBehavior(project::EffectInstance* instance, tagKavoBehaviorSC* context) {
  return File()->SimulateBehavior(instance, context);
}

}  // namespace kavo::pendrel
