// The texts behind presets: natural order, percent decoding, XML escaping,
// the joined lists, reading names and contents out of preset files, and
// where preset folders may be.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/dialogs/Dialogs.h"
#include "foundation/dialogs/ScriptedDialogs.h"
#include "engine/presets/PresetFile.h"
#include "engine/presets/PresetFolders.h"
#include "engine/presets/PresetList.h"
#include "engine/util/EscapeXml.h"
#include "engine/util/NaturalCompare.h"
#include "engine/util/PercentEncode.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::pendrel {
namespace {

// Reduces any int to -1, 0 or 1, so the cases can state only a direction while NaturalCompare
// itself returns a difference such as -7.
int Sign(int v) { return (v > 0) - (v < 0); }

// Each case is checked in both argument orders, and the second order must give the opposite sign,
// so every pair is compared both ways.
TEST(NaturalCompare, NumbersCompareAsNumbersAndLettersWithoutCase) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Glow 2", "Glow 10", -1},
      {"glow 1", "Glow 2", -1},
      {"Glow 10", "glow 1", 1},
      {"Take 1.10", "Take 1.5", -1},  // the fraction compares as text
      {"Take 1.5", "Take 1.10", 1},
      {"v1,5", "v1,10", 1},            // so does a group
      {"a-5", "a-3", -1},              // a sign belongs to its number
      {"a12-3", "a12-4", -1},          // both read 12; the whole texts decide
      {"x", "x", 0},
      {"", "", 0},
      {"", "a", -1},
      {"abc", "ABD", -1},
      {"Soft", "soft", 0},
      {"\xC3\xA9t\xC3\xA9", "ete", 1},  // a longer sequence sorts after a single byte
      {"9223372036854775807", "-9223372036854775807", 1},
  };
  // A failing case prints both texts, and the reversed check prints them swapped, which shows
  // which order went wrong.
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(NaturalCompare(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(NaturalCompare(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
  // "+7" reads 7: equal numbers, then the whole texts decide.
  EXPECT_NE(NaturalCompare("a+7", "a7"), 0);
  // The result is the difference of the numbers, within an int.
  EXPECT_EQ(NaturalCompare("n 3", "n 10"), -7);
  // 99999999999 - 1 does not fit in an int, so the result saturates at INT_MAX rather than
  // wrapping; the negative number saturates at INT_MIN in the same way.
  EXPECT_EQ(NaturalCompare("n 99999999999", "n 1"), INT_MAX);
  EXPECT_EQ(NaturalCompare("n -99999999999", "n 1"), INT_MIN);
}

TEST(NaturalCompare, TextComparisonPassesOverStrayBytesAndEndsOnLength) {
  EXPECT_EQ(CompareTextIgnoringCase("ab", "AB"), 0);
  // After the stray byte is passed over, both texts read "ab", so only the lengths differ: three
  // bytes against two, giving exactly 1.
  EXPECT_EQ(CompareTextIgnoringCase("a\x80" "b", "ab"), 1);  // the stray byte counts only in the length
  EXPECT_LT(CompareTextIgnoringCase("ab", "abc"), 0);
  // The two sequences share their first byte and differ only in the second, and the text with the
  // higher second byte sorts after.
  EXPECT_GT(CompareTextIgnoringCase("\xC3\xA9", "\xC3\xA8"), 0);
  // A truncated sequence at the end is read no further than the text.
  EXPECT_NE(CompareTextIgnoringCase(std::string("\xE2\x82", 2), std::string("\xE2\x82\xAC", 3)), 0);
}

// The cases show that a "%" must be followed by two upper-case hexadecimal digits to decode;
// otherwise the "%" is dropped and the characters after it are kept.
TEST(PercentDecode, ReadsWhatPercentEncodeWritesAndDropsTheRest) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a%2Fb", "a/b"},
      {"100%25", "100%"},
      {"%7C%3A%2A", "|:*"},
      {"%", ""},              // a "%" at the end
      {"a%2", "a2"},          // not followed by two digits: dropped
      {"a%zz", "azz"},
      {"a%2fb", "a2fb"},      // only upper-case digits
      {"x\x80y", "xy"},       // a stray continuation byte
      {"\xC3\xA9%C3%A9", "\xC3\xA9\xC3\xA9"},
      {"", ""},
  };
  // Each case is decoded on its own, and the input is printed when it fails.
  for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
  // The name mixes slashes, brackets, quotes, colons, a percent sign and a two-byte sequence, so
  // the round trip shows that whatever PercentEncode escapes with kPresetNameSpecials decodes back
  // unchanged.
  const std::string name = "a/b <c> & d:e*f?\"g|h\\i%j \xC2\xA3";
  EXPECT_EQ(PercentDecode(PercentEncode(name, kPresetNameSpecials)), name);
  // The encoder writes upper-case digits, which are the only ones the decoder accepts, as the
  // "a%2fb" case shows.
  EXPECT_EQ(PercentEncode("a/b", kPresetNameSpecials), "a%2Fb");
}

TEST(EscapeXml, AmpersandFirstApostropheStays) {
  EXPECT_EQ(EscapeXml("a&b\"c<d>e'f"), "a&amp;b&quot;c&lt;d&gt;e'f");
  // An entity already in the input is not recognised: its ampersand is escaped like any other, so
  // escaping twice never gives back the original.
  EXPECT_EQ(EscapeXml("&lt;"), "&amp;lt;");
  EXPECT_EQ(EscapeXml(""), "");
}

// An empty text gives no entries and a trailing "|" adds nothing, but a leading or doubled "|"
// yields an empty entry. So "|" alone is one empty entry, not two.
TEST(PresetList, SplitKeepsInnerEmptyEntriesOnly) {
  const struct {
    std::wstring text;
    std::vector<std::wstring> entries;
  } cases[] = {
      {L"", {}},
      {L"Preset", {L"Preset"}},
      {L"Preset|a|b", {L"Preset", L"a", L"b"}},
      {L"|a.kvpp|b.kvpp", {L"", L"a.kvpp", L"b.kvpp"}},
      {L"a||b", {L"a", L"", L"b"}},
      {L"a|", {L"a"}},
      {L"|", {L""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitPresetList(c.text), c.entries);
}

TEST(PresetList, SortsNaturallyAndNumbersEqualNamesToTheEnd) {
  // Each file name is one digit, so concatenating them after sorting shows the order in a single
  // string.
  std::vector<ListedPreset> presets = {{"Soft", "1"},   {"Glow 10", "2"}, {"Soft", "3"}, {"glow 1", "4"},
                                       {"Glow 2", "5"}, {"Soft", "6"},    {"Hard", "7"}, {"Hard", "8"}};
  // Sorts by natural order ignoring case, then suffixes " (n)" to every name shared by more than
  // one preset, counting from 1 in sorted order.
  SortAndNumberPresets(presets);
  std::vector<std::string> names;
  std::string files;
  for (const auto& p : presets) {
    names.push_back(p.name);
    files += p.fileName;
  }
  // The three glow names differ by their number, so none of them is counted; only Hard and Soft
  // repeat.
  EXPECT_EQ(names, (std::vector<std::string>{"glow 1", "Glow 2", "Glow 10", "Hard (1)", "Hard (2)", "Soft (1)",
                                             "Soft (2)", "Soft (3)"}));
  // glow 1 is file 4, Glow 2 is 5, Glow 10 is 2, the Hards are 7 and 8, and the Softs are 1, 3 and
  // 6 in their original order, giving "45278136".
  EXPECT_EQ(files, "45278136") << "equal names keep the folder's order";
}

// A preset file's text with the given elements inside the root.
std::string Preset(const std::string& inner, const std::string& rootAttributes = "") {
  // rootAttributes are inserted verbatim after Version="1", so callers must give a leading space.
  // The empty PropertyManager is appended because a listed name needs one, as the test at 200
  // shows.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PluginPreset Version=\"1\"" + rootAttributes + ">" + inner +
         "<PropertyManager Version=\"7\"/></PluginPreset>\n";
}

TEST(PresetFile, ListedNameFollowsTheLocale) {
  const std::string rdn = "org.example.Fx";
  // Localised names come in both the "Name:de-DE" and the "Name-fr-FR" spelling, and both are
  // matched.
  const std::string names = "<Plugin>org.example.Fx</Plugin><Name>Soft</Name><Name:de-DE>Weich</Name:de-DE>"
                            "<Name:de-AT>Weich AT</Name:de-AT><Name-fr-FR>Doux</Name-fr-FR>";
  const struct {
    PresetLocale locale;
    const char* expected;
  } cases[] = {
      {{"de", "DE"}, "Weich"},     // language and country, kept past a later "de"
      {{"de", "AT"}, "Weich AT"},
      {{"de", "CH"}, "Weich AT"},  // the language only: the last of its names
      {{"fr", "FR"}, "Doux"},
      {{"en", "US"}, "Soft"},      // none: the plain name
      {{"", ""}, "Soft"},
  };
  // The same file is read for each locale, so only the locale decides which name is returned.
  for (const auto& c : cases) {
    const auto name = ListedPresetName(Preset(names), rdn, c.locale);
    ASSERT_TRUE(name.has_value()) << c.locale.language;
    EXPECT_EQ(*name, c.expected) << c.locale.language << "-" << c.locale.country;
  }
  // Without a plain name the first localised one stands in.
  const auto fallback = ListedPresetName(
      Preset("<Plugin>org.example.Fx</Plugin><Name:it-IT>Morbido</Name:it-IT>"), rdn, {"en", "US"});
  ASSERT_TRUE(fallback.has_value());
  EXPECT_EQ(*fallback, "Morbido");
}

// Each EXPECT_FALSE expects no value: wrong owner, no Name, or no PropertyManager under the root.
TEST(PresetFile, ListedNameNeedsOwnerPropertiesAndAName) {
  const std::string rdn = "org.example.Fx";
  EXPECT_FALSE(ListedPresetName(Preset("<Plugin>org.example.Other</Plugin><Name>A</Name>"), rdn, {}));
  EXPECT_FALSE(ListedPresetName(Preset("<Plugin>org.example.Fx</Plugin>"), rdn, {}));
  EXPECT_FALSE(ListedPresetName("<PluginPreset><Plugin>org.example.Fx</Plugin><Name>A</Name></PluginPreset>", rdn, {}));
  // Decoded, "|" shown as "/", animated marked.
  EXPECT_EQ(ListedPresetName(Preset("<Plugin>org.example.Fx</Plugin><Name>a%2Fb%7Cc</Name>"), rdn, {}), "a/b/c");
  EXPECT_EQ(ListedPresetName(Preset("<Plugin>org.example.Fx</Plugin><Name>Move</Name>", " isAnimated=\"1\""), rdn, {}),
            "Move (Animated)");
  // An isAnimated value of "x" does not mark the preset as animated.
  EXPECT_EQ(ListedPresetName(Preset("<Plugin>org.example.Fx</Plugin><Name>Still</Name>", " isAnimated=\"x\""), rdn, {}),
            "Still");
  // Text that cannot be parsed throws instead of returning no value, so a broken file is told
  // apart from one that is only not listed.
  EXPECT_THROW(ListedPresetName("", rdn, {}), project::XmlException);
  EXPECT_THROW(ListedPresetName("<PluginPreset><Name>x</Name", rdn, {}), project::XmlException);
}

TEST(PresetFile, ContentReadsTheSizeAndRefusesHalfASize) {
  // The gain property has default 100 and static 25; the loop expects 25, so the static value is
  // the one read back.
  const std::string properties =
      "<PropertyManager Version=\"7\"><Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>gain</Name>"
      "<Default V=\"2\"><f>100</f></Default><Static V=\"2\"><f>25</f></Static></Prop></PropertyManager>";
  const struct {
    std::string size;
    int width;
    int height;
  } cases[] = {
      {"", 1920, 1080},
      {"<ImageSize Width=\"960\" Height=\"540\"/>", 960, 540},
      {"<ImageSize Width=\"0\" Height=\"540\"/>", 1920, 1080},  // no infinite ratios
      {"<ImageSize Width=\"-3\" Height=\"-3\"/>", 1920, 1080},
      {"<ImageSize Width=\"wide\" Height=\"540\"/>", 1920, 1080},
  };
  // Whatever the size element holds, the properties are still read, and a missing, zero, negative
  // or non-numeric size falls back to 1920 x 1080.
  for (const auto& c : cases) {
    const PresetContent content = ReadPresetContent("<PluginPreset>" + c.size + properties + "</PluginPreset>");
    EXPECT_EQ(content.width, c.width) << c.size;
    EXPECT_EQ(content.height, c.height) << c.size;
    ASSERT_NE(content.properties, nullptr);
    EXPECT_EQ(project::StaticValueAs<float>(*content.properties, "gain"), 25.0f);
  }
  // A Width without a Height is an error rather than a fallback; the test checks the exact code
  // and message of the exception.
  try {
    ReadPresetContent("<PluginPreset><ImageSize Width=\"960\"/>" + properties + "</PluginPreset>");
    FAIL() << "half a size";
  } catch (const project::XmlParseException& e) {
    EXPECT_EQ(e.Code(), 6);
    EXPECT_EQ(e.ParseMessage(), "Expected:Height");
  }
  // A root without a PropertyManager throws here, while ListedPresetName returns no value for the
  // same lack at 200.
  EXPECT_THROW(ReadPresetContent("<PluginPreset/>"), project::XmlParseException);
}

TEST(PresetFile, LutTextIsAPresetSettingTheCubePath) {
  // An ampersand and quotes in the path make the written XML need escaping, and the name and path
  // must come back with them restored.
  const std::string path = "/luts/look & \"feel\".cube";
  const std::string text = LutPresetText(path, "org.example.Grade.LUT");
  // Unlike the texts built by Preset(), the LUT text carries no XML declaration, and it is still
  // read by both readers.
  EXPECT_EQ(text.find("<?xml"), std::string::npos);
  EXPECT_EQ(ListedPresetName(text, "org.example.Grade.LUT", {}), "look & \"feel\"");
  const PresetContent content = ReadPresetContent(text);
  EXPECT_EQ(content.width, 1920);
  EXPECT_EQ(content.height, 1080);
  EXPECT_EQ(project::StaticValueAs<std::wstring>(*content.properties, "lutFilePath"),
            L"/luts/look & \"feel\".cube");
  // Only the static value holds the path; the default stays empty.
  EXPECT_EQ(project::DefaultValueAs<std::wstring>(*content.properties, "lutFilePath"), L"");
}

TEST(PresetFile, WrittenPresetsReadBack) {
  project::PropertyManager properties;
  properties.CreateProperty("gain", project::PropertyValue(100.0f));
  properties.SetStaticValue("gain", project::PropertyValue(25.0f));
  // The name is passed already percent-encoded, and the listing decodes it to "a/b".
  const std::string text = PresetText("org.example.Fx", "a%2Fb", 960, 540, properties, false);
  EXPECT_EQ(ListedPresetName(text, "org.example.Fx", {}), "a/b");
  const PresetContent content = ReadPresetContent(text);
  EXPECT_EQ(content.width, 960);
  EXPECT_EQ(content.height, 540);
  EXPECT_EQ(project::StaticValueAs<float>(*content.properties, "gain"), 25.0f);
  // Children in the order Plugin, Name, ImageSize, PropertyManager.
  const size_t plugin = text.find("<Plugin>"), name = text.find("<Name>"), size = text.find("<ImageSize"),
               manager = text.find("<PropertyManager");
  EXPECT_LT(plugin, name);
  EXPECT_LT(name, size);
  EXPECT_LT(size, manager);
}

TEST(PresetFolders, OneSeparatorAndNoWayOut) {
  EXPECT_EQ(PresetFolder(L"/p", "org.a.B"), "/p/org.a.B");
  EXPECT_EQ(PresetFolder(L"/p/", "org.a.B"), "/p/org.a.B");
  // An empty id, "." or "..", anything with a slash, or an absolute path gives no folder, so the
  // result never leaves the root; an empty root gives none either.
  for (const char* rdn : {"", ".", "..", "a/b", "../x", "/etc"}) EXPECT_FALSE(PresetFolder(L"/p", rdn)) << rdn;
  EXPECT_FALSE(PresetFolder(L"", "org.a.B"));
  EXPECT_EQ(PresetExtension(1500), ".mdppp");
  for (int edition : {1000, 2000, 2500}) EXPECT_EQ(PresetExtension(edition), ".kvpp");
  // The extension comparison ignores case, and a name no longer than the extension does not have
  // it.
  EXPECT_TRUE(HasExtension("a.KvPp", ".kvpp"));
  EXPECT_FALSE(HasExtension("kvpp", ".kvpp"));
}

TEST(PresetFolders, LegacyRootsLieBelowProgramData) {
  const char* saved = std::getenv("PENDREL_PROGRAM_DATA");
  // The value is copied, because setenv may invalidate the pointer getenv returned; the original
  // is put back or removed at the end, so later tests see the environment unchanged.
  const std::string keep = saved ? saved : "";
  setenv("PENDREL_PROGRAM_DATA", "/data", 1);
  EXPECT_EQ(LegacyPresetRoots(), (std::vector<std::string>{"/data/Torvenix/Lorrix Express/PluginPresets",
                                                          "/data/Torvenix/Lorrix Pro/PluginPresets"}));
  EXPECT_EQ(ExpressLegacyPresetRoot(), "/data/Torvenix/Lorrix Express/PluginPresets");
  if (saved)
    setenv("PENDREL_PROGRAM_DATA", keep.c_str(), 1);
  else
    unsetenv("PENDREL_PROGRAM_DATA");
}

TEST(Dialogs, WithoutAQApplicationNothingBlocksAndEveryQuestionIsDeclined) {
  // Widgets cannot be shown in a process without a QApplication (as this
  // one): the Qt dialogs answer at once instead of aborting.
  QtDialogs qt;
  EXPECT_FALSE(qt.GetText("Save Preset", "Preset name:").has_value());
  EXPECT_FALSE(qt.AskYesNo("Sure?"));
  // With no QApplication, ShowCritical writes its message and a newline to standard error, which
  // is captured here.
  testing::internal::CaptureStderr();
  qt.ShowCritical("Error: Unable to save preset!");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Unable to save preset!\n");

  auto scripted = std::make_shared<ScriptedDialogs>();
  // SetDialogs returns the object it replaces, which is restored at 316 so later tests use the
  // original dialogs again.
  const std::shared_ptr<Dialogs> before = SetDialogs(scripted);
  EXPECT_EQ(CurrentDialogs(), scripted);
  // Only one answer is queued: the first GetText takes it and the second finds none, which reads
  // as cancelled.
  scripted->AddText("x");
  EXPECT_EQ(CurrentDialogs()->GetText("T", "L"), "x");
  EXPECT_FALSE(CurrentDialogs()->GetText("T", "L").has_value()) << "no answer left: cancelled";
  EXPECT_FALSE(CurrentDialogs()->AskYesNo("Q"));
  // Every request is recorded, including those that found no answer.
  EXPECT_EQ(scripted->Shown(), (std::vector<std::string>{"text: T / L", "text: T / L", "question: Q"}));
  EXPECT_EQ(SetDialogs(before), scripted);
  EXPECT_NE(CurrentDialogs(), scripted);
}

TEST(Dialogs, ProgressDialogsOpenOnlyWhereWidgetsCanShowAndReportTheirCancel) {
  QtDialogs qt;
  ProgressDialogOptions options;
  options.label = "Analysing";
  options.title = "Stabiliser";
  options.maximum = 10000;
  // Without a QApplication no progress dialog opens, and callers get nullptr to carry on without
  // one.
  EXPECT_EQ(qt.OpenProgress(options), nullptr) << "no QApplication: carry on without a dialog";

  ScriptedDialogs scripted;
  // (-1, -1) means no progress dialog has reported yet.
  EXPECT_EQ(scripted.LastProgress(), std::make_pair(-1, -1));
  // The cancel is reported once the value reaches 5000, so 4999 is not cancelled and 5000 is.
  scripted.CancelProgressAt(5000);
  {
    std::unique_ptr<ProgressDialog> progress = scripted.OpenProgress(options);
    ASSERT_NE(progress, nullptr);
    progress->SetValue(4999);
    EXPECT_FALSE(progress->WasCancelled());
    // Raising the maximum does not move the cancel point, which is a value and not a fraction.
    progress->SetMaximum(20000);
    progress->SetValue(5000);
    EXPECT_TRUE(progress->WasCancelled());
  }
  // The inner block has destroyed the dialog by now, and its last value and maximum are still
  // reported.
  EXPECT_EQ(scripted.LastProgress(), std::make_pair(5000, 20000)) << "kept after the dialog closed";
  EXPECT_EQ(scripted.Shown(), (std::vector<std::string>{"progress: Stabiliser / Analysing"}));
}

}  // namespace
}  // namespace kavo::pendrel
