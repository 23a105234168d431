// Layer references: "<identifier>[:IgnoreInvisible]" as plug-ins pass them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/host/KavoErrors.h"
#include "engine/host/KavoLayerType.h"
#include "engine/host/LayerReference.h"

namespace {

using kavo::pendrel::LayerReference;
using kavo::pendrel::ParseLayerReference;

const std::string kId = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

struct FlagCase {
  std::string text;
  bool ignoreInvisible;
};

TEST(HostFrameLayerReference, FlagComesFromANonEmptySecondPartWithCapitalI) {
  const zytl::ZyID expected = zytl::ZyID::FromString(kId);
  const FlagCase cases[] = {
      {kId, false},                                   // no colon
      {kId + ":IgnoreInvisible", true},
      {kId + ":I", true},                             // a single capital I
      {kId + ":xxIxx", true},                         // anywhere in the part
      {kId + ":ignoreinvisible", false},              // lower case only
      {kId + ":", false},                             // trailing colon: no second part
      {kId + "::IgnoreInvisible", false},             // empty second part, third ignored
      {kId + ":IgnoreInvisible:more", true},          // third part ignored
      {kId + ":x:IgnoreInvisible", false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(c.text);
    const LayerReference r = ParseLayerReference(c.text);
    EXPECT_EQ(r.id, expected);
    EXPECT_EQ(r.ignoreInvisible, c.ignoreInvisible);
    // The plug-in's own text takes the same road.
    const LayerReference fromC = ParseLayerReference(c.text.c_str());
    EXPECT_EQ(fromC.id, expected);
    EXPECT_EQ(fromC.ignoreInvisible, c.ignoreInvisible);
  }
}

// Callbacks catch this std::runtime_error and answer -10; what matters here
// is that it is thrown, and as the identifier's own error.
TEST(HostFrameLayerReference, TextThatIsNoIdentifierThrowsTheIdentifierError) {
  const std::string cases[] = {
      "",                                  // one empty part
      ":IgnoreInvisible",                  // empty first part
      "not-an-identifier",
      kId.substr(0, 35),                   // one character short
      kId + "0",                           // one too many
      "zz1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9:IgnoreInvisible",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    try {
      ParseLayerReference(text);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Cannot construct ZyID from string");
    }
  }
  EXPECT_THROW(ParseLayerReference(static_cast<const char*>(nullptr)), std::runtime_error);
}

TEST(HostFrameCodes, ResultCodesAndLayerKindsHaveTheInterfaceNumbers) {
  using namespace kavo::pendrel;
  const std::pair<KavoErrors, int> codes[] = {
      {KavoSuccess, 0}, {KavoRenderCancelled, 1}, {KavoChangeRefused, 2},
      {KavoErrorException, -1}, {KavoErrorEndGroupAtRoot, -2}, {KavoErrorNotAvailable, -3},
      {KavoErrorNotFound, -4}, {KavoErrorNoContext, -5}, {KavoErrorFrameOutOfRange, -6},
      {KavoErrorDrawFailed, -7}, {KavoErrorTextureNotReserved, -8}, {KavoErrorBufferTooSmall, -9},
      {KavoErrorInvalidRequest, -10}, {KavoErrorNoAudio, -11}, {KavoErrorNoHostCallbacks, -12},
      {KavoErrorRenderAborted, -13}, {KavoErrorBehaviorDependency, -14}};
  for (const auto& [code, value] : codes) EXPECT_EQ(static_cast<int>(code), value);
  const KavoLayerType kinds[] = {KavoLayerAsset, KavoLayer3DEffect, KavoLayerCamera, KavoLayerLight,
                                 KavoLayerGrade, KavoLayerPoint,    KavoLayerText,   KavoLayer3DModel};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(static_cast<int>(kinds[i]), i);
}

}  // namespace
