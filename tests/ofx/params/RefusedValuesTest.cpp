// Values a plug-in hands the parameter suite that the project cannot keep
// as given: text that is not UTF-8 (the project stores wide strings), a
// choice index that names no option, and times that are not finite. Each is
// refused with kOfxStatErrValue and leaves the stored value and keys as they
// were; what the project can keep still round-trips byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ofx/params/Parameter.h"
#include "tests/ofx/support/ParameterSuite.h"
#include "tests/ofx/support/ScriptedHost.h"

namespace OFX = kavo::pendrel::OFX;
namespace P = kavo::pendrel::OFX::Properties;
using kavo::pendrel::ofxtest::HostParameterSuite;
using kavo::pendrel::ofxtest::ParamHandleOf;
using kavo::pendrel::ofxtest::ScriptedHost;

namespace {

// Several kinds of well-formed text, up to a megabyte of all of them.
std::vector<std::string> WellFormedTexts() {
  std::vector<std::string> texts = {
      "",
      "plain",
      "caf\xC3\xA9",                    // 2 bytes
      "\xE2\x82\xAC \xEF\xBF\xBD",      // 3 bytes, a replacement character as such
      "\xF0\x9F\x8E\xAC\xF4\x8F\xBF\xBF",  // 4 bytes, the highest code point
      "\x01\x7f|",                      // controls are text too
  };
  // The loop appends whole 10-byte chunks (1 + 2 + 3 + 4 bytes) until the size reaches 1 << 20 =
  // 1,048,576. It stops after 104,858 chunks at 1,048,580 bytes, so the text always ends on a
  // character boundary and never cuts a sequence short.
  std::string large;
  while (large.size() < (1u << 20)) large += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC";
  texts.push_back(large);
  return texts;
}

// Each entry is a plain C string with no embedded NUL, so the whole byte run reaches the suite.
// The first entry is reused below, both against an existing key and as an ill-formed default.
const char* const kIllFormedTexts[] = {
    "\xe9\x74\xe9\x20\x01\x7f\x7c\xff",  // Latin-1 bytes, as a plug-in's own serialiser wrote them
    "\x80",                              // stray continuation
    "ok\xC3",                            // cut short
    "\xC0\xAF",                          // overlong
    "\xED\xA0\x80",                      // encoded surrogate
    "\xF4\x90\x80\x80",                  // above U+10FFFF
    "\xF0\x9F\x8E",                      // 4-byte sequence cut short
};

// Parameterised by parameter type, so each test runs once for string and once for custom
// parameters, each time with a fresh ScriptedHost.
class TextParameters : public ::testing::TestWithParam<const char*> {
 protected:
  // The order is define on the plug-in descriptor, open the context, add the host parameters, then
  // instantiate. Handle() only finds "Data" on an instance once Instantiate has run.
  void SetUp() override {
    host.Define(host.plugin, GetParam(), "Data");
    host.BeginContext();
    host.AddHostParameters(P::ContextFilter);
    host.Instantiate();
  }

  // Looked up on each call instead of cached, so every check goes through the same lookup a
  // plug-in's handle would.
  OfxParamHandle Handle() { return ParamHandleOf(host.Get(host.Instance(), "Data")); }

  // ASSERT cannot be used in a function that returns a value, so a failed status is only recorded.
  // A null result turns into "(null)" instead of building a std::string from a null pointer, which
  // is undefined, and the comparison then fails visibly.
  std::string Read(double time) {
    char* text = nullptr;
    EXPECT_EQ(suite.paramGetValueAtTime(Handle(), time, &text), kOfxStatOK);
    return text != nullptr ? std::string(text) : std::string("(null)");
  }

  unsigned int Keys() {
    // Starts at 99 so a call that leaves the out value untouched cannot pass as zero keys.
    unsigned int keys = 99;
    EXPECT_EQ(suite.paramGetNumKeys(Handle(), &keys), kOfxStatOK);
    return keys;
  }

