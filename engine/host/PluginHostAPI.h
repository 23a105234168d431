/*
 * Declares every host callback a native plug-in can call, grouped by family, each a static member
 * taking the call's KavoHost record first. FillCallbacks and FillExtendedCallbacks store the
 * members' addresses into the main and extension tables, and a compile-time check there ties each
 * member's type to its slot, so a signature here cannot change alone. IntValue, FloatValue,
 * SetIntValue and SetFloatValue each fill two slots and must fit both. CreatePresetControl,
 * SetPropertyValue and ProfileCLEvent are stored by neither fill method, and
 * SerializeInstanceBytes is only type-checked. The class has no data members.
 */
#pragma once
// The host callbacks a native plug-in reaches through its host table. Each is
// a static member taking the call's KavoHost first, with exactly the C type of
// its table slot (checked where the table is filled). No exception leaves a
// callback: each answers its failure value instead.
//
// Families still waiting for their implementation answer their failure value
// (a failure status, a count of 0, a null name, outputs left untouched) and
// never success.
#include <cstdint>
#include <string>

#include "sdk/kavo/KavoPlugin.h"
#include "siblings/project/values/PropertyValue.h"

namespace kavo::pendrel {

// Static members have ordinary function-pointer types, which is what lets
// decltype(&PluginHostAPI::member) equal a slot's C type in the fill check; a non-static member
// would fail it.
class PluginHostAPI {
 public:
  // With the constructor deleted no object exists; callbacks are reached as PluginHostAPI::name or
  // by address.
  PluginHostAPI() = delete;

  // --- identity and options ---
  static const kv_wchar* HostName(KavoHost* h);
  // The manager's edition converted to int, or 0 for a null record or a record without manager.
  static int HostEdition(KavoHost* h);
  // 1 for any record, null included; the record is not read.
  static int HostOptions(KavoHost* h);
  // Writes id, version and subVersion from the package constants, leaves the other fields of info
  // alone, and writes nothing for a null info; h is not read.
  static void HostPackageInfo(KavoHost* h, tagPackageInfo* info);

