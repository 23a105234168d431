/*
 * Checks XmlDocument and XmlNode by building trees, writing them with ToString and reading them
 * back with FromString or Parse, then looking up names, attributes and text. Several tests write,
 * read and write again and require the same text each time, so any change to the writer must keep
 * that round trip exact. Malformed input must throw XmlParseException with kind 0, code kMalformed
 * and the line of the error, and a failed Parse must leave the document as it was. The static
 * XmlNode helpers are held to fixed exception codes and exact messages.
 */
#include <gtest/gtest.h>

#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"

namespace kavo::project {
namespace {

TEST(XmlDocument, BuildWriteAndParseBack) {
  XmlDocument doc;
  XmlNode root = doc.CreateRoot("PluginPreset");
  root.SetAttribute("Version", "1");
  root.SetAttribute("isAnimated", "0");
  root.AppendTextChild("Plugin", "com.example.Blur");
  // The name mixes characters that must be escaped in markup (<, &, >, quote) with non-ASCII ones,
  // so reading it back as a wide string tests both escaping and encoding.
  root.AppendTextChild("Name", XmlString(std::wstring(L"Fl\u00fc <&> \"q\" \u4e2d")));
  XmlNode size = root.AppendChild("ImageSize");
  size.SetAttribute("Width", "1920");
  size.SetAttribute("Height", "1080");

  const std::string text = doc.ToString();
  // rfind with start position 0 can only match at the beginning, so the written text must open
  // with the XML declaration.
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);
  const XmlDocument back = XmlDocument::FromString(text);
  const XmlNode r = back.Root();
  EXPECT_EQ(r.Name(), "PluginPreset");
  const auto attributes = r.Attributes();
  ASSERT_EQ(attributes.size(), 2u);
  EXPECT_EQ(attributes[0].first, "Version");  // document order kept
  EXPECT_EQ(attributes[1].first, "isAnimated");
  EXPECT_EQ(r.ChildNode("Name").Text().ToWString(), L"Fl\u00fc <&> \"q\" \u4e2d");
  EXPECT_EQ(r.ChildNode("ImageSize").Attribute("Height").ToStdString(), "1080");
  std::vector<std::string> names;
  // Children gives only the element children, in the order they were appended.
  for (const auto& c : r.Children()) names.push_back(c.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Plugin", "Name", "ImageSize"}));
  EXPECT_EQ(back.ToString(), text);  // writing is stable
}

TEST(XmlDocument, NamesWithAColonAreTakenAsWritten) {
  // Localised preset names are elements such as "Name:de-DE"; nothing
  // declares "Name" as a namespace.
  const XmlDocument doc = XmlDocument::FromString(
      "<PluginPreset><Name>Soft</Name><Name:de-DE>Weich</Name:de-DE><a:b x:y=\"1\"/></PluginPreset>");
  std::vector<std::string> names;
  for (const auto& c : doc.Root().Children()) names.push_back(c.Name());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Name:de-DE", "a:b"}));
  EXPECT_EQ(doc.Root().ChildNode("Name:de-DE").Text().ToStdString(), "Weich");
  EXPECT_EQ(doc.Root().ChildNode("a:b").Attribute("x:y").ToStdString(), "1");
  // Writing, reading and writing again must give identical text, so colon names pass through the
  // writer unchanged.
  EXPECT_EQ(XmlDocument::FromString(doc.ToString()).ToString(), doc.ToString());
}

TEST(XmlDocument, LookupsOfAbsentThingsAreEmpty) {
  const XmlDocument doc = XmlDocument::FromString("<a x=\"1\"><b>t</b></a>");
  EXPECT_TRUE(doc.Root().ChildNode("c").IsNull());
  EXPECT_FALSE(doc.Root().HasAttribute("y"));
  EXPECT_TRUE(doc.Root().Attribute("y").IsEmpty());
  // A default-constructed node refers to nothing; every lookup on it gives a null node, an empty
  // list or an empty name instead of throwing.
  const XmlNode none;
  EXPECT_TRUE(none.ChildNode("b").IsNull());
  EXPECT_TRUE(none.Children().empty());
  EXPECT_EQ(none.Name(), "");
  // A parent found through a child compares equal to a separately obtained Root(), so == compares
  // the element referred to, not the handle objects.
  EXPECT_EQ(doc.Root().ChildNode("b").ParentNode(), doc.Root());
}

TEST(XmlDocument, TextOfLeavesIsKeptExactlyLayoutSpaceIsNot) {
  // Whitespace-only text between elements counts as layout and is dropped, so the root's text is
  // empty, while the leaf keeps its leading and trailing spaces exactly.
  const XmlDocument doc = XmlDocument::FromString("<a>\n  <b>  two  spaces </b>\n  <c/>\n</a>");
  EXPECT_EQ(doc.Root().Text().ToStdString(), "");
  EXPECT_EQ(doc.Root().ChildNode("b").Text().ToStdString(), "  two  spaces ");
  EXPECT_EQ(XmlDocument::FromString("<a><![CDATA[x<y]]></a>").Root().Text().ToStdString(), "x<y");

  XmlDocument built;
  // CRLF, a lone CR and tab are the characters that standard XML end-of-line and attribute-value
  // normalisation would change, so they must come back byte for byte after a write and read.
  built.CreateRoot("r").AppendTextChild("t", "one\r\ntwo\rthree\n");
  built.Root().SetAttribute("a", "x\r\ny\tz");
  const XmlDocument back = XmlDocument::FromString(built.ToString());
  EXPECT_EQ(back.Root().ChildNode("t").Text().ToStdString(), "one\r\ntwo\rthree\n");
  EXPECT_EQ(back.Root().Attribute("a").ToStdString(), "x\r\ny\tz");
}

// Text beside child elements keeps what is not layout, and writing with
// indentation then reading back gives the same document each time.
TEST(XmlDocument, MixedContentIsStableThroughWriteAndRead) {
  const XmlDocument doc = XmlDocument::FromString("<h>lead <c>x</c>\n  tail<![CDATA[<raw>]]>\n</h>");
  // The pieces "lead ", "\n  tail" and the CDATA "<raw>" are joined in order; only the final
  // newline before </h> is dropped as layout, giving "lead \n  tail<raw>".
  EXPECT_EQ(doc.Root().Text().ToStdString(), "lead \n  tail<raw>");
  EXPECT_EQ(doc.Root().ChildNode("c").Text().ToStdString(), "x");
  std::string text = doc.ToString();
  // Repeating the cycle catches indentation that adds layout whitespace to mixed text on each
  // write.
  for (int i = 0; i < 3; ++i) {
    const std::string again = XmlDocument::FromString(text).ToString();
    EXPECT_EQ(again, text);
    text = again;
  }
}

TEST(XmlDocument, MalformedTextThrowsWithThePositionAndKeepsTheOldContent) {
  struct Case { const char* text; int64_t line; };
  const Case cases[] = {
      {"", 1},
      {"<a><b></a>", 1},
      {"<a>\n<b x=1/></a>", 2},
      {"<a></a><second/>", 1},
      {"<a>\n\n&undefined;</a>", 3},
      {"just text", 1},
  };
  for (const auto& c : cases) {
    // Each case starts from a parsed <kept/> so the check after the catch can show that a failed
    // Parse keeps the previous root.
    XmlDocument doc = XmlDocument::FromString("<kept/>");
    try {
      doc.Parse(c.text);
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const XmlParseException& e) {
      EXPECT_EQ(e.Kind(), 0);
      EXPECT_EQ(e.Code(), XmlParseException::kMalformed);
      EXPECT_EQ(e.Line(), c.line) << c.text;
      // The line number must also appear in the message text as "Line N", not only through Line().
      EXPECT_NE(e.ParseMessage().find("Line " + std::to_string(c.line)), std::string::npos) << e.what();
    }
    EXPECT_EQ(doc.Root().Name(), "kept");
  }
}

// 100000 unclosed levels must be refused with an exception, while 500 closed levels still parse,
// so any depth limit has to fall between the two.
TEST(XmlDocument, RefusesAbsurdNesting) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_THROW(XmlDocument::FromString(deep), XmlParseException);
  std::string fine;
  for (int i = 0; i < 500; ++i) fine += "<a>";
  for (int i = 0; i < 500; ++i) fine += "</a>";
  EXPECT_EQ(XmlDocument::FromString(fine).Root().Name(), "a");
}

// ExpectName compares names regardless of case; on a mismatch it throws code 4 with an
// "Expected:"/"Found:" message on two lines.
TEST(XmlNode, ExpectNameIgnoresCase) {
  const XmlDocument doc = XmlDocument::FromString("<OFX_Plugin/>");
  EXPECT_NO_THROW(XmlNode::ExpectName(doc.Root(), "ofx_plugin"));
  try {
    XmlNode::ExpectName(doc.Root(), "Other");
    FAIL();
  } catch (const XmlParseException& e) {
    EXPECT_EQ(e.Code(), 4);
    EXPECT_EQ(e.ParseMessage(), "Expected: Other\nFound: OFX_Plugin");
  }
}

TEST(XmlNode, ExpectNotNullAndChildText) {
  const XmlDocument doc = XmlDocument::FromString("<a><Name>n\u00e4me</Name></a>");
  // ChildText returns the named child's text as a wide string and throws code 5 when the child is
  // missing.
  EXPECT_EQ(XmlNode::ChildText(doc.Root(), "Name"), L"n\u00e4me");
  try {
    XmlNode::ChildText(doc.Root(), "Missing");
    FAIL();
  } catch (const XmlParseException& e) {
    EXPECT_EQ(e.Code(), 5);
    EXPECT_EQ(e.ParseMessage(), "Expected: Missing");
  }
  try {
    // The message is built from the name passed in, so an empty name gives an empty message.
    XmlNode::ExpectNotNull(XmlNode(), "");
    FAIL();
  } catch (const XmlParseException& e) {
    EXPECT_EQ(e.ParseMessage(), "");
  }
}

TEST(XmlNode, ReadVersionAttribute) {
  struct Case { const char* text; int expected; };  // -1 newer, -2 missing
  const Case cases[] = {
      {"<a Version=\"2\"/>", 2}, {"<a Version=\"0\"/>", 0}, {"<a Version=\"3\"/>", -1},
      {"<a Version=\"x\"/>", 0}, {"<a/>", -2},
  };
  for (const auto& c : cases) {
    const XmlDocument doc = XmlDocument::FromString(c.text);
    try {
      // With 2 as the current version: 2 and 0 are returned as read, 3 throws
      // InvalidProjectVersionException of kind 1, "x" reads as 0, and a missing attribute throws
      // code 6 with "Expected:Version", which has no space.
      EXPECT_EQ(int(XmlNode::ReadVersionAttribute(doc.Root(), 2, "Version")), c.expected) << c.text;
    } catch (const InvalidProjectVersionException& e) {
      EXPECT_EQ(c.expected, -1) << c.text;
      EXPECT_EQ(e.Kind(), 1);
    } catch (const XmlParseException& e) {
      EXPECT_EQ(c.expected, -2) << c.text;
      EXPECT_EQ(e.Code(), 6);
      EXPECT_EQ(e.ParseMessage(), "Expected:Version");
    }
  }
}

}  // namespace
}  // namespace kavo::project