  ScriptedHost host;
  OfxParameterSuiteV1 suite = HostParameterSuite();
};

TEST_P(TextParameters, WellFormedTextRoundTripsAndIllFormedTextIsRefused) {
  for (const std::string& text : WellFormedTexts()) {
    // Only the first 16 bytes are traced, which keeps the megabyte text out of failure messages.
    SCOPED_TRACE(text.substr(0, 16));
    ASSERT_EQ(suite.paramSetValue(Handle(), text.c_str()), kOfxStatOK);
    EXPECT_EQ(Read(0), text);
  }
  // A known value is set first so the reads after each refusal can show it was left as it was.
  ASSERT_EQ(suite.paramSetValue(Handle(), "kept \xC3\xA9"), kOfxStatOK);
  for (const char* bad : kIllFormedTexts) {
    SCOPED_TRACE(::testing::PrintToString(std::string(bad)));
    EXPECT_EQ(suite.paramSetValue(Handle(), bad), kOfxStatErrValue);
    EXPECT_EQ(suite.paramSetValueAtTime(Handle(), 10.0, bad), kOfxStatErrValue);
    EXPECT_EQ(Read(0), "kept \xC3\xA9");
    // Reading at 10 as well shows the refused timed set did not leave a key or a value there.
    EXPECT_EQ(Read(10), "kept \xC3\xA9");
    EXPECT_EQ(Keys(), 0u) << "no key was made";
  }
  // Keys of well-formed text at two times keep theirs.
  ASSERT_EQ(suite.paramSetValueAtTime(Handle(), 1.0, "\xF0\x9F\x8E\xAC"), kOfxStatOK);
  ASSERT_EQ(suite.paramSetValueAtTime(Handle(), 2.0, "\xE2\x82\xAC"), kOfxStatOK);
  // This time the refused write targets a time that already has a key, which must keep its own
  // text.
  EXPECT_EQ(suite.paramSetValueAtTime(Handle(), 2.0, kIllFormedTexts[0]), kOfxStatErrValue);
  EXPECT_EQ(Read(1), "\xF0\x9F\x8E\xAC");
  EXPECT_EQ(Read(2), "\xE2\x82\xAC");
}

TEST_P(TextParameters, AnIllFormedDefaultIsRefusedAndTheLastOneKept) {
  // A separate host, because the fixture's host is already instantiated and its descriptor can no
  // longer be described.
  ScriptedHost describing;
  OFX::Parameter& data = describing.Define(describing.plugin, GetParam(), "Data");
  // Viewed through the base property set, so the generic SetString and SetStringN path is what
  // must refuse the bytes.
  OFX::AbstractOFXPropertySet& properties = data;
  // The literal is split because a hex escape goes on over every hex digit: written as one piece,
  // "\xA9f" would be read as a single escape.
  ASSERT_EQ(properties.SetString(kOfxParamPropDefault, 0, "d\xC3\xA9" "faut \xF0\x9F\x8E\xAC"), kOfxStatOK);
  const char* const bad[] = {kIllFormedTexts[0]};
  EXPECT_EQ(properties.SetString(kOfxParamPropDefault, 0, kIllFormedTexts[0]), kOfxStatErrValue);
  // The array setter is checked too, with a count of 1.
  EXPECT_EQ(properties.SetStringN(kOfxParamPropDefault, 1, bad), kOfxStatErrValue);
  const char* kept = nullptr;
  ASSERT_EQ(properties.GetString(kOfxParamPropDefault, 0, &kept), kOfxStatOK);
  EXPECT_STREQ(kept, "d\xC3\xA9" "faut \xF0\x9F\x8E\xAC");
  // Other text properties take any bytes, as before.
  EXPECT_EQ(properties.SetString(kOfxParamPropHint, 0, kIllFormedTexts[0]), kOfxStatOK);

  describing.BeginContext();
  describing.AddHostParameters(P::ContextFilter);
  describing.Instantiate();
  char* text = nullptr;
  // The fixture's suite works on this second host's instance as well, because it reaches the
  // instance only through the handle.
  ASSERT_EQ(suite.paramGetValue(ParamHandleOf(describing.Get(describing.Instance(), "Data")), &text), kOfxStatOK);
  EXPECT_STREQ(text, "d\xC3\xA9" "faut \xF0\x9F\x8E\xAC");
}

INSTANTIATE_TEST_SUITE_P(StringAndCustom, TextParameters,
                         ::testing::Values(kOfxParamTypeString, kOfxParamTypeCustom));

TEST(ChoiceIndices, OnlyTheIndicesOfTheOptionsAreStored) {
  ScriptedHost host;
  auto& three = host.Define(host.plugin, kOfxParamTypeChoice, "Three");
  const char* options[] = {"low", "middle", "high"};
  ASSERT_EQ(three.SetStringN(kOfxParamPropChoiceOption, 3, options), kOfxStatOK);
  host.Define(host.plugin, kOfxParamTypeChoice, "None");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();
  const OfxParameterSuiteV1 suite = HostParameterSuite();
  const OfxParamHandle handle = ParamHandleOf(host.Get(host.Instance(), "Three"));
  ASSERT_EQ(suite.paramSetValue(handle, 1), kOfxStatOK);
  // Both int extremes are included so a range check that overflows, or that checks only one side,
  // would let one of them through.
  for (int bad : {-1, 3, 7, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(suite.paramSetValue(handle, bad), kOfxStatErrValue);
    EXPECT_EQ(suite.paramSetValueAtTime(handle, 5.0, bad), kOfxStatErrValue);
    int value = -99;
    // Reading at 5 still gives 1, which shows the refused timed set did not make a key at 5.
    ASSERT_EQ(suite.paramGetValueAtTime(handle, 5.0, &value), kOfxStatOK);
    EXPECT_EQ(value, 1);
    unsigned int keys = 99;
    ASSERT_EQ(suite.paramGetNumKeys(handle, &keys), kOfxStatOK);
    EXPECT_EQ(keys, 0u);
  }
  for (int good : {0, 1, 2}) {
    // Each valid index is keyed at its own time: 0 at 1.0, 1 at 2.0 and 2 at 3.0. Each is then
    // read back at that time.
    EXPECT_EQ(suite.paramSetValueAtTime(handle, 1.0 + good, good), kOfxStatOK);
    int value = -99;
    ASSERT_EQ(suite.paramGetValueAtTime(handle, 1.0 + good, &value), kOfxStatOK);
    EXPECT_EQ(value, good);
  }
  // No options: no index names one.
  const OfxParamHandle none = ParamHandleOf(host.Get(host.Instance(), "None"));
  // With no options even 0 is refused, because the valid range is empty.
  for (int bad : {0, -1, 1}) {
    EXPECT_EQ(suite.paramSetValue(none, bad), kOfxStatErrValue) << bad;
    EXPECT_EQ(suite.paramSetValueAtTime(none, 0.0, bad), kOfxStatErrValue) << bad;
  }
}

TEST(ParameterTimes, TimesThatAreNotFiniteAreRefusedAndHugeOnesSaturate) {
  ScriptedHost host;
  host.Define(host.plugin, kOfxParamTypeDouble, "Amount");
  host.Define(host.plugin, kOfxParamTypeString, "Title");
  host.BeginContext();
  host.AddHostParameters(P::ContextFilter);
  host.Instantiate();
  const OfxParameterSuiteV1 suite = HostParameterSuite();
  const OfxParamHandle amount = ParamHandleOf(host.Get(host.Instance(), "Amount"));
  const OfxParamHandle title = ParamHandleOf(host.Get(host.Instance(), "Title"));
  auto keys = [&] {
    unsigned int count = 99;
    EXPECT_EQ(suite.paramGetNumKeys(amount, &count), kOfxStatOK);
    return count;
  };
  // One key at 0 gives a baseline count of 1. Every refused call below must leave it at 1.
  ASSERT_EQ(suite.paramSetValueAtTime(amount, 0.0, 0.5), kOfxStatOK);
  ASSERT_EQ(keys(), 1u);

  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(suite.paramSetValueAtTime(amount, bad, 1.0), kOfxStatErrValue);
    EXPECT_EQ(keys(), 1u) << "no key at 0 nor at either end";
    // Set to -1 so any write by a refused call would show.
    double value = -1;
    EXPECT_EQ(suite.paramGetValueAtTime(amount, bad, &value), kOfxStatErrValue);
    EXPECT_EQ(value, -1) << "nothing written";
    EXPECT_EQ(suite.paramGetDerivative(amount, bad, &value), kOfxStatErrValue);
    EXPECT_EQ(suite.paramGetIntegral(amount, bad, 1.0, &value), kOfxStatErrValue);
    // Both limits of the integral are checked in turn, one not finite and the other finite.
    EXPECT_EQ(suite.paramGetIntegral(amount, 0.0, bad, &value), kOfxStatErrValue);
    EXPECT_EQ(value, -1);
    int index = -7;
    EXPECT_EQ(suite.paramGetKeyIndex(amount, bad, 0, &index), kOfxStatErrValue);
    EXPECT_EQ(index, -7);
    EXPECT_EQ(suite.paramDeleteKey(amount, bad), kOfxStatErrValue);
    EXPECT_EQ(keys(), 1u) << "the key at 0 stays";
    // Copying with a non-finite offset is refused even when no range is given.
    EXPECT_EQ(suite.paramCopy(amount, amount, bad, nullptr), kOfxStatErrValue);
    char* text = nullptr;
    EXPECT_EQ(suite.paramGetValueAtTime(title, bad, &text), kOfxStatErrValue);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(suite.paramSetValueAtTime(title, bad, "x"), kOfxStatErrValue);
  }
  // Only the range's first bound is NaN. A finite second bound does not make the range acceptable.
  const OfxRangeD nanRange{kNaN, 10.0};
  EXPECT_EQ(suite.paramCopy(amount, amount, 0.0, &nanRange), kOfxStatErrValue);
  double value = -1;
  ASSERT_EQ(suite.paramGetValueAtTime(amount, 0.0, &value), kOfxStatOK);
  EXPECT_EQ(value, 0.5);

  // Huge finite times still name the ends of the project's time line.
  EXPECT_EQ(suite.paramSetValueAtTime(amount, 1e300, 2.0), kOfxStatOK);
  EXPECT_EQ(suite.paramSetValueAtTime(amount, -1e300, 3.0), kOfxStatOK);
  EXPECT_EQ(keys(), 3u);
  ASSERT_EQ(suite.paramGetValueAtTime(amount, 1e300, &value), kOfxStatOK);
  EXPECT_EQ(value, 2.0);
  int index = -1;
  // Direction 0 asks for a key exactly at the given time. The key at -1e300 is the earliest, so
  // its index is 0.
  EXPECT_EQ(suite.paramGetKeyIndex(amount, -1e300, 0, &index), kOfxStatOK);
  EXPECT_EQ(index, 0);
}

}  // namespace