  // --- parameter user interface ---
  static int BeginGroup(KavoHost* h, const kv_wchar* label);
  static int EndGroup(KavoHost* h);
  // min, max and def share the type float, so the fill check cannot catch them being swapped; only
  // decimals, an int, has its position held by the type.
  static int CreateFloatSlider(KavoHost* h, const kv_wchar* label, const kv_wchar* units, const char* name,
                               int flags, float min, float max, float def, int decimals);
  // min, max and def are all int, so their order, like the float slider's, is beyond the type
  // check.
  static int CreateIntSlider(KavoHost* h, const kv_wchar* label, const kv_wchar* units, const char* name,
                             int flags, int min, int max, int def);
  static int CreateCheckBox(KavoHost* h, const kv_wchar* label, const char* name, int flags, bool def);
  static int CreateComboBox(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                            const kv_wchar* items, const int* values, int defaultIndex);
  static int CreatePoint(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x, float y);
  static int CreateAngle(KavoHost* h, const kv_wchar* label, const char* name, int flags, bool multiTurn,
                         float defDegrees);
  static int CreateColorPicker(KavoHost* h, const kv_wchar* label, const char* name, int flags, float r,
                               float g, float b);
  static int CreateLayerPicker(KavoHost* h, const kv_wchar* label, const char* name, int flags);
  // displayMin and displayMax sit between max and def, so arguments do not line up with
  // CreateFloatSlider's; this member has its own slot.
  static int CreateFloatSliderWithDisplayRange(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                                               const char* name, int flags, float min, float max,
                                               float displayMin, float displayMax, float def, int decimals);
  // Same layout as the float variant with int values: the display range comes after max and before
  // def.
  static int CreateIntSliderWithDisplayRange(KavoHost* h, const kv_wchar* label, const kv_wchar* units,
                                             const char* name, int flags, int min, int max, int displayMin,
                                             int displayMax, int def);
  // Shares its exact type with CreateLayerPicker, so the fill check cannot tell the two apart if
  // their slots were swapped.
  static int CreateButton(KavoHost* h, const kv_wchar* label, const char* name, int flags);
  // Has the same type as CreateSingleLineEditor and CreateMultiLineEditor: label, name, flags and
  // one more text.
  static int CreateLabel(KavoHost* h, const kv_wchar* label, const char* name, int flags, const kv_wchar* text);
  static int CreateSingleLineEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                    const kv_wchar* text);
  static int CreateMultiLineEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                   const kv_wchar* text);
  // filter comes before defaultPath, as in CreateOpenFilePathEditor.
  static int CreateSaveFilePathEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                      const kv_wchar* filter, const kv_wchar* defaultPath);
  static int CreateOpenFilePathEditor(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                      const kv_wchar* filter, const kv_wchar* defaultPath);
  // Takes no filter, unlike the two file path editors.
  static int CreateDirectoryPath(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                 const kv_wchar* defaultPath);
  // Its one double and four ints follow the text, in exactly the slot's order.
  static int CreateCustomUIControl(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                   const kv_wchar* text, double d, int i1, int i2, int i3, int i4);
  static int CreateOrientation(KavoHost* h, const kv_wchar* label, const char* name, int flags, float a,
                               float b, float c);
  static int CreatePoint3D(KavoHost* h, const kv_wchar* label, const char* name, int flags, float x, float y,
                           float z);
  // An extension-table member, stored by FillExtendedCallbacks, with nine control names after
  // label and flags.
  static int CreateColorWheels(KavoHost* h, const kv_wchar* label, const char* name, int flags, const char* n1,
                               const char* n2, const char* n3, const char* n4, const char* n5, const char* n6,
                               const char* n7, const char* n8, const char* n9);
  // Extension-table member taking twenty-five names, n1 to n25, all const char*, so any two can be
  // swapped without the type check noticing.
  static int CreateHistogram(KavoHost* h, const kv_wchar* label, const char* name, int flags, const char* n1,
                             const char* n2, const char* n3, const char* n4, const char* n5, const char* n6,
                             const char* n7, const char* n8, const char* n9, const char* n10, const char* n11,
                             const char* n12, const char* n13, const char* n14, const char* n15,
                             const char* n16, const char* n17, const char* n18, const char* n19,
                             const char* n20, const char* n21, const char* n22, const char* n23,
                             const char* n24, const char* n25);
  // Extension-table member taking a control name and a mode, with no label or flags.
  static int SetHistogramViewMode(KavoHost* h, const char* name, int mode);
  // Extension-table member with twelve names against the nine of CreateColorWheels; each keeps its
  // own slot.
  static int CreateColorWheelsV2(KavoHost* h, const kv_wchar* label, const char* name, int flags,
                                 const char* n1, const char* n2, const char* n3, const char* n4, const char* n5,
                                 const char* n6, const char* n7, const char* n8, const char* n9,
                                 const char* n10, const char* n11, const char* n12);
  // Called by the engine only (not in the table): the preset list control.
  static int CreatePresetControl(KavoHost* h, const kv_wchar* label, const char* name, const char* saveName,
                                 const char* deleteName, const char* filePathsName);

  // --- parameter values, strings, transactions and keyframes ---
  // Every value write of the host API. 2 (refused) while a change of another
  // reason than 0 or 3 is in progress; flags bit 0x10 (or makeKey) writes a
  // keyframe, bit 0x8 is passed on; no change notification during message
  // 11. An active edit link hands the write to the application.
  static int SetPropertyValue(KavoHost* h, const std::string& name, int time, const project::PropertyValue& value,
                              int flags, bool makeKey);
  static int GetPropertyState(KavoHost* h, const char* name, tagPropertyState* state);
  static int SetPropertyState(KavoHost* h, const char* name, tagPropertyState* state);
  // Also the combo-box reader.
  static int IntValue(KavoHost* h, const char* name, int time);
  // Also the angle reader.
  static float FloatValue(KavoHost* h, const char* name, int time);
  // Returns the value itself, as IntValue and FloatValue do, so no status accompanies it.
  static bool BoolValue(KavoHost* h, const char* name, int time);
  // Returns nothing; the point reaches the plug-in only through x and y, as with ColorValue,
  // OrientationValue and PointValue3D.
  static void PointValue(KavoHost* h, const char* name, int time, float* x, float* y);
  static void ColorValue(KavoHost* h, const char* name, int time, float* r, float* g, float* b);
  // reference decays to char*: the 40 is not part of the type, so neither the compiler nor the
  // fill check bounds the buffer; the same holds for every sized array parameter here.
  static void LayerID(KavoHost* h, const char* name, int time, char reference[40]);
  static void OrientationValue(KavoHost* h, const char* name, int time, float* a, float* b, float* c);
  static void PointValue3D(KavoHost* h, const char* name, int time, float* x, float* y, float* z);
  // Also the combo-box writer.
  static int SetIntValue(KavoHost* h, const char* name, int time, int value, int flags);
  // Also the angle writer.
  static int SetFloatValue(KavoHost* h, const char* name, int time, float value, int flags);
  static int SetBoolValue(KavoHost* h, const char* name, int time, bool value, int flags);
  // Coordinates come by pointer, as in SetColorValue and SetOrientationValue, while
  // SetPointValue3D takes its floats by value; each matches its own slot.
  static int SetPointValue(KavoHost* h, const char* name, int time, float* x, float* y, int flags);
  static int SetColorValue(KavoHost* h, const char* name, int time, float* r, float* g, float* b, int flags);
  static int SetLayerID(KavoHost* h, const char* name, int time, const char* reference, int flags);
  static int SetOrientationValue(KavoHost* h, const char* name, int time, float* a, float* b, float* c,
                                 int flags);
  static int SetPointValue3D(KavoHost* h, const char* name, int time, float x, float y, float z, int flags);
  static int BeginTransaction(KavoHost* h, const char* name);
  static int EndTransaction(KavoHost* h);
  static int GetNumberOfKeyframes(KavoHost* h, const char* name);
  static int GetKeyframeTime(KavoHost* h, const char* name, int index);
  // FillCallbacks checks this type against the instance-bytes slot but never assigns it.
  static int SerializeInstanceBytes(KavoHost* h, const unsigned char* bytes, int count);
  static int StringValueLength(KavoHost* h, const char* name, int time, int* length);
  // No capacity argument, unlike TranslateString and its kin, so nothing in the signature bounds
  // the write to buffer.
  static int StringValue(KavoHost* h, const char* name, int time, kv_wchar* buffer);
  static int SetStringValue(KavoHost* h, const char* name, int time, const kv_wchar* text, int flags);
  static int DeleteKeyFrame(KavoHost* h, const char* name, int time);
  static int DeleteAllKeyFrames(KavoHost* h, const char* name);
  static int CopyKeyFrame(KavoHost* h, const char* sourceName, int sourceTime, const char* targetName,
                          int targetTime);
  static int SetKeyFrameTemporalInterpolationType(KavoHost* h, const char* name, int time, int type);
  // TranslateString, TranslateStringN, StringArgI and StringArgF all return nothing and take a
  // buffer with a capacity, so no failure status reaches the plug-in.
  static void TranslateString(KavoHost* h, kv_wchar* text, int capacity);
  static void TranslateStringN(KavoHost* h, kv_wchar* text, int capacity, int n);
  static void StringArgI(KavoHost* h, kv_wchar* text, int capacity, int value);
  static void StringArgF(KavoHost* h, kv_wchar* text, int capacity, float value);

  // --- textures ---
  static unsigned GetScratchTexture(KavoHost* h, void* rc, int width, int height, unsigned internalFormat,
                                    unsigned format, unsigned type, int poolOption, const void* pixels,
                                    int* allocatedWidth, int* allocatedHeight, unsigned sizeMode);
  static int GetLayerTexture(KavoHost* h, void* rc, const char* layer, tagKavoTexture* texture);
  static int GetLayerTextureV2(KavoHost* h, void* rc, const char* layer, int frame, tagKavoTexture* texture);
  // Same type as GetLayerTextureV2, so only the slot names keep the two from being swapped.
  static int GetLayerDepthTexture(KavoHost* h, void* rc, const char* layer, int frame, tagKavoTexture* texture);
  static int GetSourceTexture(KavoHost* h, void* rc, int frame, tagKavoTexture* texture);
  static int ClearReservedTexture(KavoHost* h, void* rc, int glName);
  static int GetTextureFromFile(KavoHost* h, void* rc, const kv_wchar* path, bool mipmaps,
                                tagKavoTexture* texture);
  // Returns the whole tagKavoAssetInfo by value, with no status beside it.
  static tagKavoAssetInfo GetAssetInfo(KavoHost* h, const char* layer);
  static int GetAssetTexture(KavoHost* h, void* rc, const char* layer, int frameInAsset, tagKavoTexture* texture);

  // --- layers, transforms and timeline ---
  static int GetLayerInfo(KavoHost* h, const char* layer, int time, tagLayerInfo* info);
  static int GetLayerInfoV2(KavoHost* h, const char* layer, int time, tagKavoLayerInfo* info);
  static int GetTimelineInfo(KavoHost* h, tagKavoTimelineInfo* info);
  // Shares its type with GetOriginTransformation and GetLayerPixelTransform; matrix decays to
  // float*, so the 16 is not checked.
  static int GetPreBehaviorEffectTransformation(KavoHost* h, const char* layer, int time, float matrix[16]);
  static int GetOriginTransformation(KavoHost* h, const char* layer, int time, float matrix[16]);
  // Takes propertyTime where the matrix readers take time; GetLayerEularAngles,
  // GetLayerOrientation, GetLayerPosition and GetLayerAnchorPoint share one type.
  static int GetLayerEularAngles(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  static int GetLayerOrientation(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  // The one transform reader with double components; the fill check holds it to its slot's double
  // parameter.
  static int GetLayerScale(KavoHost* h, const char* layer, int propertyTime, double v[3]);
  static int GetLayerPosition(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  static int GetLayerAnchorPoint(KavoHost* h, const char* layer, int propertyTime, float v[3]);
  static int GetLayerPixelTransform(KavoHost* h, const char* layer, int time, float matrix[16]);
  static int GetNumberOfLayers(KavoHost* h);
  // kind receives values of KavoLayerType; name comes with nameSize, while the 40 of id is not
  // checked.
  static void GetLayerID(KavoHost* h, int index, char id[40], char* name, int nameSize, int* kind);
  // Returns nothing, so idOut is its only output.
  static void CreatePointLayer(KavoHost* h, const char* referenceLayer, const char* name, int keyCount,
                               const tagKavoLayerTransform* keys, char idOut[40]);
  static void ApplyTransformToLayer(KavoHost* h, const char* referenceLayer, const char* targetLayer,
                                    int keyCount, const tagKavoLayerTransform* keys);

  // --- camera, motion blur and lights ---
  static int GetActiveCamera(KavoHost* h, int time, char id[40]);
  static int GetCameraInfo(KavoHost* h, const char* camera, int time, tagKavoCameraInfo* info);
  // The buffer comes with bufferBytes and a separate count pointer, the same shape GetActiveLights
  // uses below.
  static int GetMotionBlurInfo(KavoHost* h, void* rc, void* buffer, int bufferBytes, int* count);
  static int GetLightInfo(KavoHost* h, const char* light, int time, tagKavoLightInfo* info);
  static int GetActiveLights(KavoHost* h, int time, void* buffer, int bufferBytes, int* count);

  // --- 3D models ---
  static int Get3DModelBatchesInstances(KavoHost* h, void* rc, const char* layer, int time,
                                        tag3DModelGeometryInstance* instances);
  // Pairs its counting and filling calls through KavoHost::modelQueries, as Get3DModelMaterials
  // and Get3DModelBatchesInstances do; the int named unused is still part of the slot type.
  static int Get3DModelGeometryBatches(KavoHost* h, const char* layer, int unused, tag3DModelGeometry* batches);
  static int Get3DModelMaterials(KavoHost* h, const char* layer, int unused, tag3DModelMateiral* materials);

  // --- messages, progress, custom user interface, tracking, OpenCL ---
  static int NotifyProgress(KavoHost* h, int done, int total);
  static void SetPersistentMessage(KavoHost* h, int type, const kv_wchar* text);
  static void ClearPersistentMessage(KavoHost* h);
  static int RedrawCustomUI(KavoHost* h, const char* controlName);
  static int ContextMenu(KavoHost* h, const char* items);
  static int SetCursor(KavoHost* h, int shape);
  static void SetCTI(KavoHost* h, int ms);
  static int RequestBackgroundProcessing(KavoHost* h, int value);
  static void SaveTrackingData(KavoHost* h, const char* layer, int frame, int count, const float* first,
                               const float* second, const float* transformation);
  static int GetNumberOfFeatures(KavoHost* h, const char* layer, int frame);
  static void GetTrackingData(KavoHost* h, const char* layer, int frame, float* first, float* second,
                              float* transformation);
  static int GetEffectIndex(KavoHost* h);
  // Zeros unless the manager holds an OpenCL context.
  static tagKavoOpenCLInfo GetOpenCL(KavoHost* h);
  // Not in the table: GetOpenCL hands out its address. The plug-in's event
  // reaches the effect profiler under `label`.
  static void ProfileCLEvent(KavoHost* h, const char* label, void* event);

  // --- masks and text outlines ---
  static int GetNumberOfMasks(KavoHost* h, const char* layer);
  static void GetMaskInfo(KavoHost* h, const char* layer, int maskIndex, tagMaskInfo* info);
  static void GetMaskPoints(KavoHost* h, const char* layer, int time, int maskIndex, int count,
                            tagMaskPoint* points);
  static int GetNumberOfTextOutlineVerts(KavoHost* h, const char* layer, int time);
  static void GetTextOutlinePoints(KavoHost* h, const char* layer, int time, int count,
                                   tagTextOutlinePoint* points);

  // --- audio ---
  static int GetAudioSamples(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer,
                             int bufferBytes, int* frames);
  // Addresses samples by a 64-bit first sample and a frame count, where GetAudioSamples takes
  // millisecond bounds and reports frames through a pointer.
  static int GetAudioSamplesV2(KavoHost* h, const char* reference, int64_t firstSample, int frameCount,
                               void* buffer, int bufferBytes);
  static int GetAudioFFT(KavoHost* h, const char* layer, int startMs, int endMs, void* buffer, int bufferBytes);
  // Answers 0 without reading input or writing output or count.
  static int GetAudioInverseFFT(KavoHost* h, void* input, int inputBytes, void* output, int outputBytes,
                                int* count);
  static void NotifySourceSamples(KavoHost* h, unsigned count, const int64_t* values);

  // --- notifications the host takes no action on ---
  static void NotifyLayerFrames(KavoHost* h, const char* layer, unsigned count, const unsigned* frames);
  // Empty body: count and frames are not read.
  static void NotifySourceFrames(KavoHost* h, unsigned count, const unsigned* frames);
  // Ignores name and id.
  static void RegisterParameterID(KavoHost* h, const char* name, int id);

  // Fills every callback word of a zeroed table and the extension table.
  // Word 272 (instance bytes) stays null: only message 5 sets it.
  static void FillCallbacks(tagKavoAPI& api);
  // Stores the four extension members with the same check as the main table, leaving the main
  // table alone.
  static void FillExtendedCallbacks(tagKavoExtendedAPI& api);
};

}  // namespace kavo::pendrel
