// Parameter user-interface callbacks. Not served yet: every creator answers
// -1 (control not created) and adds nothing to the tree.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

namespace kavo::pendrel {

namespace {
constexpr int kNotCreated = KavoErrorException;
}  // namespace

int PluginHostAPI::BeginGroup(KavoHost*, const kv_wchar*) { return kNotCreated; }
int PluginHostAPI::EndGroup(KavoHost*) { return kNotCreated; }
int PluginHostAPI::CreateFloatSlider(KavoHost*, const kv_wchar*, const kv_wchar*, const char*, int, float, float,
                                     float, int) {
  return kNotCreated;
}
int PluginHostAPI::CreateIntSlider(KavoHost*, const kv_wchar*, const kv_wchar*, const char*, int, int, int, int) {
  return kNotCreated;
}
int PluginHostAPI::CreateCheckBox(KavoHost*, const kv_wchar*, const char*, int, bool) { return kNotCreated; }
int PluginHostAPI::CreateComboBox(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*, const int*, int) {
  return kNotCreated;
}
int PluginHostAPI::CreatePoint(KavoHost*, const kv_wchar*, const char*, int, float, float) { return kNotCreated; }
int PluginHostAPI::CreateAngle(KavoHost*, const kv_wchar*, const char*, int, bool, float) { return kNotCreated; }
int PluginHostAPI::CreateColorPicker(KavoHost*, const kv_wchar*, const char*, int, float, float, float) {
  return kNotCreated;
}
int PluginHostAPI::CreateLayerPicker(KavoHost*, const kv_wchar*, const char*, int) { return kNotCreated; }
int PluginHostAPI::CreateFloatSliderWithDisplayRange(KavoHost*, const kv_wchar*, const kv_wchar*, const char*, int,
                                                     float, float, float, float, float, int) {
  return kNotCreated;
}
int PluginHostAPI::CreateIntSliderWithDisplayRange(KavoHost*, const kv_wchar*, const kv_wchar*, const char*, int, int,
                                                   int, int, int, int) {
  return kNotCreated;
}
int PluginHostAPI::CreateButton(KavoHost*, const kv_wchar*, const char*, int) { return kNotCreated; }
int PluginHostAPI::CreateLabel(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*) { return kNotCreated; }
int PluginHostAPI::CreateSingleLineEditor(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*) {
  return kNotCreated;
}
int PluginHostAPI::CreateMultiLineEditor(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*) {
  return kNotCreated;
}
int PluginHostAPI::CreateSaveFilePathEditor(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*,
                                            const kv_wchar*) {
  return kNotCreated;
}
int PluginHostAPI::CreateOpenFilePathEditor(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*,
                                            const kv_wchar*) {
  return kNotCreated;
}
int PluginHostAPI::CreateDirectoryPath(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*) {
  return kNotCreated;
}
int PluginHostAPI::CreateCustomUIControl(KavoHost*, const kv_wchar*, const char*, int, const kv_wchar*, double, int,
                                         int, int, int) {
  return kNotCreated;
}
int PluginHostAPI::CreateOrientation(KavoHost*, const kv_wchar*, const char*, int, float, float, float) {
  return kNotCreated;
}
int PluginHostAPI::CreatePoint3D(KavoHost*, const kv_wchar*, const char*, int, float, float, float) {
  return kNotCreated;
}
int PluginHostAPI::CreateColorWheels(KavoHost*, const kv_wchar*, const char*, int, const char*, const char*,
                                     const char*, const char*, const char*, const char*, const char*, const char*,
                                     const char*) {
  return kNotCreated;
}
int PluginHostAPI::CreateHistogram(KavoHost*, const kv_wchar*, const char*, int, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*) {
  return kNotCreated;
}
int PluginHostAPI::SetHistogramViewMode(KavoHost*, const char*, int) { return kNotCreated; }
int PluginHostAPI::CreateColorWheelsV2(KavoHost*, const kv_wchar*, const char*, int, const char*, const char*,
                                       const char*, const char*, const char*, const char*, const char*, const char*,
                                       const char*, const char*, const char*, const char*) {
  return kNotCreated;
}
int PluginHostAPI::CreatePresetControl(KavoHost*, const kv_wchar*, const char*, const char*, const char*,
                                       const char*) {
  return kNotCreated;
}

}  // namespace kavo::pendrel
