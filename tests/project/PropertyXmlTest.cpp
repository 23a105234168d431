/*
 * Round-trips property managers through XML text and checks what the reader refuses. EveryKind
 * builds one manager with a property of every value kind, using values that lose bits if printed
 * carelessly, and sets static values, keys, ranges and flags on it. Text serializes a manager
 * under a root element, and Read parses text and rebuilds a manager from the PropertyManager
 * child. The tests compare every observable part after a round trip, fix the exact written form of
 * a string preset, and feed malformed, newer-version and non-finite input that must throw.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/project/PropertyValuePrinting.h"
#include "siblings/project/properties/PropertyManager.h"
#include "siblings/project/properties/PropertyReaders.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {
namespace {

// Each value probes a loss. 4000000000 is above the largest int, and 1/3 and 0.1f have no short
// decimal form. The orientation holds a tiny float, negative zero and a value near the float
// maximum. The text holds XML markup characters, edge spaces, a character beyond the basic plane,
// a newline and a tab.
std::shared_ptr<PropertyManager> EveryKind() {
  auto pm = std::make_shared<PropertyManager>();
  float m[16];
  // Sixteen distinct entries, so a swapped or dropped matrix element shows.
  for (int k = 0; k < 16; ++k) m[k] = 0.1f * float(k) - 0.7f;
  pm->CreateProperty("int", -7, PropertyValueRange(-10, 10));
  pm->CreateProperty("uint", 4000000000u, PropertyManager::NotAnimatable);
  pm->CreateProperty("float", 0.1f, PropertyValueRange(0.0f, 1.0f));
  pm->CreateProperty("double", 1.0 / 3.0);
  pm->CreateProperty("bool", true, PropertyManager::NotAnimatable);
  pm->CreateProperty("scale", Scale3D(1.0 / 7.0, 2, 3));
  pm->CreateProperty("orientation", Orientation3D(1e-7f, -0.0f, 3.4e38f));
  pm->CreateProperty("color", KavoColor(0.2f, 0.4f, 0.6f, 0.8f, true));
  pm->CreateProperty("p2", Point2D(960, 540), PropertyValueRange(Point2D(-1e4f, -1e4f), Point2D(1e4f, 1e4f)));
  pm->CreateProperty("p3", Point3D(1, 2, 3));
  pm->CreateProperty("v2", Vector2D(0.5f, -0.25f));
  pm->CreateProperty("v3", Vector3D(7, 8, 9));
  pm->CreateProperty("id", zytl::ZyID::FromString("a1b2c3d4-0000-1111-2222-333344445555"),
                     PropertyManager::NotAnimatable);
  pm->CreateProperty("matrix", Matrix4(m));
  pm->CreateProperty("text", std::wstring(L"  <tag> & \"quotes\" 'apos' \u00e9\u4e2d\U0001F600\n\tline  "));
  // The custom payload includes the lowest and highest byte values.
  pm->CreateProperty("custom", CustomProperty("curve", {0, 1, 254, 255}));
  pm->CreateProperty("empty", std::wstring());

  pm->SetStaticValue("int", 9);
  pm->SetStaticValue("text", std::wstring(L"static"));
  pm->KeyFrames("float")->Set(0, 0.25f);
  // The second float key carries temporal type 2, which is compared key by key after the round
  // trip.
  pm->KeyFrames("float")->Set(1000, 0.75f)->SetTemporalType(2);
  // The color's default is linear but this key is sRGB, so each value's own space must survive.
  pm->KeyFrames("color")->Set(40, KavoColor(1, 0, 0, 1, false));
  // A key at a negative time, which the reads at -600 and -500 below straddle.
  pm->KeyFrames("p2")->Set(-500, Point2D(1.25f, 2.5f));
  pm->KeyFrames("p2")->Set(500, Point2D(3.75f, 5.0f));
  pm->KeyFrames("text")->Set(10, std::wstring(L"keyed"));
  // Interpolation off, spatial on and notifications off each flip one flag on a different
  // property, and each flag is compared after the read.
  pm->KeyFrames("int")->SetCanTemporallyInterpolate(false);
  pm->SetSpatial("v2", true);
  pm->DisablePropertyNotifications("double");
  return pm;
}

std::string Text(const PropertyManager& pm) {
  XmlDocument doc;
  // Serialize adds its PropertyManager element under the given node, where Read then finds it by
  // name.
  XmlNode root = doc.CreateRoot("Holder");
  pm.Serialize(doc, root);
  return doc.ToString();
}

std::shared_ptr<PropertyManager> Read(const std::string& text) {
  // Throws XmlParseException or XmlException when the text or its content is refused, as the tests
  // below expect.
  return PropertyManager::CreateFromXml(XmlDocument::FromString(text).Root().ChildNode("PropertyManager"));
}

TEST(PropertyXml, RoundTripThroughTextKeepsEverything) {
  const auto original = EveryKind();
  const std::string text = Text(*original);
  const auto back = Read(text);

  ASSERT_EQ(back->PropertyNames(), original->PropertyNames());
  for (const auto& name : original->PropertyNames()) {
    SCOPED_TRACE(name);
    EXPECT_EQ(back->DefaultValue(name), original->DefaultValue(name));
    EXPECT_EQ(back->StaticValue(name), original->StaticValue(name));
    EXPECT_EQ(back->PropertyType(name), original->PropertyType(name));
    EXPECT_EQ(back->HasExplicitRange(name), original->HasExplicitRange(name));
    EXPECT_EQ(back->Range(name), original->Range(name));
    EXPECT_EQ(back->IsSpatial(name), original->IsSpatial(name));
    EXPECT_EQ(back->AreNotificationsEnabled(name), original->AreNotificationsEnabled(name));
    const auto& a = *original->KeyFrames(name);
    const auto& b = *back->KeyFrames(name);
    EXPECT_EQ(b.Locations(), a.Locations());
    EXPECT_EQ(b.CanTemporallyInterpolate(), a.CanTemporallyInterpolate());
    for (int t : a.Locations()) {
      EXPECT_EQ(b.Get(t)->Value(), a.Get(t)->Value());
      EXPECT_EQ(b.Get(t)->TemporalType(), a.Get(t)->TemporalType());
    }
    // Sample times lie before the first key, on keys, between keys and after the last, and are
    // read for every property, keyed or not.
    for (int t : {-600, -500, 0, 20, 40, 250, 999, 5000})
      EXPECT_EQ(back->ValueAtTime(name, true, t), original->ValueAtTime(name, true, t));
  }
  // Bit-exact where tolerant equality would hide a loss.
  EXPECT_EQ(boost::get<double>(back->DefaultValue("double")), 1.0 / 3.0);
  EXPECT_EQ(boost::get<float>(back->StaticValue("float")), 0.1f);
  EXPECT_EQ(boost::get<Orientation3D>(back->DefaultValue("orientation")).x, 1e-7f);
  EXPECT_EQ(boost::get<std::wstring>(back->DefaultValue("text")),
            L"  <tag> & \"quotes\" 'apos' \u00e9\u4e2d\U0001F600\n\tline  ");
  // Writing the read-back manager gives the same text byte for byte, so the written form depends
  // only on the content.
  EXPECT_EQ(Text(*back), text);
}

TEST(PropertyXml, PropertiesWithSerializationOffAreLeftOut) {
  auto pm = EveryKind();
  // Every other property still round-trips; only the one with serialization turned off is missing.
  pm->DisablePropertySerialization("matrix");
  const auto back = Read(Text(*pm));
  EXPECT_FALSE(back->HasProperty("matrix"));
  EXPECT_TRUE(back->HasProperty("custom"));
}

TEST(PropertyXml, ReadsTheLutPresetForm) {
  // A preset with extra elements around the manager: the reader looks only at the PropertyManager
  // child, and the escaped ampersand comes back as one character.
  const std::string text =
      "<PluginPreset Version=\"1\" isAnimated=\"0\"><Plugin>com.example.LUT</Plugin><Name>Warm</Name>"
      "<ImageSize Width=\"1920\" Height=\"1080\"/><PropertyManager Version=\"7\">"
      "<Prop Spatial=\"0\" CanInterpT=\"0\" Type=\"1\"><Name>lutFilePath</Name>"
      "<Default V=\"4\"><st/></Default><Static V=\"4\"><st>/luts/warm &amp; soft.cube</st></Static></Prop>"
      "</PropertyManager></PluginPreset>";
  const auto pm = Read(text);
  ASSERT_EQ(pm->PropertyNames(), std::vector<std::string>{"lutFilePath"});
  // Type="1" reads back as NotAnimatable, and CanInterpT="0" as no temporal interpolation.
  EXPECT_EQ(pm->PropertyType("lutFilePath"), PropertyManager::NotAnimatable);
  EXPECT_EQ(ValueAtTimeAs<std::wstring>(*pm, "lutFilePath", 0), L"/luts/warm & soft.cube");
  // An empty st element reads as an empty string, not as a missing value.
  EXPECT_EQ(DefaultValueAs<std::wstring>(*pm, "lutFilePath"), L"");
  EXPECT_FALSE(pm->KeyFrames("lutFilePath")->CanTemporallyInterpolate());
}

TEST(PropertyXml, WritesTheSameFormForStrings) {
  PropertyManager pm;
  pm.CreateProperty("lutFilePath", std::wstring(), PropertyManager::NotAnimatable);
  pm.SetStaticValue("lutFilePath", std::wstring(L"/a.cube"));
  XmlDocument doc;
  XmlNode root = doc.CreateRoot("PluginPreset");
  pm.Serialize(doc, root);
  // With both flags false the text carries no declaration and no whitespace between elements, as
  // the expected string shows.
  EXPECT_EQ(doc.ToString(false, false),
            "<PluginPreset><PropertyManager Version=\"7\"><Prop Spatial=\"0\" CanInterpT=\"0\" Type=\"1\">"
            "<Name>lutFilePath</Name><Default V=\"4\"><st/></Default><Static V=\"4\"><st>/a.cube</st>"
            "</Static></Prop></PropertyManager></PluginPreset>");
}

TEST(PropertyXml, NewerVersionIsRefused) {
  try {
    // Version 8 is above the 7 that Serialize writes, and the reader refuses it with an
    // XmlException of kind 1; the older version 6 is still read.
    Read("<H><PropertyManager Version=\"8\"/></H>");
    FAIL();
  } catch (const XmlException& e) {
    EXPECT_EQ(e.Kind(), 1);
  }
  EXPECT_NO_THROW(Read("<H><PropertyManager Version=\"6\"/></H>"));
}

TEST(PropertyXml, BadContentThrowsParseErrors) {
  // Beyond the commented cases, each document lacks a required part or holds an unreadable one.
  // They are a Prop without a name, a Prop without a default, an int that does not parse, the
  // unknown type code 99, a p2 tag with one number under code 9, and an id that does not parse.
  const char* const bad[] = {
      "<H/>",                                                           // no manager element
      "<H><PropertyManager/></H>",                                      // no version
      "<H><PropertyManager Version=\"7\"><Prop><Default V=\"0\"><i>1</i></Default></Prop></PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name></Prop></PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"0\"><i>x</i></Default></Prop>"
      "</PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"99\"><i>1</i></Default></Prop>"
      "</PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"9\"><p2>1</p2></Default></Prop>"
      "</PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"12\"><id>nope</id></Default>"
      "</Prop></PropertyManager></H>",
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"0\"><i>1</i></Default>"
      "<Static V=\"2\"><f>1</f></Static></Prop></PropertyManager></H>",          // static of another type
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"0\"><i>1</i></Default></Prop>"
      "<Prop><Name>a</Name><Default V=\"0\"><i>1</i></Default></Prop></PropertyManager></H>",  // twice
      "<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"0\"><i>1</i></Default>"
      "<Key V=\"0\"><i>1</i></Key></Prop></PropertyManager></H>",                // key without time
  };
  for (const char* text : bad) EXPECT_THROW(Read(text), XmlParseException) << text;
}

// Qt reads "nan" and "inf" as numbers; the reader refuses every number
// that is not finite, in each kind made of floats or doubles, as it refuses
// a float out of range.
TEST(PropertyXml, NonFiniteNumbersAreRefusedLikeUnreadableOnes) {
  // value holds the element text with an X where the number under test goes; doubles marks the
  // kinds stored as doubles, for which 1e39 is in range.
  struct Kind {
    const char* code;
    const char* tag;
    std::string value;  // X stands for the number under test
    bool doubles;
  };
  const Kind kinds[] = {
      {"2", "f", "X", false},         {"3", "d", "X", true},       {"5", "s3", "1 2 X", true},
      {"6", "o3", "0 X 0", false},    {"7", "c", "1 X 1 1", false}, {"8", "p2", "1 X", false},
      {"9", "p3", "X 2 3", false},    {"10", "v2", "X 0", false},   {"11", "v3", "0 0 X", false},
      {"13", "m", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 X", false},
  };
  auto document = [](const Kind& kind, const std::string& number) {
    std::string value = kind.value;
    // Only the first X is replaced; each template has exactly one.
    value.replace(value.find('X'), 1, number);
    return std::string("<H><PropertyManager Version=\"7\"><Prop><Name>a</Name><Default V=\"") + kind.code +
           "\"><" + kind.tag + ">" + value + "</" + kind.tag + "></Default></Prop></PropertyManager></H>";
  };
  for (const Kind& kind : kinds) {
    for (const std::string number : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e39", "1e400"}) {
      // 1e39 is beyond the largest float (about 3.4e38), so it must fail only for float kinds;
      // 1e400 is beyond the largest double as well.
      if (kind.doubles && number == "1e39") continue;  // a finite double
      EXPECT_THROW(Read(document(kind, number)), XmlParseException) << document(kind, number);
    }
    // 0.5 must pass for each kind, so any throw above comes from the number and not from the rest
    // of the document.
    EXPECT_NO_THROW(Read(document(kind, "0.5"))) << document(kind, "0.5");
  }
}

}  // namespace
}  // namespace kavo::project

namespace kavo::project {
namespace {

TEST(PropertyXml, AwkwardCharactersSurviveTheText) {
  // Each text is awkward for XML 1.0. Parsers normalize carriage returns to line feeds, and
  // control characters other than tab, line feed and carriage return are not allowed as
  // characters, nor is U+FFFE. ]]> ends a CDATA section, and a leading U+FEFF can be taken as a
  // byte order mark.
  const std::wstring texts[] = {L"cr\r\nlf", L"ctl\x01\x1f!", L"tab\t", L"]]>", L"\uFFFE", L"\uFEFFmark"};
  for (const auto& t : texts) {
    PropertyManager pm;
    pm.CreateProperty("s", t);
    EXPECT_EQ(boost::get<std::wstring>(Read(Text(pm))->DefaultValue("s")), t);
  }
}

// Names are whatever bytes a plug-in gave: each comes back exactly, and two
// names never read back as one.
TEST(PropertyXml, EveryNameSurvivesTheText) {
  // The list mixes the empty name, control bytes, bytes above 0x7F alone and in sequences, edge
  // spaces and plain text.
  const std::vector<std::string> names = {"",         "\x10",         "\x01\x02", "a\rb",         "\xff\xfe",
                                          "\xc3",     "\xef\xbb\xbf" "bom", "plain", " spaced ", "caf\xc3\xa9"};
  PropertyManager pm;
  for (size_t i = 0; i < names.size(); ++i) pm.CreateProperty(names[i], static_cast<int>(i));
  const auto back = Read(Text(pm));
  // The names are not in sorted order, so this also shows that creation order is kept through the
  // text.
  ASSERT_EQ(back->PropertyNames(), names);
  // Each default is its name's index, so two names swapped or merged into one would show up as a
  // wrong value.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(boost::get<int>(back->DefaultValue(names[i])), int(i));
  EXPECT_EQ(Text(*back), Text(pm));
}

}  // namespace
}  // namespace kavo::project
