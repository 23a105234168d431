// Reading PiPL resources: the rules, each failure text, and the identifier
// and version formulas, over resources piplgen builds.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "ae/plugin/PiPL.h"
#include "tools/piplgen/PiplBuilder.h"

namespace {

using kavo::pendrel::PiPLInfo;
using kavo::pendrel::ReadPiPL;
using kavo::pendrel::piplgen::PiplBuilder;
using kavo::pendrel::piplgen::PiplFromDescription;

// A description that piplgen builds into a resource that reads without error. The 0x400 outflags2
// bit is the one whose absence gives the Smart Render failure below.
const char* const kValid =
    "name Blur\n"
    "category Examples\n"
    "match com.example.aeblur\n"
    "entry EffectMain\n"
    "version 1 2 0 3\n"
    "outflags2 0x400\n";

// Returns the message of a runtime_error thrown by ReadPiPL, or an empty string when reading
// succeeds; other exception types are not caught.
std::string ErrorOf(const std::vector<uint8_t>& bytes) {
  try {
    ReadPiPL(bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Each description breaks a working one in one way. The expected text is matched as a prefix,
// because load failures carry more text after "Unable to load PIPL: ".
TEST(AEPiPL, FailureTexts) {
  struct Case {
    const char* what;
    std::string description;
    const char* error;  // prefix of the message
  };
  const std::string valid = kValid;
  // Missing Smart Render support is reported before a missing identifier. Truncation, a record
  // count past the data, a data length past the end and a word record cut short all fail as load
  // errors.
  const Case cases[] = {
      {"no eMNA, entry named", "entry EffectMain\noutflags2 0x400\n", "Missing plugin identifier"},
      {"no smart render flag, checked before the identifier", "entry EffectMain\noutflags2 0x3FF\n",
       "Effect does not support Smart Render"},
      {"no entry name", "match com.example.x\noutflags2 0x400\n", "Missing plugin entry point"},
      {"empty match name", "match   \nentry EffectMain\noutflags2 0x400\n", "Missing plugin identifier"},
      {"PiPL version 1", valid + "pipl-version 1\n", "Unsupported PIPL version"},
      {"resource under 10 bytes", valid + "truncate 9\n", "Unable to load PIPL: "},
      {"count past the records", valid + "record-count 7\n", "Unable to load PIPL: "},
      {"huge count", valid + "record-count 0xFFFFFFFF\n", "Unable to load PIPL: "},
      {"record header cut", valid + "truncate 30\n", "Unable to load PIPL: "},
      {"data length past the end", valid + "raw eVER 0xFFFFFFF0 01020304\n", "Unable to load PIPL: "},
      {"word record without its word", "raw eGL2 2 0004\nrecord-count 1\ntruncate 28\n", "Unable to load PIPL: "},
      {"valid", valid, ""},
  };
  for (const Case& c : cases) {
    const std::string error = ErrorOf(PiplFromDescription(c.description));
    if (*c.error == '\0') {
      EXPECT_EQ(error, "") << c.what;
    } else {
      // rfind at position 0 returning 0 means the message starts with the expected prefix.
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    }
  }
}

TEST(AEPiPL, ReadingRules) {
  struct Case {
    const char* what;
    PiplBuilder builder;
    std::wstring name;
    std::wstring category;
    std::string entry;
  };
  // Every case needs an identifier and the 0x400 flag to read at all, so each one starts from this
  // base.
  auto base = [] {
    PiplBuilder b;
    b.LengthPrefixed("eMNA", "com.example.rules").Word("eGL2", 0x400);
    return b;
  };
  std::vector<Case> cases;
  {
    // A name or category beginning with $$$/ keeps only the text after its last =, so the category
    // A=Unscharf gives Unscharf.
    Case c{"localised name and category", base(), L"Weichzeichnen", L"Unscharf", "Main"};
    c.builder.LengthPrefixed("name", "$$$/AE/Effect/Blur=Weichzeichnen")
        .LengthPrefixed("catg", "$$$/AE/Cat=A=Unscharf")
        .ZeroTerminated("8664", "Main");
    cases.push_back(c);
  }
  {
    // $$$/= is kept whole, while $$$/A= gives an empty category, so the split starts applying at
    // six characters.
    Case c{"five characters keep $$$/, six split", base(), L"$$$/=", L"", "Main"};
    c.builder.LengthPrefixed("name", "$$$/=").LengthPrefixed("catg", "$$$/A=").ZeroTerminated("8664", "Main");
    cases.push_back(c);
  }
  {
    // The declared length covers trailing bytes, but reading stops at the zero, and leading and
    // trailing spaces and tabs are trimmed.
    Case c{"padded, zero-terminated inside, trimmed", base(), L"Blur", L"FX", "Main"};
    // Length byte 10 but the text stops at the first zero; spaces go.
    c.builder.Raw("name", {10, ' ', 'B', 'l', 'u', 'r', ' ', 0, 'x', 'y', 'z'})
        .LengthPrefixed("catg", "  FX\t")
        .ZeroTerminated("8664", "Main");
    cases.push_back(c);
  }
  {
    // In a length-prefixed record, the leading length byte is dropped from the entry name.
    Case c{"8664 with a length byte loses it", base(), L"", L"", "EffectMain"};
    c.builder.LengthPrefixed("8664", "EffectMain");
    cases.push_back(c);
  }
  {
    Case c{"8664 as a plain string is read whole", base(), L"", L"", "EffectMain"};
    c.builder.ZeroTerminated("8664", "EffectMain");
    cases.push_back(c);
  }
  {
    // The second name record wins, zzzz is ignored, and the mi64 entry Other does not replace the
    // 8664 entry Main.
    Case c{"a later record replaces, unknown keys and mi64 skipped", base(), L"Second", L"", "Main"};
    c.builder.LengthPrefixed("name", "First")
        .Raw("zzzz", {1, 2, 3, 4, 5, 6, 7})
        .ZeroTerminated("mi64", "Other")
        .LengthPrefixed("name", "Second")
        .ZeroTerminated("8664", "Main");
    cases.push_back(c);
  }
  {
    // The name's UTF-8 bytes come back as the matching wide characters.
    Case c{"UTF-8 names", base(), L"Fl\u00FCgel \u6F22", L"", "Main"};
    c.builder.LengthPrefixed("name", "Fl\xC3\xBCgel \xE6\xBC\xA2").ZeroTerminated("8664", "Main");
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    PiPLInfo info;
    ASSERT_NO_THROW(info = ReadPiPL(c.builder.Bytes())) << c.what;
    EXPECT_EQ(info.name, c.name) << c.what;
    EXPECT_EQ(info.categoryPath, c.category) << c.what;
    EXPECT_EQ(info.entryName, c.entry) << c.what;
    // The match name comes from the base eMNA record in every case.
    EXPECT_EQ(info.matchName, "com.example.rules") << c.what;
  }
}

TEST(AEPiPL, FlagsVersionAndType) {
  PiplBuilder b;
  b.LengthPrefixed("eMNA", "com.example.audio")
      .ZeroTerminated("8664", "Main")
      .Raw("kind", {'F', 'X', 'T', 'e'})
      .TwoShorts("ePVR", 2, 3)
      .TwoShorts("eSVR", 13, 28)
      .Word("eVER", kavo::pendrel::piplgen::EncodeVersion(100, 9, 3, 511))
      .Word("eINF", 7)
      .Word("eGLO", 0x80008000u)
      .Word("eGL2", 0x1400)
      .Word("aeFL", 8);
  // kind FXTe reads as an audio plug-in. ePVR and eSVR give two shorts each, and eINF, eGL2 and
  // aeFL pass through as words. eVER round-trips EncodeVersion's four fields.
  const PiPLInfo info = ReadPiPL(b.Bytes());
  EXPECT_EQ(info.type, kavo::project::AbstractPlugin::TypeAudio);
  EXPECT_EQ(info.pvr[0], 2);
  EXPECT_EQ(info.pvr[1], 3);
  EXPECT_EQ(info.svr[1], 28);
  EXPECT_EQ(info.info, 7u);
  EXPECT_EQ(info.outFlags2, 0x1400u);
  EXPECT_EQ(info.aeFlags, 8u);
  EXPECT_EQ(info.versionInfo, (kavo::project::AbstractPlugin::VersionInfo{100, 9, 3, 511}));

  // The decoding, bit by bit, against the word's documented fields.
  for (uint32_t bit = 0; bit < 32; ++bit) {
    // Single bits show the layout. Bits 0-8 are the build, 9-10 the stage and 15-18 the minor.
    // Bits 19-21 are the low three major bits and 26-29 are major bits 3 to 6, so bit 26 gives
    // major 8. Bits 11-14, 22-25 and 30-31 decode to zero. Major 100 is 4 + 32 + 64, which uses
    // bits 21, 28 and 29.
    const auto v = kavo::pendrel::DecodePiPLVersion(1u << bit);
    int expectedMajor = 0, expectedMinor = 0, expectedStage = 0, expectedBuild = 0;
    if (bit <= 8) expectedBuild = 1 << bit;
    if (bit == 9 || bit == 10) expectedStage = 1 << (bit - 9);
    if (bit >= 15 && bit <= 18) expectedMinor = 1 << (bit - 15);
    if (bit >= 19 && bit <= 21) expectedMajor = 1 << (bit - 19);
    if (bit >= 26 && bit <= 29) expectedMajor = 1 << (bit - 23);
    EXPECT_EQ(v, (kavo::project::AbstractPlugin::VersionInfo{expectedMajor, expectedMinor, expectedStage,
                                                             expectedBuild}))
        << "bit " << bit;
  }
}

// The identifier depends on the match name alone. The same name gives the same ID whether derived
// directly or through ReadPiPL, and a different name gives a different ID.
TEST(AEPiPL, DerivedIdentifierIsFixed) {
  EXPECT_EQ(kavo::pendrel::DerivePluginID("com.example.aeblur").ToString(), "a3b75e64-2296-8f50-d03a-1e7c45f4adec");
  const PiPLInfo info = ReadPiPL(PiplFromDescription(kValid));
  EXPECT_EQ(info.id, kavo::pendrel::DerivePluginID("com.example.aeblur"));
  EXPECT_NE(kavo::pendrel::DerivePluginID("com.example.aeblur2"), info.id);
}

}  // namespace
