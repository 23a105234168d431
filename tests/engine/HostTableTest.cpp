// The host table as a plug-in receives it: every callback word in place,
// callable through its C type, and no callback answering success for work
// the host does not do yet.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoHost.h"
#include "engine/host/PluginHostAPI.h"
#include "engine/manager/PluginManager.h"
#include "engine/pluginfile/PluginFile.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "platform/text/Utf.h"

namespace {

using kavo::pendrel::PluginFile;
using kavo::pendrel::PluginHostAPI;
using kavo::pendrel::PluginManager;

// The test dlopens the same file that the PluginFile below loads, so the reset, hook and log
// symbols reached through this handle act on the plug-in state that the host's calls go through.
const std::string kPath = std::string(PENDREL_TESTPLUGINS_DIR) + "/testplugin/testplugin.kvpl";
// A well-formed identifier that names nothing in any project here; the malformed references below
// are built from it by dropping its first character or wrapping it in braces.
const std::string kValidRef = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

// Runs `check` inside the plug-in while it answers the property query, with
// the host record and table of that call.
using Check = std::function<void(KavoHost*, tagKavoAPI*)>;

// Order matters: the recorded state is reset, the hook is installed, the host drives the plug-in
// through UI(), and every logged call is checked; only then are the hooks cleared and the library
// closed. `check` therefore runs during the host's own call, with the real host record and table.
void RunInsidePlugin(PluginManager* manager, const Check& check) {
  void* handle = dlopen(kPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  // ASSERT_* in a void function returns at once, so nothing below runs with a null handle;
  // dlerror() gives the loader's reason.
  ASSERT_NE(handle, nullptr) << dlerror();
  // Reset first, so the call log and hooks left over from an earlier test in the same process are
  // not counted here.
  reinterpret_cast<KvTestResetProc>(dlsym(handle, KVTEST_RESET_SYMBOL))();
  auto setHooks = reinterpret_cast<KvTestSetHooksProc>(dlsym(handle, KVTEST_SET_HOOKS_SYMBOL));
  // The hook must be a captureless lambda to pass as a C function pointer, so `check` and the run
  // counter reach it through this struct as the user pointer.
  struct Context {
    const Check* check;
    int ran = 0;
  } context{&check};
  setHooks(nullptr,
           [](void* user, KavoHost* h, tagKavoAPI* api, int message, int result) {
             auto* c = static_cast<Context*>(user);
             // Every other message passes through untouched; only the property query runs `check`.
             if (message == KAVO_MSG_QUERY_PROPERTIES) {
               ++c->ran;
               (*c->check)(h, api);
             }
             // Returning `result` unchanged leaves the plug-in's own answer to the host as it was.
             return result;
           },
           &context);
  {
    // The inner scope ends the PluginFile's life before the hooks are cleared, so `context` stays
    // valid for every message it sends.
    PluginFile file(kavo::platform::Utf8ToWide(kPath), manager);
    file.UI();
    // The log is read after UI(), so it holds every call that UI() made.
    const KvTestLog& log = *reinterpret_cast<KvTestLogProc>(dlsym(handle, KVTEST_LOG_SYMBOL))();
    for (int i = 0; i < log.callCount; ++i) {
      SCOPED_TRACE(log.calls[i].message);
      // Words 64 to 1152 less the instance-bytes word, the reserved words and the context type.
      EXPECT_EQ(log.calls[i].filledSlots, 121);
      // A plain UI call has no instance, no render and no message record, so each of these stays
      // zero or null on every logged call.
      EXPECT_EQ(log.calls[i].reservedNonZero, 0);
      EXPECT_EQ(log.calls[i].hasSerializeInstanceBytes, 0);
      EXPECT_EQ(log.calls[i].renderContextType, 0);
      EXPECT_EQ(log.calls[i].messageData, nullptr);
      EXPECT_EQ(log.calls[i].renderContext, nullptr);
      EXPECT_EQ(log.calls[i].instanceData, nullptr);
    }
  }
  // Cleared before dlclose, because the plug-in would otherwise keep pointers to `context`, which
  // lives on this stack frame.
  setHooks(nullptr, nullptr, nullptr);
  dlclose(handle);
  // Exactly one property query per run, so `check` ran once.
  EXPECT_EQ(context.ran, 1);
}

// Only the host name, edition and plug-in logging flag vary; every other argument is empty, null
// or off, and the manager logs nothing.
std::shared_ptr<PluginManager> MakeManager(const std::wstring& hostName, int edition, bool pluginLogging) {
  return PluginManager::Create(nullptr, L"", L"", hostName, edition, nullptr, 0, PluginManager::LogNothing,
                               pluginLogging, false, nullptr);
}

// The slots are compared by address with the static members of PluginHostAPI. A null manager is
// enough, since only the table's layout is under test.
TEST(HostTable, SlotsHoldTheHostCallbacks) {
  RunInsidePlugin(nullptr, [](KavoHost*, tagKavoAPI* api) {
    EXPECT_EQ(api->HostName, &PluginHostAPI::HostName);
    EXPECT_EQ(api->HostEdition, &PluginHostAPI::HostEdition);
    EXPECT_EQ(api->CreateFloatSlider, &PluginHostAPI::CreateFloatSlider);
    EXPECT_EQ(api->GetLayerTextureV2, &PluginHostAPI::GetLayerTextureV2);
    EXPECT_EQ(api->HostOptions, &PluginHostAPI::HostOptions);
    EXPECT_EQ(api->RegisterParameterID, &PluginHostAPI::RegisterParameterID);
    EXPECT_EQ(api->GetOpenCL, &PluginHostAPI::GetOpenCL);
    EXPECT_EQ(api->SetKeyFrameTemporalInterpolationType, &PluginHostAPI::SetKeyFrameTemporalInterpolationType);
    // One function under two names.
    EXPECT_EQ(api->ComboBoxValue, api->IntValue);
    EXPECT_EQ(api->AngleValue, api->FloatValue);
    EXPECT_EQ(api->SetComboBoxValue, api->SetIntValue);
    EXPECT_EQ(api->SetAngleValue, api->SetFloatValue);
    // ASSERT inside the lambda only leaves the lambda, which still keeps the dereferences below
    // from running on a null pointer.
    ASSERT_NE(api->extensionAPI, nullptr);
    EXPECT_EQ(api->extensionAPI->CreateColorWheels, &PluginHostAPI::CreateColorWheels);
    EXPECT_EQ(api->extensionAPI->CreateHistogram, &PluginHostAPI::CreateHistogram);
    EXPECT_EQ(api->extensionAPI->SetHistogramViewMode, &PluginHostAPI::SetHistogramViewMode);
    EXPECT_EQ(api->extensionAPI->CreateColorWheelsV2, &PluginHostAPI::CreateColorWheelsV2);
    // With no manager, plug-in logging reads as off.
    EXPECT_EQ(api->pluginLogging, 0);
  });
}

TEST(HostTable, IdentityCallbacksAnswerFromTheManager) {
  const struct {
    std::wstring name;
    int edition;
    bool logging;
  } cases[] = {{L"Pendrel Test Host", 1500, true}, {L"H\u00f4te \U0001F3AC", 2500, false}, {L"", 1000, false}};
  for (const auto& c : cases) {
    // Each case has its own edition, so the edition identifies the failing case.
    SCOPED_TRACE(c.edition);
    auto manager = MakeManager(c.name, c.edition, c.logging);
    // Capturing by reference holds because the check runs inside RunInsidePlugin, before `c` and
    // `manager` go out of scope.
    RunInsidePlugin(manager.get(), [&](KavoHost* h, tagKavoAPI* api) {
      const kv_wchar* name = api->HostName(h);
      ASSERT_NE(name, nullptr);
      // kv_wchar strings are compared as UTF-16, so the wide name is converted before comparing.
      EXPECT_EQ(std::u16string(name), kavo::platform::WideToUtf16(c.name));
      EXPECT_EQ(api->HostEdition(h), c.edition);
      EXPECT_EQ(api->pluginLogging, c.logging ? 1 : 0);
      EXPECT_EQ(h->manager, manager.get());
      EXPECT_EQ(api->HostOptions(h), 1);
      // Zero-initialised, so any field that matches was written by the host.
      tagPackageInfo package{};
      api->HostPackageInfo(h, &package);
      EXPECT_EQ(package.id, KAVO_PACKAGE_ID);
      EXPECT_EQ(package.version, 2);
      EXPECT_EQ(package.subVersion, 2);
    });
  }
  // Without a manager there is no name to give.
  RunInsidePlugin(nullptr, [](KavoHost* h, tagKavoAPI* api) {
    // Unlike the empty name above, a missing manager gives null and edition 0.
    EXPECT_EQ(api->HostName(h), nullptr);
    EXPECT_EQ(api->HostEdition(h), 0);
  });
}

TEST(HostTable, CallbacksWithoutBehaviourDoNothing) {
  RunInsidePlugin(nullptr, [](KavoHost* h, tagKavoAPI* api) {
    // The values 77 and 9 are sentinels: if they survive, the callbacks wrote nothing.
    int count = 77;
    char input[4] = {1, 2, 3, 4};
    char output[4] = {9, 9, 9, 9};
    EXPECT_EQ(api->GetAudioInverseFFT(h, input, 4, output, 4, &count), 0);
    EXPECT_EQ(count, 77);
    EXPECT_EQ(std::memcmp(output, "\x09\x09\x09\x09", 4), 0);
    const unsigned frames[2] = {1, 2};
    api->NotifyLayerFrames(h, kValidRef.c_str(), 2, frames);
    api->NotifySourceFrames(h, 2, frames);
    api->RegisterParameterID(h, "amount", 3);
    // The host record itself is checked, since these callbacks must not record frame ranges or
    // reserve textures either.
    EXPECT_TRUE(h->sampleRanges.empty());
    EXPECT_TRUE(h->reservedTextures.empty());
  });
}

// Status callbacks that name a layer: a malformed reference is an invalid
// request, a well-formed one gets the answer of a host that cannot serve it.
TEST(HostTable, LayerReferencesThatAreNoIdentifierAreInvalidRequests) {
  // Each callback is wrapped to take only the reference, and all share the same output buffers, so
  // the checks at the end cover every call.
  RunInsidePlugin(nullptr, [](KavoHost* h, tagKavoAPI* api) {
    using Call = std::function<int(const char*)>;
    float m[16] = {};
    float v[3] = {};
    double dv[3] = {};
    tagKavoTexture texture{};
    tagLayerInfo info{};
    tagKavoLayerInfo infoV2{};
    tagKavoLightInfo light{};
    char buffer[64] = {};
    int frames = 0;
    const struct {
      const char* name;
      Call call;
    } calls[] = {
        {"GetLayerTexture", [&](const char* r) { return api->GetLayerTexture(h, nullptr, r, &texture); }},
        {"GetLayerTextureV2", [&](const char* r) { return api->GetLayerTextureV2(h, nullptr, r, -1, &texture); }},
        {"GetLayerDepthTexture", [&](const char* r) { return api->GetLayerDepthTexture(h, nullptr, r, 0, &texture); }},
        {"GetAssetTexture", [&](const char* r) { return api->GetAssetTexture(h, nullptr, r, 0, &texture); }},
        {"GetLayerInfo", [&](const char* r) { return api->GetLayerInfo(h, r, 0, &info); }},
        {"GetLayerInfoV2", [&](const char* r) { return api->GetLayerInfoV2(h, r, 0, &infoV2); }},
        {"GetOriginTransformation", [&](const char* r) { return api->GetOriginTransformation(h, r, 0, m); }},
        {"GetPreBehaviorEffectTransformation",
         [&](const char* r) { return api->GetPreBehaviorEffectTransformation(h, r, 0, m); }},
        {"GetLayerPixelTransform", [&](const char* r) { return api->GetLayerPixelTransform(h, r, 0, m); }},
        {"GetLayerEularAngles", [&](const char* r) { return api->GetLayerEularAngles(h, r, 0, v); }},
        {"GetLayerOrientation", [&](const char* r) { return api->GetLayerOrientation(h, r, 0, v); }},
        {"GetLayerScale", [&](const char* r) { return api->GetLayerScale(h, r, 0, dv); }},
        {"GetLayerPosition", [&](const char* r) { return api->GetLayerPosition(h, r, 0, v); }},
        {"GetLayerAnchorPoint", [&](const char* r) { return api->GetLayerAnchorPoint(h, r, 0, v); }},
        {"GetLightInfo", [&](const char* r) { return api->GetLightInfo(h, r, 0, &light); }},
        {"GetAudioSamples", [&](const char* r) { return api->GetAudioSamples(h, r, 0, 10, buffer, 64, &frames); }},
        {"GetAudioSamplesV2", [&](const char* r) { return api->GetAudioSamplesV2(h, r, 0, 4, buffer, 64); }},
        {"GetAudioFFT", [&](const char* r) { return api->GetAudioFFT(h, r, 0, 10, buffer, 64); }},
    };
    // Invalid references: empty, not an identifier, a suffix with no identifier, an identifier one
    // character short, and a braced identifier. Valid ones may carry any colon suffix, even
    // ":x:y", so only the part before the first colon must parse.
    const std::string invalid[] = {"", "not-an-identifier", ":IgnoreInvisible", kValidRef.substr(1),
                                   "{" + kValidRef + "}"};
    const std::string valid[] = {kValidRef, kValidRef + ":IgnoreInvisible", kValidRef + ":x:y"};
    for (const auto& c : calls) {
      SCOPED_TRACE(c.name);
      for (const std::string& ref : invalid) EXPECT_EQ(c.call(ref.c_str()), KAVO_ERR_INVALID_REQUEST) << ref;
      // A null reference is also an invalid request, never a crash.
      EXPECT_EQ(c.call(nullptr), KAVO_ERR_INVALID_REQUEST);
      for (const std::string& ref : valid) {
        const int answer = c.call(ref.c_str());
        // Well-formed references still fail, because there is no project to look them up in, but
        // with a different code than a bad request.
        EXPECT_LT(answer, 0) << ref;
        EXPECT_NE(answer, KAVO_ERR_INVALID_REQUEST) << ref;
      }
    }
    // Nothing was written into the outputs.
    EXPECT_EQ(frames, 0);
    // `m` received every matrix call, so all 16 zeros show that none of them wrote anything.
    for (float x : m) EXPECT_EQ(x, 0.0f);
    tagKavoTexture zero{};
    EXPECT_EQ(std::memcmp(&texture, &zero, sizeof texture), 0);
  });
}

// Callbacks whose work the host does not do yet answer their failure value
// and leave the plug-in's outputs alone.
TEST(HostTable, UnservedCallbacksAnswerFailureAndWriteNothing) {
  // The array's braced initialisers run in the order listed, so every call is made before any
  // answer is compared.
  RunInsidePlugin(nullptr, [](KavoHost* h, tagKavoAPI* api) {
    const char* ref = kValidRef.c_str();
    tagKavoTexture texture{};
    tagKavoTimelineInfo timeline{};
    tagKavoCameraInfo camera{};
    // `count` and `id` are sentinels that several calls below get as outputs.
    int count = 5;
    char id[40] = "unchanged";
    // Each entry pairs the answer captured when the entry was built with the failure or zero value
    // expected.
    const struct {
      const char* name;
      int answer;
      int expected;
    } statuses[] = {
        // No render context, no instance and no renderer: nothing to draw with.
        {"GetSourceTexture", api->GetSourceTexture(h, nullptr, 0, &texture), -10},
        {"GetTextureFromFile", api->GetTextureFromFile(h, nullptr, u"/tmp/x.png", false, &texture), -3},
        {"ClearReservedTexture", api->ClearReservedTexture(h, nullptr, 5), -8},
        {"GetTimelineInfo", api->GetTimelineInfo(h, &timeline), -5},
        {"GetActiveCamera", api->GetActiveCamera(h, 0, id), -5},
        {"GetCameraInfo(empty)", api->GetCameraInfo(h, "", 0, &camera), -5},
        // Without a render context there is no renderer to ask.
        {"GetMotionBlurInfo", api->GetMotionBlurInfo(h, nullptr, nullptr, 0, nullptr), -10},
        {"GetActiveLights", api->GetActiveLights(h, 0, nullptr, 0, &count), -5},
        {"RedrawCustomUI", api->RedrawCustomUI(h, nullptr), -12},  // no application callbacks
        {"ContextMenu", api->ContextMenu(h, "A|B"), -1},
        {"RequestBackgroundProcessing", api->RequestBackgroundProcessing(h, 1), -10},
        {"GetEffectIndex", api->GetEffectIndex(h), -1},
        // Counts and texture names: nothing there.
        {"GetScratchTexture", static_cast<int>(api->GetScratchTexture(h, nullptr, 8, 8, 0x8058, 0x1908, 0x1401, 0,
                                                                       nullptr, &count, &count, 0)), 0},
        {"GetNumberOfLayers", api->GetNumberOfLayers(h), 0},
        {"GetNumberOfMasks", api->GetNumberOfMasks(h, ref), 0},
        {"GetNumberOfTextOutlineVerts", api->GetNumberOfTextOutlineVerts(h, ref, 0), 0},
        {"GetNumberOfFeatures", api->GetNumberOfFeatures(h, ref, 0), 0},
        {"Get3DModelGeometryBatches", api->Get3DModelGeometryBatches(h, ref, 0, nullptr), 0},
        {"NotifyProgress", api->NotifyProgress(h, 1, 2), 0},
    };
    for (const auto& s : statuses) EXPECT_EQ(s.answer, s.expected) << s.name;
    // Sentinels unchanged: GetScratchTexture got `count` as both of its size outputs and
    // GetActiveLights as its count, yet none of them wrote it.
    EXPECT_EQ(count, 5);
    EXPECT_STREQ(id, "unchanged");

    // Without a composition only the zero identifier is written.
    api->GetLayerID(h, 0, id, nullptr, 0, &count);
    EXPECT_STREQ(id, "00000000-0000-0000-0000-000000000000");
    // GetLayerID writes the identifier but leaves the count output alone.
    EXPECT_EQ(count, 5);

    // For a reference that resolves to nothing, the asset info comes back by value with frame
    // count -1, frame rate 0 and kind 5.
    const tagKavoAssetInfo asset = api->GetAssetInfo(h, ref);
    EXPECT_EQ(asset.frameCount, -1);
    EXPECT_EQ(asset.frameRate, 0.0);
    EXPECT_EQ(asset.kind, 5);
    // With no compute context, every handle in the returned OpenCL record is null.
    const tagKavoOpenCLInfo cl = api->GetOpenCL(h);
    EXPECT_EQ(cl.context, nullptr);
    EXPECT_EQ(cl.queue, nullptr);
    EXPECT_EQ(cl.profileEvent, nullptr);
  });
}

}  // namespace
