// The plug-in header's records must have the fixed layout in C++ and in C
// (the C side is measured inside the test plug-in, which is C).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kavo/KavoPlugin.h"
#include "examples/testplugin/KvTestPlugin.h"
#include "tests/sdk/PluginLibrary.h"

namespace {

using pendrel::test::PluginLibrary;
using pendrel::test::TestPluginPath;

// One row of the layout table. The C side's value is looked up by the same `what` text, so that
// text must be spelled exactly as the C plug-in reports it.
struct Expected {
  const char* what;
  uint32_t bytes;       // the interface's number
  uint32_t cppValue;    // what this compiler measures
};

// Both macros stringize their arguments to build the key. For example, OFF(tagKavoAPI, pluginData,
// 8) gives {"tagKavoAPI.pluginData", 8, offsetof(tagKavoAPI, pluginData)}.
#define SIZE(t, n) {#t, n, static_cast<uint32_t>(sizeof(t))}
#define OFF(t, f, n) {#t "." #f, n, static_cast<uint32_t>(offsetof(t, f))}

// The row count must equal the number of rows the C plug-in reports, so a row added here also
// needs a matching row in the C table.
const Expected kLayout[] = {
    SIZE(tagKavoPluginInfo, 112),
    OFF(tagKavoPluginInfo, id, 4),
    OFF(tagKavoPluginInfo, name, 24),
    OFF(tagKavoPluginInfo, categoryPath, 32),
    OFF(tagKavoPluginInfo, author, 40),
    OFF(tagKavoPluginInfo, copyright, 48),
    OFF(tagKavoPluginInfo, version, 56),
    OFF(tagKavoPluginInfo, requiredFeatures, 72),
    OFF(tagKavoPluginInfo, packageID, 88),
    OFF(tagKavoPluginInfo, packageVersion, 92),
    OFF(tagKavoPluginInfo, packageSubVersion, 96),
    OFF(tagKavoPluginInfo, reverseDomainName, 104),
    SIZE(tagPackageInfo, 12),
    SIZE(tagKavoExtendedAPI, 32),
    OFF(tagKavoExtendedAPI, CreateColorWheelsV2, 24),
    SIZE(tagKavoAPI, 1160),
    OFF(tagKavoAPI, pluginData, 8),
    OFF(tagKavoAPI, instanceData, 16),
    OFF(tagKavoAPI, messageData, 24),
    OFF(tagKavoAPI, renderContext, 32),
    OFF(tagKavoAPI, pluginLogging, 40),
    OFF(tagKavoAPI, instanceBytes, 48),
    OFF(tagKavoAPI, instanceBytesSize, 56),
    OFF(tagKavoAPI, HostName, 64),
    OFF(tagKavoAPI, GetScratchTexture, 248),
    OFF(tagKavoAPI, SerializeInstanceBytes, 272),
    OFF(tagKavoAPI, GetSourceTexture, 280),
    OFF(tagKavoAPI, HostPackageInfo, 496),
    OFF(tagKavoAPI, RegisterParameterID, 672),
    OFF(tagKavoAPI, HostOptions, 840),
    OFF(tagKavoAPI, GetAssetInfo, 960),
    OFF(tagKavoAPI, SetKeyFrameTemporalInterpolationType, 1024),
    OFF(tagKavoAPI, reserved2, 1032),
    OFF(tagKavoAPI, renderContextType, 1144),
    OFF(tagKavoAPI, GetOpenCL, 1152),
    SIZE(tagKavoTexture, 52),
    OFF(tagKavoTexture, extentU, 36),
    OFF(tagKavoTexture, renderScaleY, 48),
    SIZE(tagKavoRenderContext2D, 200),
    OFF(tagKavoRenderContext2D, compositionSized, 40),
    OFF(tagKavoRenderContext2D, transform, 56),
    OFF(tagKavoRenderContext2D, compositionTime, 108),
    OFF(tagKavoRenderContext2D, time, 112),
    OFF(tagKavoRenderContext2D, growthLeft, 120),
    OFF(tagKavoRenderContext2D, compositionFrame, 152),
    OFF(tagKavoRenderContext2D, linearColor, 164),
    OFF(tagKavoRenderContext2D, instanceID, 168),
    OFF(tagKavoRenderContext2D, backgroundRender, 192),
    SIZE(tagKavoRenderContextAudio, 96),
    OFF(tagKavoRenderContextAudio, compositionTime, 48),
    OFF(tagKavoRenderContextAudio, firstSample, 64),
    OFF(tagKavoRenderContextAudio, sourceOffset, 88),
    SIZE(tagKavoRenderContextVideoTransition, 104),
    OFF(tagKavoRenderContextVideoTransition, time, 84),
    OFF(tagKavoRenderContextVideoTransition, backgroundRender, 100),
    SIZE(tagKavoRenderContextAudioTransition, 88),
    OFF(tagKavoRenderContextAudioTransition, value8, 80),
    SIZE(tagKavoPropertyChange, 32),
    OFF(tagKavoPropertyChange, time, 20),
    OFF(tagKavoPropertyChange, changeCode, 24),
    SIZE(tagKavoRestoreInfo, 32),
    OFF(tagKavoRestoreInfo, savedVersionNumber, 16),
    SIZE(tagKavoCustomUIContext, 168),
    OFF(tagKavoCustomUIContext, matrix, 84),
    OFF(tagKavoCustomUIContext, viewerValue3, 152),
    OFF(tagKavoCustomUIContext, linearColor, 161),
    SIZE(tagKavoUIEvent, 48),
    OFF(tagKavoUIEvent, keyText, 24),
    SIZE(tagKavoBehaviorMC, 56),
    SIZE(tagKavoBehaviorOMC, 32),
    SIZE(tagKavoSubObject, 92),
    SIZE(tagKavoSubObjectBehaviorMC, 120),
    OFF(tagKavoGeometryMC, frame, 32),
    SIZE(tagKavoGeometryMC, 48),
    OFF(tagKavoGeometryMC, result, 8),
    OFF(tagKavoGeometryMC, resultContext, 24),
    OFF(tagKavoGeometryMC, layerFrameCount, 40),
    SIZE(tagKavoGeometryShape, 16),
    SIZE(tagKavoGeometryObject, 112),
    OFF(tagKavoGeometryObject, polygonCount, 40),
    OFF(tagKavoGeometryObject, transform, 44),
    SIZE(tagKavoGeometryPolygon, 24),
    OFF(tagKavoGeometryPolygon, flags, 20),
    SIZE(tagKavoGeometryVertex, 32),
    SIZE(tagKavoGeometryTriangle, 20),
    SIZE(tagKavoLayerInfo, 180),
    OFF(tagKavoLayerInfo, worldTransform, 116),
    SIZE(tagLayerInfo, 84),
    SIZE(tagKavoTimelineInfo, 48),
    SIZE(tagKavoLayerTransform, 20),
    SIZE(tagKavoCameraInfo, 256),
    SIZE(tagKavoMotionBlurSample, 132),
    SIZE(tagKavoLightInfo, 176),
    SIZE(tag3DModelGeometry, 56),
    SIZE(tag3DModelMateiral, 104),
    SIZE(tag3DModelGeometryInstance, 68),
    SIZE(tagPropertyState, 1),
    SIZE(tagKavoOpenCLInfo, 32),
    SIZE(tagKavoAssetInfo, 32),
    SIZE(tagMaskInfo, 8),
    SIZE(tagMaskPoint, 28),
    SIZE(tagTextOutlinePoint, 36),
    SIZE(kv_wchar, 2),
    SIZE(bool, 1),
};

// The C plug-in reports its own sizeof and offsetof values as a name-to-value table. Both those
// values and this compiler's must equal the interface's numbers.
TEST(SdkLayout, CAndCppAgreeWithTheInterface) {
  PluginLibrary lib(TestPluginPath("testplugin"));
  const KvTestLayoutEntry* entries = nullptr;
  // The export points `entries` at the plug-in's table and returns its row count. The rows live in
  // the library, which stays loaded until `lib` goes out of scope.
  int count = lib.Get<KvTestLayoutProc>(KVTEST_LAYOUT_SYMBOL)(&entries);
  std::map<std::string, uint32_t> measuredInC;
  // If the C table repeats a name, the map keeps only the last value and ends up smaller, so the
  // size check below fails.
  for (int i = 0; i < count; ++i) measuredInC[entries[i].what] = entries[i].value;

  // Equal sizes, together with every C++ name being found below, mean both tables list the same
  // names.
  EXPECT_EQ(measuredInC.size(), std::size(kLayout)) << "both tables should list the same items";
  for (const Expected& e : kLayout) {
    SCOPED_TRACE(e.what);
    // The C++ check does not depend on the C side, so a row fails here even if C agrees with the
    // interface.
    EXPECT_EQ(e.cppValue, e.bytes) << "C++";
    auto c = measuredInC.find(e.what);
    // ASSERT ends the test at the first name the C table lacks, since `c` cannot be dereferenced
    // then.
    ASSERT_NE(c, measuredInC.end()) << "not measured in C";
    EXPECT_EQ(c->second, e.bytes) << "C";
  }
}

// The callback words run from 64 to 1024 and at 1152 without gaps: 122 words
// of eight bytes, the last one GetOpenCL.
TEST(SdkLayout, HostTableHasOneWordPerCallback) {
  // HostName is at 64 and SetKeyFrameTemporalInterpolationType at 1024: (1024 - 64) / 8 + 1 = 121
  // words, plus GetOpenCL, gives 122.
  const size_t first = offsetof(tagKavoAPI, HostName);
  const size_t lastBeforeReserved = offsetof(tagKavoAPI, SetKeyFrameTemporalInterpolationType);
  EXPECT_EQ((lastBeforeReserved - first) / 8 + 1 + 1, 122u);
  // 1160 / 8 = 145 words in total: 8 words before HostName, 121 callbacks, 14 reserved,
  // renderContextType at 1144 and GetOpenCL at 1152.
  EXPECT_EQ(sizeof(tagKavoAPI) / 8, 145u);
  // sizeof does not evaluate its operand, so the null pointer is never dereferenced. reserved2
  // runs from 1032 to 1144: 112 bytes, which is 14 words.
  EXPECT_EQ(sizeof(static_cast<tagKavoAPI*>(nullptr)->reserved2) / 8, 14u);
}

}  // namespace

#undef SIZE
#undef OFF
