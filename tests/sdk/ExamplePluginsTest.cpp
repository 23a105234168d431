// Every example plug-in describes itself as a host reads it and answers the
// load and unload messages; the audio and behaviour examples do their work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kavo/KavoPlugin.h"
#include "tests/sdk/PluginLibrary.h"

namespace {

using pendrel::test::ExamplePluginPath;
using pendrel::test::PluginLibrary;

// The record as a host prepares it: zeroed, the five buffers lent.
struct InfoCall {
  // Buffer sizes are given in bytes, so the kv_wchar buffers are halved to two-byte units;
  // value-initialised vectors start zeroed.
  std::vector<kv_wchar> name = std::vector<kv_wchar>(KAVO_NAME_BUFFER_BYTES / 2);
  std::vector<kv_wchar> category = std::vector<kv_wchar>(KAVO_CATEGORY_BUFFER_BYTES / 2);
  std::vector<kv_wchar> author = std::vector<kv_wchar>(KAVO_AUTHOR_BUFFER_BYTES / 2);
  std::vector<kv_wchar> copyright = std::vector<kv_wchar>(KAVO_COPYRIGHT_BUFFER_BYTES / 2);
  std::vector<char> rdn = std::vector<char>(KAVO_RDN_BUFFER_BYTES);
  tagKavoPluginInfo info{};

  // The record points into this object's own vectors, so a copy of an InfoCall would still point
  // at the original's buffers.
  InfoCall() {
    info.name = name.data();
    info.categoryPath = category.data();
    info.author = author.data();
    info.copyright = copyright.data();
    info.reverseDomainName = rdn.data();
  }
};

// Copies at most maxUnits units and stops at the first zero, so an unterminated buffer is never
// read past maxUnits; a null pointer gives an empty string.
std::u16string Text(const kv_wchar* text, size_t maxUnits = 4096) {
  std::u16string s;
  for (size_t i = 0; text && i < maxUnits && text[i]; ++i) s += text[i];
  return s;
}

struct Example {
  const char* file;
  int type;
  const char16_t* name;
};

// Makes gtest print a parameter as its file name in failure messages.
void PrintTo(const Example& e, std::ostream* os) { *os << e.file; }

class ExamplePlugin : public ::testing::TestWithParam<Example> {};

TEST_P(ExamplePlugin, DescribesItselfAndAnswersLoadAndUnload) {
  const Example& e = GetParam();
  PluginLibrary lib(ExamplePluginPath(e.file));
  auto pluginInfo = lib.Get<KavoPluginInfoProc>(KAVO_PLUGIN_INFO_SYMBOL);
  auto notify = lib.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);

  InfoCall call;
  tagKavoAPI api{};
  // The info entry point is called with a null host and an empty API record, as before any load
  // message.
  pluginInfo(nullptr, &api, &call.info);
  const tagKavoPluginInfo& info = call.info;
  EXPECT_EQ(info.type, e.type);
  EXPECT_EQ(info.packageID, KAVO_PACKAGE_ID);
  EXPECT_EQ(info.packageVersion, KAVO_PACKAGE_VERSION);
  EXPECT_EQ(info.packageSubVersion, KAVO_PACKAGE_SUBVERSION);
  // A non-zero first field of the identifier shows the plug-in filled it in.
  EXPECT_NE(info.id.Data1, 0u);
  ASSERT_TRUE(info.name && info.categoryPath && info.author && info.copyright && info.reverseDomainName);
  EXPECT_EQ(Text(info.name), std::u16string(e.name));
  EXPECT_FALSE(Text(info.categoryPath).empty());
  EXPECT_GE(info.version[0], 1);
  // The reverse domain name must begin with the examples prefix and end with a terminator inside
  // its buffer.
  EXPECT_EQ(std::string(info.reverseDomainName).rfind("org.pendrel.examples.", 0), 0u);
  EXPECT_LT(strnlen(info.reverseDomainName, KAVO_RDN_BUFFER_BYTES), size_t(KAVO_RDN_BUFFER_BYTES));

  // Loading must set api.pluginData; the later messages in this test run against that same record.
  EXPECT_EQ(notify(nullptr, &api, KAVO_MSG_PLUGIN_LOADED), KAVO_NOTIFY_OK);
  EXPECT_NE(api.pluginData, nullptr);
  // Without host callbacks the query must not crash and still succeed.
  EXPECT_EQ(notify(nullptr, &api, KAVO_MSG_QUERY_PROPERTIES), KAVO_NOTIFY_OK);
  EXPECT_EQ(notify(nullptr, &api, KAVO_MSG_RENDER_SETUP), KAVO_NOTIFY_OK);
  EXPECT_EQ(notify(nullptr, &api, KAVO_MSG_PLUGIN_UNLOAD), KAVO_NOTIFY_OK);
}

