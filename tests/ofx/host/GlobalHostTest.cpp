// The global host on its own: which suites it serves, which handles its
// fetchSuite accepts, and its read-only property set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "ofx/handles/AcceptHandle.h"
#include "ofx/host/OFXGlobalHost.h"
#include "ofx/params/ParamSet.h"
#include "ofx/propertysets/GeneralOFXPropertySet.h"
#include "ofx/propertysets/PropertyMap.h"
#include "ofxParametricParam.h"

namespace kavo::pendrel::OFX {
namespace {

// Tests OFXGlobalHost on its own. FindSuite and the fetchSuite in its OfxHost record map exact
// name and version pairs onto tables in HostSuiteTables, and give null for anything else.
// fetchSuite also gives null for any handle that is not a live global host, including freed memory
// it must not read. A fixture fetches the property suite and checks the host's read-only set:
// published values, bad indexes, unknown and null names, refused writes, and SetHostOSHandle
// changing the window while another thread reads it. A throwing PropertyMap shows the suite
// turning exceptions into statuses. AsHandle casts an AbstractHandle pointer to the opaque handle
// type a plug-in receives.
OfxPropertySetHandle AsHandle(AbstractHandle* handle) { return reinterpret_cast<OfxPropertySetHandle>(handle); }

TEST(GlobalHost, ServesElevenSuitesAtTheirVersions) {
  OFXGlobalHost host("Host", false, nullptr);
  const HostSuiteTables& t = host.Tables();
  // Each row gives the exact table address expected, or null. Message suite versions 1 and 2 share
  // one table, so eleven tables serve twelve pairs. The null rows show matching is exact: a wrong
  // version (including 0 and -1), another case, a trailing space, a bare prefix or an empty name
  // are all refused.
  struct Case {
    const char* name;
    int version;
    const void* table;
  } cases[] = {
      {"OfxPropertySuite", 1, &t.propertySuite},
      {"OfxParameterSuite", 1, &t.parameterSuite},
      {"OfxTimeLineSuite", 1, &t.timeLineSuite},
      {"OfxProgressSuite", 1, &t.progressSuite},
      {"OfxImageEffectSuite", 1, &t.imageEffectSuite},
      {"OfxMultiThreadSuite", 1, &t.multiThreadSuite},
      {"OfxMessageSuite", 1, &t.messageSuite},
      {"OfxMessageSuite", 2, &t.messageSuite},
      {"OfxMemorySuite", 1, &t.memorySuite},
      {"OfxInteractSuite", 1, &t.interactSuite},
      {"OfxImageEffectOpenGLRenderSuite", 1, &t.openGLRenderSuite},
      {"OfxKelvro3DSuite", 1, &t.kelvro3DSuite},
      {"OfxMessageSuite", 3, nullptr},
      {"OfxMessageSuite", 0, nullptr},
      {"OfxPropertySuite", 2, nullptr},
      {"OfxPropertySuite", 0, nullptr},
      {"OfxPropertySuite", -1, nullptr},
      {"OfxKelvro3DSuite", 2, nullptr},
      {kOfxParametricParameterSuite, 1, nullptr},
      {"ofxpropertysuite", 1, nullptr},
      {"OfxPropertySuite ", 1, nullptr},
      {"OfxProperty", 1, nullptr},
      {"", 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSuite(t, c.name, c.version), c.table) << c.name << " " << c.version;
    // Goes through the record as a plug-in would, passing the host's own handle so only the name
    // and version decide the result.
    EXPECT_EQ(host.Host()->fetchSuite(host.Host()->host, c.name, c.version), c.table) << c.name << " " << c.version;
  }
  // A null name gives null from both paths instead of reaching a string comparison.
  EXPECT_EQ(FindSuite(t, nullptr, 1), nullptr);
  EXPECT_EQ(host.Host()->fetchSuite(host.Host()->host, nullptr, 1), nullptr);
}

TEST(GlobalHost, RecordPointsBackAtTheLiveHost) {
  auto host = std::make_unique<OFXGlobalHost>("Host", true, nullptr);
  // The global host carries both kind bits, so it passes as a property set as well as a host.
  EXPECT_EQ(host->kind.load(), HandleKindPropertySet | HandleKindGlobalHost);
  EXPECT_EQ(host->Tables().owner, host.get());
  // static_cast to AbstractHandle selects that base subobject, whose address can differ from the
  // whole object's; the record must hold that base address, which is the one handle checks accept.
  EXPECT_EQ(static_cast<const void*>(host->Host()->host), static_cast<const void*>(static_cast<AbstractHandle*>(host.get())));
  EXPECT_EQ(host->Host()->fetchSuite, &fetchSuite);
  EXPECT_TRUE(IsLiveHandle(host->Host()->host));
  // The descriptor is registered as a live handle too, yet the next test shows fetchSuite still
  // refuses it.
  EXPECT_TRUE(IsLiveHandle(&host->Descriptor()));
}

TEST(GlobalHost, FetchSuiteRefusesEveryOtherHandleWithoutReadingIt) {
  // The host is destroyed as the lambda returns, leaving a handle that once was valid.
  const OfxPropertySetHandle stale = [] {
    OFXGlobalHost gone("Gone", false, nullptr);
    return gone.Host()->host;
  }();
  OFXGlobalHost host("Host", false, nullptr);
  GeneralOFXPropertySet plainSet;  // a property set, not a host
  ParamSet params;
  int notAHandle = 0;
  // A live property set, but not a global host, so it must be refused like the rest.
  const OfxPropertySetHandle descriptor = AsHandle(&host.Descriptor());
  for (const OfxPropertySetHandle bad :
       {OfxPropertySetHandle(nullptr), stale, AsHandle(&plainSet), AsHandle(&params), descriptor,
        reinterpret_cast<OfxPropertySetHandle>(&notAHandle), reinterpret_cast<OfxPropertySetHandle>(0x10)}) {
    EXPECT_EQ(fetchSuite(bad, kOfxPropertySuite, 1), nullptr) << static_cast<const void*>(bad);
  }
  // The real host still gets its table, so the nulls above come from the handle check and not from
  // a broken lookup.
  EXPECT_NE(fetchSuite(host.Host()->host, kOfxPropertySuite, 1), nullptr);
}

TEST(GlobalHost, FreedMemoryIsNeverReadAsAHandle) {
  // Under AddressSanitizer any read of the freed block fails the test.
  auto* set = new GeneralOFXPropertySet();
  // Taken through the AbstractHandle base, the same form in which handles are handed out.
  void* const address = static_cast<AbstractHandle*>(set);
  EXPECT_NE(AcceptHandleAs<AbstractOFXPropertySet>(address, HandleKindPropertySet), nullptr);
  delete set;
  // The same address, once freed, fails every kind of lookup; under AddressSanitizer this also
  // proves that no lookup read the freed block.
  EXPECT_EQ(AcceptHandleAs<AbstractOFXPropertySet>(address, HandleKindPropertySet), nullptr);
  EXPECT_EQ(AcceptHandleAs<OFXGlobalHost>(address, HandleKindGlobalHost), nullptr);
  EXPECT_EQ(fetchSuite(reinterpret_cast<OfxPropertySetHandle>(address), kOfxPropertySuite, 1), nullptr);
}

class GlobalHostProperties : public ::testing::Test {
 protected:
  // The literal is split after the hex escapes because \x takes every following hex digit, and the
  // b that starts the next part is one.
  const char* const label = "Kelvro \xc3\x9c" "bung";
  // host must stay declared before suite and handle, since members are initialized in declaration
  // order and both are taken from host.
  OFXGlobalHost host{label, true, reinterpret_cast<void*>(0x5150)};
  // The fetched pointer is dereferenced without a check; it is non-null only because
  // ServesElevenSuitesAtTheirVersions shows this pair is served.
  const OfxPropertySuiteV1& suite = *static_cast<const OfxPropertySuiteV1*>(
      host.Host()->fetchSuite(host.Host()->host, kOfxPropertySuite, 1));
  OfxPropertySetHandle handle = host.Host()->host;
};

TEST_F(GlobalHostProperties, VersionsAndContextsAsPublished) {
  int api[2] = {};
  // The API version is two ints, 1 then 3.
  ASSERT_EQ(suite.propGetIntN(handle, kOfxPropAPIVersion, 2, api), kOfxStatOK);
  EXPECT_EQ(api[0], 1);
  EXPECT_EQ(api[1], 3);
  int version = 0;
  EXPECT_EQ(suite.propGetInt(handle, kOfxPropVersion, 1, &version), kOfxStatOK);
  EXPECT_EQ(version, 2);
  char* text = nullptr;
  ASSERT_EQ(suite.propGetString(handle, kOfxPropVersionLabel, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, "2.2");
  ASSERT_EQ(suite.propGetString(handle, kOfxImageEffectPropSupportedContexts, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, kOfxImageEffectContextGeneral);
  char* untouched = nullptr;
  // Index 3 is one past the three contexts: bad index, and the output pointer keeps its null.
  EXPECT_EQ(suite.propGetString(handle, kOfxImageEffectPropSupportedContexts, 3, &untouched), kOfxStatErrBadIndex);
  EXPECT_EQ(untouched, nullptr);
  EXPECT_EQ(suite.propGetString(handle, kOfxImageEffectPropSupportedContexts, -1, &untouched), kOfxStatErrBadIndex);
  int count = 0;
  EXPECT_EQ(suite.propGetDimension(handle, kOfxImageEffectPropSupportedPixelDepths, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  void* window = nullptr;
  EXPECT_EQ(suite.propGetPointer(handle, kOfxPropHostOSHandle, 0, &window), kOfxStatOK);
  EXPECT_EQ(window, reinterpret_cast<void*>(0x5150));
  // The OS handle has one value, so index 1 is also a bad index.
  EXPECT_EQ(suite.propGetPointer(handle, kOfxPropHostOSHandle, 1, &window), kOfxStatErrBadIndex);
  int background = 0;
  EXPECT_EQ(suite.propGetInt(handle, kOfxImageEffectHostPropIsBackground, 0, &background), kOfxStatOK);
  EXPECT_EQ(background, 1);
}

// Every write is refused with kOfxStatErrBadHandle whatever its type, even where that type does
// not match the property, and the reads at the end show nothing changed.
TEST_F(GlobalHostProperties, PluginWritesAreRefusedAndChangeNothing) {
  const char* const names[] = {"x"};
  void* const pointers[] = {nullptr};
  const double doubles[] = {1.5};
  const int ints[] = {7, 8};
  EXPECT_EQ(suite.propSetString(handle, kOfxPropLabel, 0, "Other"), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetStringN(handle, kOfxPropLabel, 1, names), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propReset(handle, kOfxPropLabel), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetInt(handle, kOfxPropAPIVersion, 0, 9), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetIntN(handle, kOfxPropVersion, 2, ints), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propReset(handle, kOfxPropVersion), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetPointer(handle, kOfxPropHostOSHandle, 0, nullptr), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetPointerN(handle, kOfxPropHostOSHandle, 1, pointers), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propReset(handle, kOfxPropHostOSHandle), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetDouble(handle, kOfxPropLabel, 0, 1.0), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetDoubleN(handle, kOfxPropLabel, 1, doubles), kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propSetString(handle, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter),
            kOfxStatErrBadHandle);
  EXPECT_EQ(suite.propReset(handle, kOfxImageEffectPropSupportedContexts), kOfxStatErrBadHandle);

  char* text = nullptr;
  ASSERT_EQ(suite.propGetString(handle, kOfxPropLabel, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, label);
  int versions[2] = {};
  ASSERT_EQ(suite.propGetIntN(handle, kOfxPropVersion, 2, versions), kOfxStatOK);
  EXPECT_EQ(versions[0], 2);
  EXPECT_EQ(versions[1], 2);
  void* window = nullptr;
  EXPECT_EQ(suite.propGetPointer(handle, kOfxPropHostOSHandle, 0, &window), kOfxStatOK);
  EXPECT_EQ(window, reinterpret_cast<void*>(0x5150));
  int count = 0;
  EXPECT_EQ(suite.propGetDimension(handle, kOfxImageEffectPropSupportedContexts, &count), kOfxStatOK);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(suite.propGetString(handle, kOfxImageEffectPropSupportedContexts, 0, &text), kOfxStatOK);
  EXPECT_STREQ(text, kOfxImageEffectContextGeneral);
}

TEST_F(GlobalHostProperties, UnknownNamesAndNullNames) {
  int value = 0;
  EXPECT_EQ(suite.propGetInt(handle, "OfxPropNoSuchThing", 0, &value), kOfxStatErrUnknown);
  // A null name is reported as a bad handle, not as an unknown property.
  EXPECT_EQ(suite.propGetInt(handle, nullptr, 0, &value), kOfxStatErrBadHandle);
  // Starting the count at 5 shows that an unknown name resets it to 0.
  int count = 5;
  EXPECT_EQ(suite.propGetDimension(handle, "OfxPropNoSuchThing", &count), kOfxStatErrUnknown);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(suite.propReset(handle, "OfxPropNoSuchThing"), kOfxStatErrUnknown);
  // A string property read as an int is not unknown, only of another type.
  EXPECT_EQ(suite.propGetInt(handle, kOfxPropLabel, 0, &value), kOfxStatErrBadHandle);
}

TEST_F(GlobalHostProperties, WindowHandleChangesInPlaceWhileReadersRead) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrongValues{0};
  // Reads as fast as it can while the main thread rewrites the handle; any failed read or any
  // value other than the two written is counted.
  std::thread reader([&] {
    while (!stop.load()) {
      void* window = nullptr;
      if (suite.propGetPointer(handle, kOfxPropHostOSHandle, 0, &window) != kOfxStatOK) ++wrongValues;
      const auto value = reinterpret_cast<uintptr_t>(window);
      if (value != 0x5150 && value != 0x6160) ++wrongValues;
    }
  });
  // i runs from 0 to 999 and odd i writes 0x5150, so the last write, at i = 999, leaves 0x5150, as
  // checked below.
  for (int i = 0; i < 1000; ++i) host.SetHostOSHandle(reinterpret_cast<void*>(i % 2 ? 0x5150 : 0x6160));
  stop = true;
  // join comes before the count is read, so every increment made by the reader is seen.
  reader.join();
  EXPECT_EQ(wrongValues.load(), 0);
  EXPECT_EQ(host.Descriptor().HostOSHandle(), reinterpret_cast<void*>(0x5150));
}

// Host objects that fail inside a property operation.
class ThrowingSet : public PropertyMap {
 public:
  // Throws a std::bad_alloc, a std::logic_error or a bare int, chosen by name, to cover each
  // branch of the suite's catch handling.
  OfxStatus GetInt(const char* name, int, int*) override {
    if (std::string(name) == "memory") throw std::bad_alloc();
    if (std::string(name) == "logic") throw std::logic_error("broken");
    throw 42;
  }
};

TEST(GlobalHost, ExceptionsBecomeStatusesAtTheSuite) {
  OFXGlobalHost host("Host", false, nullptr);
  // Uses the table directly; fetchSuite is not needed because the handle below is not the host.
  const auto& suite = host.Tables().propertySuite;
  ThrowingSet set;
  const auto handle = reinterpret_cast<OfxPropertySetHandle>(static_cast<AbstractHandle*>(&set));
  int value = 0;
  // bad_alloc maps to kOfxStatErrMemory, and anything else, even an exception not derived from
  // std::exception, maps to kOfxStatErrUnknown.
  EXPECT_EQ(suite.propGetInt(handle, "memory", 0, &value), kOfxStatErrMemory);
  EXPECT_EQ(suite.propGetInt(handle, "logic", 0, &value), kOfxStatErrUnknown);
  EXPECT_EQ(suite.propGetInt(handle, "other", 0, &value), kOfxStatErrUnknown);
}

}  // namespace
}  // namespace kavo::pendrel::OFX
