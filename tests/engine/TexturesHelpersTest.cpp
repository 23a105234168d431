// Small helpers beside the texture callbacks: the renderer's resolution code
// of a render scale, and the escaping that makes file names of texts.
#include <gtest/gtest.h>

#include <string>

#include "engine/util/PercentEncode.h"
#include "foundation/util/RenderResolution.h"

namespace kavo::pendrel {
namespace {

TEST(RenderResolutionTest, ScalesAndModeGiveTheResolutionCode) {
  struct Case {
    float x, y;
    int mode;
    int expected;
  } cases[] = {
      {0.25f, 0.25f, 0, 0}, {0.25f, 0.25f, 1, 0}, {0.5f, 0.5f, 1, 1},   {1.0f, 1.0f, 0, 2},
      {1.0f, 1.0f, 1, 3},   {0.25f, 0.5f, 0, 2},  {0.5f, 0.25f, 1, 3},  {1.0f, 1.0f, 100, 2},
      {0.2500001f, 0.25f, 0, 0},  // within the fuzzy tolerance
      {0.26f, 0.26f, 0, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderResolutionFromScale(c.x, c.y, c.mode), c.expected) << c.x << " " << c.y << " " << c.mode;
}

TEST(PercentEncodeTest, EscapesCharactersOfTheSetAndPercent) {
  struct Case {
    std::string text, set, expected;
  } cases[] = {
      {"a/b", "/\\:", "a%2Fb"},
      {"%", "/", "%25"},
      {"50% off", "", "50%25 off"},
      {"caf\xC3\xA9", "\xC3\xA9", "caf%C3%A9"},           // one %XX per byte of the character
      {"x\xE2\x82\xACy", "\xE2\x82\xAC", "x%E2%82%ACy"},
      {"a\x80" "b\xBF", "/", "ab"},                         // stray continuation bytes go
      {"\xC3\xA9", "\xC3\xA8", "\xC3\xA9"},                  // shares the lead byte only
      {"", "/", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncode(c.text, c.set), c.expected) << c.text;
}

}  // namespace
}  // namespace kavo::pendrel
