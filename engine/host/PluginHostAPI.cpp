// Host identity, the callbacks without behaviour, and the filling of the
// host table.
#include "engine/host/PluginHostAPI.h"

#include <type_traits>

#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPIGuard.h"
#include "engine/manager/PluginManager.h"

namespace kavo::pendrel {

// Hands out the manager's own UTF-16 name; Guarded receives nullptr as its first argument, the
// same answer the lambda gives for a null record or a record without manager.
const kv_wchar* PluginHostAPI::HostName(KavoHost* h) {
  return hostapi::Guarded<const kv_wchar*>(nullptr, [&]() -> const kv_wchar* {
    if (!h || !h->manager) return nullptr;
    // The manager's own copy: plug-ins may keep the pointer while it lives.
    return h->manager->HostNameUtf16().c_str();
  });
}

// Converts the manager's edition to int; a null record or manager gives 0, which is also the value
// passed to Guarded.
int PluginHostAPI::HostEdition(KavoHost* h) {
  return hostapi::Guarded(0, [&] { return h && h->manager ? static_cast<int>(h->manager->HostEdition()) : 0; });
}

// Answers 1 for every record, null included, without reading it.
int PluginHostAPI::HostOptions(KavoHost*) { return 1; }

// Is not wrapped in Guarded and reads no record; it stores the three package constants and leaves
// the other fields of info as they were.
void PluginHostAPI::HostPackageInfo(KavoHost*, tagPackageInfo* info) {
  // A null info ends the call with nothing written.
  if (!info) return;
  info->id = KAVO_PACKAGE_ID;
  info->version = KAVO_PACKAGE_VERSION;
  info->subVersion = KAVO_PACKAGE_SUBVERSION;
}

// Reads neither buffer and writes neither output nor count; the answer is always 0.
int PluginHostAPI::GetAudioInverseFFT(KavoHost*, void*, int, void*, int, int*) { return 0; }

// Ignores the layer and the frame list; nothing changes.
void PluginHostAPI::NotifyLayerFrames(KavoHost*, const char*, unsigned, const unsigned*) {}

// Ignores the count and the frame list, like NotifyLayerFrames.
void PluginHostAPI::NotifySourceFrames(KavoHost*, unsigned, const unsigned*) {}

// Ignores both name and id.
void PluginHostAPI::RegisterParameterID(KavoHost*, const char*, int) {}

// Each slot gets the member of the same name; the assert keeps the member's
// signature identical to the slot's C type.
#define PENDREL_SLOT(table, slot, member)                                                      \
  static_assert(std::is_same_v<decltype(&PluginHostAPI::member), decltype(table.slot)>,        \
                "host callback " #member " does not match its slot " #slot);                   \
  table.slot = &PluginHostAPI::member

// Each PENDREL_SLOT both checks and stores, so a member whose signature drifts from its slot stops
// the build instead of being stored. Slots not named here keep whatever the table held, which is
// why the table is expected zeroed.
void PluginHostAPI::FillCallbacks(tagKavoAPI& api) {
  PENDREL_SLOT(api, HostName, HostName);
  PENDREL_SLOT(api, HostEdition, HostEdition);
  PENDREL_SLOT(api, BeginGroup, BeginGroup);
  PENDREL_SLOT(api, EndGroup, EndGroup);
  PENDREL_SLOT(api, CreateFloatSlider, CreateFloatSlider);
  PENDREL_SLOT(api, CreateIntSlider, CreateIntSlider);
  PENDREL_SLOT(api, CreateCheckBox, CreateCheckBox);
  PENDREL_SLOT(api, CreateComboBox, CreateComboBox);
  PENDREL_SLOT(api, CreatePoint, CreatePoint);
  PENDREL_SLOT(api, CreateAngle, CreateAngle);
  PENDREL_SLOT(api, CreateColorPicker, CreateColorPicker);
  PENDREL_SLOT(api, CreateLayerPicker, CreateLayerPicker);
  PENDREL_SLOT(api, GetPropertyState, GetPropertyState);
  PENDREL_SLOT(api, SetPropertyState, SetPropertyState);
  PENDREL_SLOT(api, IntValue, IntValue);
  PENDREL_SLOT(api, FloatValue, FloatValue);
  PENDREL_SLOT(api, BoolValue, BoolValue);
  // The combo-box slot takes IntValue itself, so IntValue's type must equal both the IntValue and
  // the ComboBoxValue slot types; changing either slot's type breaks this line or the one above.
  PENDREL_SLOT(api, ComboBoxValue, IntValue);
  PENDREL_SLOT(api, PointValue, PointValue);
  // Angles are read with FloatValue; as with the combo box, one member must satisfy two slot
  // types.
  PENDREL_SLOT(api, AngleValue, FloatValue);
  PENDREL_SLOT(api, ColorValue, ColorValue);
  PENDREL_SLOT(api, LayerID, LayerID);
  PENDREL_SLOT(api, GetLayerInfo, GetLayerInfo);
  PENDREL_SLOT(api, GetScratchTexture, GetScratchTexture);
  PENDREL_SLOT(api, GetLayerTexture, GetLayerTexture);
  PENDREL_SLOT(api, GetTimelineInfo, GetTimelineInfo);
  // Only the type is checked: the slot is never assigned here, so it keeps the table's prior
  // value, null in a zeroed table.
  static_assert(std::is_same_v<decltype(&PluginHostAPI::SerializeInstanceBytes), decltype(api.SerializeInstanceBytes)>,
                "SerializeInstanceBytes does not match its slot");
  PENDREL_SLOT(api, GetSourceTexture, GetSourceTexture);
  PENDREL_SLOT(api, ClearReservedTexture, ClearReservedTexture);
  PENDREL_SLOT(api, GetLayerInfoV2, GetLayerInfoV2);
  PENDREL_SLOT(api, GetLayerTextureV2, GetLayerTextureV2);
  PENDREL_SLOT(api, GetActiveCamera, GetActiveCamera);
  PENDREL_SLOT(api, GetCameraInfo, GetCameraInfo);
  PENDREL_SLOT(api, GetMotionBlurInfo, GetMotionBlurInfo);
  PENDREL_SLOT(api, GetLightInfo, GetLightInfo);
  PENDREL_SLOT(api, GetActiveLights, GetActiveLights);
  PENDREL_SLOT(api, GetAudioSamples, GetAudioSamples);
  PENDREL_SLOT(api, GetAudioFFT, GetAudioFFT);
  PENDREL_SLOT(api, GetAudioInverseFFT, GetAudioInverseFFT);
  PENDREL_SLOT(api, NotifyProgress, NotifyProgress);
  // NotifyLayerFrames, NotifySourceFrames and, further down, RegisterParameterID get slots whose
  // bodies do nothing, so a plug-in calling them changes no state.
  PENDREL_SLOT(api, NotifyLayerFrames, NotifyLayerFrames);
  PENDREL_SLOT(api, NotifySourceFrames, NotifySourceFrames);
  PENDREL_SLOT(api, SetIntValue, SetIntValue);
  PENDREL_SLOT(api, SetFloatValue, SetFloatValue);
  PENDREL_SLOT(api, SetBoolValue, SetBoolValue);
  // SetComboBoxValue and, below, SetAngleValue reuse SetIntValue and SetFloatValue, so any change
  // to the int or float writer reaches the combo-box or angle writer too.
  PENDREL_SLOT(api, SetComboBoxValue, SetIntValue);
  PENDREL_SLOT(api, SetPointValue, SetPointValue);
  PENDREL_SLOT(api, SetAngleValue, SetFloatValue);
  PENDREL_SLOT(api, SetColorValue, SetColorValue);
  PENDREL_SLOT(api, SetLayerID, SetLayerID);
  PENDREL_SLOT(api, BeginTransaction, BeginTransaction);
  PENDREL_SLOT(api, EndTransaction, EndTransaction);
  PENDREL_SLOT(api, GetNumberOfKeyframes, GetNumberOfKeyframes);
  PENDREL_SLOT(api, GetKeyframeTime, GetKeyframeTime);
  PENDREL_SLOT(api, HostPackageInfo, HostPackageInfo);
  PENDREL_SLOT(api, Get3DModelBatchesInstances, Get3DModelBatchesInstances);
  PENDREL_SLOT(api, Get3DModelGeometryBatches, Get3DModelGeometryBatches);
  PENDREL_SLOT(api, Get3DModelMaterials, Get3DModelMaterials);
  PENDREL_SLOT(api, GetTextureFromFile, GetTextureFromFile);
  // The display-range sliders are separate members from CreateFloatSlider and CreateIntSlider,
  // each checked against its own slot.
  PENDREL_SLOT(api, CreateFloatSliderWithDisplayRange, CreateFloatSliderWithDisplayRange);
  PENDREL_SLOT(api, CreateIntSliderWithDisplayRange, CreateIntSliderWithDisplayRange);
  PENDREL_SLOT(api, CreateButton, CreateButton);
  PENDREL_SLOT(api, CreateLabel, CreateLabel);
  // CreateSingleLineEditor and CreateMultiLineEditor share one type, as do the save and open path
  // editors, so the check cannot catch either pair stored in swapped slots.
  PENDREL_SLOT(api, CreateSingleLineEditor, CreateSingleLineEditor);
  PENDREL_SLOT(api, CreateMultiLineEditor, CreateMultiLineEditor);
  PENDREL_SLOT(api, CreateSaveFilePathEditor, CreateSaveFilePathEditor);
  PENDREL_SLOT(api, CreateOpenFilePathEditor, CreateOpenFilePathEditor);
  PENDREL_SLOT(api, CreateDirectoryPath, CreateDirectoryPath);
  PENDREL_SLOT(api, StringValueLength, StringValueLength);
  PENDREL_SLOT(api, StringValue, StringValue);
  PENDREL_SLOT(api, SetStringValue, SetStringValue);
  PENDREL_SLOT(api, DeleteKeyFrame, DeleteKeyFrame);
  PENDREL_SLOT(api, DeleteAllKeyFrames, DeleteAllKeyFrames);
  PENDREL_SLOT(api, CopyKeyFrame, CopyKeyFrame);
  PENDREL_SLOT(api, SetPersistentMessage, SetPersistentMessage);
  PENDREL_SLOT(api, ClearPersistentMessage, ClearPersistentMessage);
  // RegisterParameterID is stored although it does nothing, so its slot is not left null.
  PENDREL_SLOT(api, RegisterParameterID, RegisterParameterID);
  PENDREL_SLOT(api, GetAudioSamplesV2, GetAudioSamplesV2);
  PENDREL_SLOT(api, NotifySourceSamples, NotifySourceSamples);
  PENDREL_SLOT(api, CreateCustomUIControl, CreateCustomUIControl);
  PENDREL_SLOT(api, RedrawCustomUI, RedrawCustomUI);
  PENDREL_SLOT(api, GetNumberOfMasks, GetNumberOfMasks);
  PENDREL_SLOT(api, GetMaskInfo, GetMaskInfo);
  PENDREL_SLOT(api, GetMaskPoints, GetMaskPoints);
  PENDREL_SLOT(api, GetNumberOfTextOutlineVerts, GetNumberOfTextOutlineVerts);
  PENDREL_SLOT(api, GetTextOutlinePoints, GetTextOutlinePoints);
  PENDREL_SLOT(api, GetLayerDepthTexture, GetLayerDepthTexture);
  PENDREL_SLOT(api, GetPreBehaviorEffectTransformation, GetPreBehaviorEffectTransformation);
  PENDREL_SLOT(api, GetOriginTransformation, GetOriginTransformation);
  PENDREL_SLOT(api, GetLayerEularAngles, GetLayerEularAngles);
  PENDREL_SLOT(api, GetLayerOrientation, GetLayerOrientation);
  PENDREL_SLOT(api, GetLayerScale, GetLayerScale);
  PENDREL_SLOT(api, GetLayerPosition, GetLayerPosition);
  PENDREL_SLOT(api, GetLayerAnchorPoint, GetLayerAnchorPoint);
  PENDREL_SLOT(api, CreateOrientation, CreateOrientation);
  PENDREL_SLOT(api, OrientationValue, OrientationValue);
  PENDREL_SLOT(api, SetOrientationValue, SetOrientationValue);
  PENDREL_SLOT(api, HostOptions, HostOptions);
  PENDREL_SLOT(api, ContextMenu, ContextMenu);
  PENDREL_SLOT(api, GetNumberOfLayers, GetNumberOfLayers);
  PENDREL_SLOT(api, GetLayerID, GetLayerID);
  PENDREL_SLOT(api, CreatePoint3D, CreatePoint3D);
  PENDREL_SLOT(api, PointValue3D, PointValue3D);
  PENDREL_SLOT(api, SetPointValue3D, SetPointValue3D);
  PENDREL_SLOT(api, SetCursor, SetCursor);
  PENDREL_SLOT(api, SetCTI, SetCTI);
  PENDREL_SLOT(api, RequestBackgroundProcessing, RequestBackgroundProcessing);
  PENDREL_SLOT(api, CreatePointLayer, CreatePointLayer);
  PENDREL_SLOT(api, ApplyTransformToLayer, ApplyTransformToLayer);
  PENDREL_SLOT(api, SaveTrackingData, SaveTrackingData);
  PENDREL_SLOT(api, GetNumberOfFeatures, GetNumberOfFeatures);
  PENDREL_SLOT(api, GetTrackingData, GetTrackingData);
  PENDREL_SLOT(api, GetAssetInfo, GetAssetInfo);
  PENDREL_SLOT(api, GetAssetTexture, GetAssetTexture);
  PENDREL_SLOT(api, GetEffectIndex, GetEffectIndex);
  PENDREL_SLOT(api, TranslateString, TranslateString);
  PENDREL_SLOT(api, TranslateStringN, TranslateStringN);
  PENDREL_SLOT(api, StringArgI, StringArgI);
  PENDREL_SLOT(api, StringArgF, StringArgF);
  PENDREL_SLOT(api, GetLayerPixelTransform, GetLayerPixelTransform);
  PENDREL_SLOT(api, SetKeyFrameTemporalInterpolationType, SetKeyFrameTemporalInterpolationType);
  // GetOpenCL is the last main-table slot filled; ProfileCLEvent, whose address it hands out, is
  // not stored in any slot.
  PENDREL_SLOT(api, GetOpenCL, GetOpenCL);
}

// Fills the extension table's four slots with the same check-and-store macro; the main table is
// not touched.
void PluginHostAPI::FillExtendedCallbacks(tagKavoExtendedAPI& api) {
  PENDREL_SLOT(api, CreateColorWheels, CreateColorWheels);
  PENDREL_SLOT(api, CreateHistogram, CreateHistogram);
  PENDREL_SLOT(api, SetHistogramViewMode, SetHistogramViewMode);
  PENDREL_SLOT(api, CreateColorWheelsV2, CreateColorWheelsV2);
}

#undef PENDREL_SLOT

}  // namespace kavo::pendrel