// The lambda names each instance after its file, so a failure names the plug-in.
INSTANTIATE_TEST_SUITE_P(
    All, ExamplePlugin,
    ::testing::Values(Example{"invert", KAVO_TYPE_2D_EFFECT, u"Invert {negative} {colour}"},
                      Example{"gain", KAVO_TYPE_AUDIO_EFFECT, u"Gain {volume} {level}"},
                      Example{"crossfade", KAVO_TYPE_VIDEO_TRANSITION, u"Crossfade {dissolve}"},
                      Example{"audiofade", KAVO_TYPE_AUDIO_TRANSITION, u"Audio Fade"},
                      Example{"geometrypass", KAVO_TYPE_GEOMETRY, u"Geometry Pass"},
                      Example{"wiggle", KAVO_TYPE_BEHAVIOR, u"Wiggle {sway} {shake}"}),
    [](const auto& info) { return std::string(info.param.file); });

TEST(ExamplePlugins, IdentifiersAreDistinct) {
  // The 16 bytes of each identifier go into a set; insert reports false on a repeat, and the
  // message names the file that clashed.
  std::set<std::vector<uint8_t>> ids;
  for (const char* file : {"invert", "gain", "crossfade", "audiofade", "geometrypass", "wiggle"}) {
    PluginLibrary lib(ExamplePluginPath(file));
    InfoCall call;
    tagKavoAPI api{};
    lib.Get<KavoPluginInfoProc>(KAVO_PLUGIN_INFO_SYMBOL)(nullptr, &api, &call.info);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&call.info.id);
    EXPECT_TRUE(ids.insert(std::vector<uint8_t>(bytes, bytes + 16)).second) << file;
  }
}

// Answers FloatValue with a fixed value and records the property asked for.
struct ValueHost {
  float value = 0.f;
  std::string asked;
  int askedTime = -1;
};

// The KavoHost pointer handed to the plug-in is really a ValueHost, so the callback casts it back
// to record the request.
float FakeFloatValue(KavoHost* h, const char* name, int time) {
  auto* host = reinterpret_cast<ValueHost*>(h);
  host->asked = name;
  host->askedTime = time;
  return host->value;
}

TEST(ExamplePlugins, GainScalesSamplesAndClamps) {
  PluginLibrary lib(ExamplePluginPath("gain"));
  auto notify = lib.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);
  struct Row {
    float percent;
    int16_t in;
    int16_t out;
  };
  // Rows are percent, input, expected output: 50% of -1001 gives -500, so -500.5 is truncated
  // toward zero, and 200% of 20000 or -20000 is clamped to the 16-bit limits 32767 and -32768.
  const Row rows[] = {{50.f, 1000, 500}, {50.f, -1001, -500}, {200.f, 20000, 32767},
                      {200.f, -20000, -32768}, {0.f, 1234, 0}, {100.f, -7, -7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.percent << "% of " << r.in);
    ValueHost host;
    host.value = r.percent;
    // Two interleaved channels carrying the same value; samplesSize is in bytes, here 4.
    int16_t samples[2] = {r.in, r.in};
    tagKavoRenderContextAudio rc{};
    rc.bitsPerSample = 16;
    rc.channels = 2;
    rc.samples = reinterpret_cast<uint8_t*>(samples);
    rc.samplesSize = sizeof samples;
    // The plug-in must pass this time on to FloatValue when asking for "gain".
    rc.time = 250;
    tagKavoAPI api{};
    api.FloatValue = FakeFloatValue;
    api.renderContext = &rc;
    api.renderContextType = KAVO_CONTEXT_AUDIO;
    EXPECT_EQ(notify(reinterpret_cast<KavoHost*>(&host), &api, KAVO_MSG_RENDER), KAVO_NOTIFY_OK);
    EXPECT_EQ(samples[0], r.out);
    EXPECT_EQ(samples[1], r.out);
    EXPECT_EQ(host.asked, "gain");
    EXPECT_EQ(host.askedTime, 250);
  }
}

TEST(ExamplePlugins, WiggleMovesTheLayerSideways) {
  PluginLibrary lib(ExamplePluginPath("wiggle"));
  auto notify = lib.Get<KavoNotifyProc>(KAVO_NOTIFY_SYMBOL);
  struct Row {
    int time;
    float expectedX;
  };
  // With amplitude 20, offsets at steps of 250 go 0, +20, 0, -20, a swing of the full amplitude
  // each way.
  const Row rows[] = {{0, 0.f}, {250, 20.f}, {500, 0.f}, {750, -20.f}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.time);
    ValueHost host;
    host.value = 20.f;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    tagKavoBehaviorMC mc{};
    mc.matrix = matrix;
    mc.time1 = r.time;
    tagKavoAPI api{};
    api.FloatValue = FakeFloatValue;
    api.renderContext = &mc;
    api.renderContextType = KAVO_CONTEXT_BEHAVIOR_TRANSFORM;
    notify(reinterpret_cast<KavoHost*>(&host), &api, KAVO_MSG_TRANSFORMATION_AT_TIME);
    // Entries 12 and 13 are the X and Y translation of a column-major 4x4 matrix; only X may move.
    EXPECT_NEAR(matrix[12], r.expectedX, 1e-3);
    EXPECT_EQ(matrix[13], 0.f);
    EXPECT_EQ(host.asked, "amplitude");
  }
}

}  // namespace
