// Parameter values, strings, transactions and keyframes. Not served yet:
// getters leave their outputs alone and answer a neutral value, writers and
// forwarders answer a failure status.
#include "engine/host/PluginHostAPI.h"

#include "engine/host/KavoErrors.h"

#include "engine/host/PluginHostAPIGuard.h"

namespace kavo::pendrel {

namespace {
constexpr int kStateFailed = KavoErrorException;
constexpr int kInvalid = KavoErrorInvalidRequest;
}  // namespace

int PluginHostAPI::GetPropertyState(KavoHost*, const char*, tagPropertyState*) { return kStateFailed; }
int PluginHostAPI::SetPropertyState(KavoHost*, const char*, tagPropertyState*) { return kStateFailed; }
int PluginHostAPI::IntValue(KavoHost*, const char*, int) { return 0; }
float PluginHostAPI::FloatValue(KavoHost*, const char*, int) { return 0.0f; }
bool PluginHostAPI::BoolValue(KavoHost*, const char*, int) { return false; }
void PluginHostAPI::PointValue(KavoHost*, const char*, int, float*, float*) {}
void PluginHostAPI::ColorValue(KavoHost*, const char*, int, float*, float*, float*) {}
void PluginHostAPI::LayerID(KavoHost*, const char*, int, char*) {}
void PluginHostAPI::OrientationValue(KavoHost*, const char*, int, float*, float*, float*) {}
void PluginHostAPI::PointValue3D(KavoHost*, const char*, int, float*, float*, float*) {}
int PluginHostAPI::SetIntValue(KavoHost*, const char*, int, int, int) { return kInvalid; }
int PluginHostAPI::SetFloatValue(KavoHost*, const char*, int, float, int) { return kInvalid; }
int PluginHostAPI::SetBoolValue(KavoHost*, const char*, int, bool, int) { return kInvalid; }
int PluginHostAPI::SetPointValue(KavoHost*, const char*, int, float*, float*, int) { return kInvalid; }
int PluginHostAPI::SetColorValue(KavoHost*, const char*, int, float*, float*, float*, int) { return kInvalid; }
int PluginHostAPI::SetLayerID(KavoHost*, const char*, int, const char* reference, int) {
  return hostapi::PendingReferenceStatus(reference, kInvalid);
}
int PluginHostAPI::SetOrientationValue(KavoHost*, const char*, int, float*, float*, float*, int) { return kInvalid; }
int PluginHostAPI::SetPointValue3D(KavoHost*, const char*, int, float, float, float, int) { return kInvalid; }
int PluginHostAPI::BeginTransaction(KavoHost*, const char*) { return kInvalid; }
int PluginHostAPI::EndTransaction(KavoHost*) { return kInvalid; }
int PluginHostAPI::GetNumberOfKeyframes(KavoHost*, const char*) { return 0; }
int PluginHostAPI::GetKeyframeTime(KavoHost*, const char*, int) { return 0; }
int PluginHostAPI::SerializeInstanceBytes(KavoHost*, const unsigned char*, int) { return kInvalid; }
int PluginHostAPI::StringValueLength(KavoHost*, const char*, int, int*) { return kInvalid; }
int PluginHostAPI::StringValue(KavoHost*, const char*, int, kv_wchar*) { return kInvalid; }
int PluginHostAPI::SetStringValue(KavoHost*, const char*, int, const kv_wchar*, int) { return kInvalid; }
int PluginHostAPI::DeleteKeyFrame(KavoHost*, const char*, int) { return kInvalid; }
int PluginHostAPI::DeleteAllKeyFrames(KavoHost*, const char*) { return kInvalid; }
int PluginHostAPI::CopyKeyFrame(KavoHost*, const char*, int, const char*, int) { return kInvalid; }
int PluginHostAPI::SetKeyFrameTemporalInterpolationType(KavoHost*, const char*, int, int) { return kInvalid; }
void PluginHostAPI::TranslateString(KavoHost*, kv_wchar*, int) {}
void PluginHostAPI::TranslateStringN(KavoHost*, kv_wchar*, int, int) {}
void PluginHostAPI::StringArgI(KavoHost*, kv_wchar*, int, int) {}
void PluginHostAPI::StringArgF(KavoHost*, kv_wchar*, int, float) {}

}  // namespace kavo::pendrel
