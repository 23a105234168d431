// Projects that are merely large: nested deep, nested along many paths, or
// wide. Each is read, asked about and refused in time about linear in its
// size, by a documented limit with one message where there is one, and
// never by exhausting the stack. The files are made here; the time bounds
// are generous (sanitized build on a busy machine: a quiet one reads the
// 30,000 layers in a few seconds) and catch only quadratic or exponential
// blow-ups.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "siblings/project/assets/MediaAsset.h"
#include "siblings/project/assets/SolidAsset.h"
#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/Project.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ScaleProjects.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "siblings/project/xml/XmlDocument.h"
#include "siblings/project/xml/XmlException.h"

namespace {

namespace project = kavo::project;
namespace scale = kavo::project::testing;

double ScaleSecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

size_t ScaleCompositionCount(const project::Project& read) {
  size_t count = 0;
  for (const auto& asset : read.Assets().Assets())
    if (std::dynamic_pointer_cast<project::CompositionAsset>(asset)) ++count;
  return count;
}

// A project's text with a document type declaration after its first line.
std::string WithDocumentType(std::string text, const std::string& subset) {
  text.insert(text.find('\n') + 1, "<!DOCTYPE PendrelProject [" + subset + "]>\n");
  return text;
}

std::string ScaleDefaults(int count) {
  std::string text = "<!ATTLIST Solid";
  for (int i = 0; i < count; ++i) text += " d" + std::to_string(i) + " CDATA \"v\"";
  return text + ">";
}

TEST(ProjectAtScale, LargeFilesAreReadOrRefusedInOneMessageInTimeAboutTheirSize) {
  const std::string limit = std::to_string(project::kMaxCompositionNesting);
  const int deepest = static_cast<int>(project::kMaxCompositionNesting);
  struct Row {
    const char* name;
    std::string text;
    const char* message;  // empty: read
    size_t compositions;
    double seconds;
  } rows[] = {
      {"chain of 5,000", scale::ChainProjectText(5000), "Composition 'c0': nests compositions more than", 0, 30},
      {"chain at the limit", scale::ChainProjectText(deepest), "", project::kMaxCompositionNesting, 30},
      {"chain at the limit, innermost first", scale::ChainProjectText(deepest, 32, 32, "1 0 0 1", true), "",
       project::kMaxCompositionNesting, 30},
      {"chain one past the limit", scale::ChainProjectText(deepest + 1), "Composition 'c0': nests compositions", 0,
       30},
      {"chain one past the limit, innermost first", scale::ChainProjectText(deepest + 1, 32, 32, "1 0 0 1", true),
       "Composition 'c0': nests compositions", 0, 30},
      {"diamond of 40 levels", scale::DiamondProjectText(40), "", 40, 30},
      {"composition of 30,000 layers", scale::WideProjectText(30000), "", 1, 60},
      {"element of 200,000 attributes", scale::CrowdedElementProjectText(200000),
       "element 'Solid' has more than 256 attributes", 0, 30},
      // Attributes no start tag shows: defaults declared for every Solid,
      // and a crowded element behind a quote in a comment of the subset.
      {"100,000 declared attribute defaults", WithDocumentType(scale::ChainProjectText(3), ScaleDefaults(100000)),
       "Line 2, column 1: a document type declaration with an internal subset", 0, 2},
      {"a quote in the subset's comment", WithDocumentType(scale::CrowdedElementProjectText(100000), "<!-- it's -->"),
       "Line 2, column 1: a document type declaration with an internal subset", 0, 2},
  };
  project::ProjectFileOptions options;
  options.checkFiles = false;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The reading is timed; letting the project go is not.
    const auto start = std::chrono::steady_clock::now();
    double seconds = 0.0;
    try {
      const auto read = project::ReadProjectFile(row.text, options);
      seconds = ScaleSecondsSince(start);
      EXPECT_EQ(*row.message, '\0') << "read";
      EXPECT_EQ(ScaleCompositionCount(*read), row.compositions);
    } catch (const project::ProjectFileError& e) {
      seconds = ScaleSecondsSince(start);
      EXPECT_NE(*row.message, '\0') << e.what();
      if (*row.message) {
        EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      }
    }
    EXPECT_LT(seconds, row.seconds);
  }
  // The limit is named.
  try {
    project::ReadProjectFile(scale::ChainProjectText(deepest + 1), options);
  } catch (const project::ProjectFileError& e) {
    EXPECT_NE(std::string(e.what()).find("more than " + limit + " levels deep"), std::string::npos) << e.what();
  }
}

// A loop through several compositions is named by one of them, before any
// layer is read.
TEST(ProjectAtScale, ALoopThroughCompositionsIsRefusedNamingOneOfThem) {
  std::string text = scale::ChainProjectText(3);
  // c2 shows c0 instead of the solid.
  const std::string solidID = "5ca1e000-0000-4000-8000-010000000000";
  const std::string c0ID = "5ca1e000-0000-4000-8000-020000000000";
  text.replace(text.rfind("Asset=\"" + solidID), 7 + solidID.size(), "Asset=\"" + c0ID);
  project::ProjectFileOptions options;
  options.checkFiles = false;
  try {
    project::ReadProjectFile(text, options);
    ADD_FAILURE() << "read";
  } catch (const project::ProjectFileError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("would contain itself"), std::string::npos) << what;
    EXPECT_TRUE(what.find("'c0'") != std::string::npos || what.find("'c1'") != std::string::npos ||
                what.find("'c2'") != std::string::npos)
        << what;
  }
}

// Projects built in code are not bounded by the reader: what asks about
// their nesting walks it without the stack, each composition once.
TEST(ProjectAtScale, NestingQueriesWalkDeepAndSharedNestingOnce) {
  const project::AudioVideoSettings settings(32, 32, 25.0, 10, project::AudioSampling48000, 1.0);
  auto solid = std::make_shared<project::SolidAsset>(project::NewObjectID(), L"solid", 8, 8,
                                                     project::KavoColor(1, 1, 1, 1));
  struct Case {
    const char* name;
    int levels;
    int layersPerLevel;
  } cases[] = {{"chain of 20,000", 20000, 1}, {"diamond of 60 levels", 60, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::shared_ptr<project::CompositionAsset>> chain;
    for (int i = 0; i < c.levels; ++i) chain.push_back(project::CompositionAsset::Create(L"c", settings));
    for (int i = 0; i < c.levels; ++i) {
      std::shared_ptr<project::AbstractAsset> shown =
          i + 1 < c.levels ? std::static_pointer_cast<project::AbstractAsset>(chain[i + 1]) : solid;
      for (int k = 0; k < (i + 1 < c.levels ? c.layersPerLevel : 1); ++k)
        ASSERT_TRUE(chain[i]->AddLayer(project::AssetLayer::Create(L"l", shown, 0, 10)));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(chain.front()->HasAudio());
    chain.front()->ClearPixelDataChanges();
    for (auto& composition : chain) composition->ClearPixelDataChanges();
    EXPECT_FALSE(chain.front()->HasPixelDataChanged());
    // A change at the bottom shows at the top.
    chain.back()->MarkPixelDataChanged(1);
    EXPECT_TRUE(chain.front()->HasPixelDataChanged());
    // A loop added below is refused without a walk per path.
    EXPECT_FALSE(chain.back()->AddLayer(project::AssetLayer::Create(L"loop", chain.front(), 0, 10)));
    EXPECT_LT(ScaleSecondsSince(start), 30.0);
  }
}

// Layers are added to a long list without a walk over it, and an ID
// already there is refused as before.
TEST(ProjectAtScale, AddingToALongLayerListStaysCheap) {
  const project::AudioVideoSettings settings(32, 32, 25.0, 10, project::AudioSampling48000, 1.0);
  auto composition = project::CompositionAsset::Create(L"wide", settings);
  auto solid = std::make_shared<project::SolidAsset>(project::NewObjectID(), L"solid", 8, 8,
                                                     project::KavoColor(1, 1, 1, 1));
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<project::AssetLayer> first;
  for (int i = 0; i < 50000; ++i) {
    auto layer = project::AssetLayer::Create(L"l", solid, 0, 10);
    if (!first) first = layer;
    ASSERT_TRUE(composition->AddLayer(layer));
  }
  EXPECT_LT(ScaleSecondsSince(start), 30.0);
  EXPECT_FALSE(composition->AddLayer(first));
  EXPECT_TRUE(composition->RemoveLayer(first->ID()));
  EXPECT_TRUE(composition->AddLayer(first));
  EXPECT_EQ(composition->LayerCount(), 50000u);
}

// The attribute limit counts attributes of start tags only: not in
// comments, character data, declarations or quoted values.
TEST(ProjectAtScale, ElementsWithTooManyAttributesAreRefusedWhereTheyStand) {
  auto element = [](int count, const std::string& value = "1") {
    std::string text = "<e";
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"" + value + "\"";
    return text + "/>";
  };
  const int limit = static_cast<int>(project::XmlDocument::kMaxAttributes);
  {
    const auto doc = project::XmlDocument::FromString("<r>" + element(limit) + "</r>");
    EXPECT_EQ(doc.Root().Children().front().Attributes().size(), static_cast<size_t>(limit));
  }
  const std::string many = std::string(limit + 5, '=');
  const std::string notCounted[] = {
      "<r><!-- " + element(limit + 1) + " --></r>",
      "<r><![CDATA[" + element(limit + 1) + "]]></r>",
      "<?pi " + many + "?><r/>",
      "<!DOCTYPE r SYSTEM \"" + many + "\"><r/>",
      "<r>" + element(limit, many) + "</r>",
      "<r a='" + many + "'>x &gt; y</r>",
  };
  for (const std::string& text : notCounted) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_NO_THROW(project::XmlDocument::FromString(text));
  }
  const auto start = std::chrono::steady_clock::now();
  try {
    project::XmlDocument::FromString("<r>\n  " + element(100000) + "</r>");
    ADD_FAILURE() << "read";
  } catch (const project::XmlParseException& e) {
    EXPECT_EQ(e.Code(), project::XmlParseException::kMalformed);
    EXPECT_EQ(e.Line(), 2);
    EXPECT_EQ(e.Column(), 3);
    EXPECT_NE(e.ParseMessage().find("element 'e' has more than " + std::to_string(limit) + " attributes"),
              std::string::npos)
        << e.ParseMessage();
  }
  EXPECT_LT(ScaleSecondsSince(start), 2.0);

  // Encodings whose bytes hide the tag's end or its '=' signs from a scan of
  // bytes: the limit holds for the decoded text.
  std::string shifted = "<e\x1b$B0>0\"\x1b(B", base64 = "<e";
  for (int i = 0; i < 200000; ++i) {
    shifted += " a" + std::to_string(i) + "=\"1\"";
    base64 += " a" + std::to_string(i) + "+AD0-\"1\"";
  }
  const struct {
    const char* encoding;
    std::string element;
  } hidden[] = {{"ISO-2022-JP", shifted + "/>"}, {"UTF-7", base64 + "/>"}};
  for (const auto& c : hidden) {
    SCOPED_TRACE(c.encoding);
    const auto began = std::chrono::steady_clock::now();
    try {
      project::XmlDocument::FromString(std::string("<?xml version=\"1.0\" encoding=\"") + c.encoding + "\"?>\n<r>\n" +
                                       c.element + "</r>");
      ADD_FAILURE() << "read";
    } catch (const project::XmlParseException& e) {
      EXPECT_EQ(e.Line(), 3);
      EXPECT_NE(e.ParseMessage().find("has more than " + std::to_string(limit) + " attributes"), std::string::npos)
          << e.ParseMessage();
    }
    EXPECT_LT(ScaleSecondsSince(began), 2.0);
  }
}

// Attribute defaults and entities come from a document type's internal
// subset, which no start tag shows: such a subset is refused where it
// stands, in whatever disguise, before any element is read.
TEST(ProjectAtScale, DocumentTypesWithAnInternalSubsetAreRefusedFast) {
  const std::string project = "<PendrelProject><Solid a=\"1\"/></PendrelProject>";
  std::string defaults = "<!ATTLIST Solid";
  for (int i = 0; i < 100000; ++i) defaults += " d" + std::to_string(i) + " CDATA \"v\"";
  defaults += ">";
  std::string crowded = "<Solid";
  for (int i = 0; i < 100000; ++i) crowded += " a" + std::to_string(i) + "=\"1\"";
  crowded += "/>";
  auto utf16 = [](const std::string& text) {
    std::string wide;
    for (char c : text) wide += std::string{c, '\0'};
    return wide;
  };
  const std::string subset = "\n<!DOCTYPE PendrelProject [" + defaults + "]>\n" + project;
  const struct {
    const char* name;
    std::string text;
    int line, column;
  } cases[] = {
      {"100,000 declared defaults", "<?xml version=\"1.0\"?>\n<!DOCTYPE PendrelProject [" + defaults + "]>\n" + project, 2,
       1},
      {"300 declared defaults", "<!DOCTYPE PendrelProject [" + defaults.substr(0, defaults.find(" d300 ")) + ">]>" + project,
       1, 1},
      {"a quote in a comment of the subset",
       "<!DOCTYPE PendrelProject [ <!-- it's --> ]>\n<PendrelProject>" + crowded + "</PendrelProject>", 1, 1},
      {"an entity holding a crowded element",
       "<!DOCTYPE PendrelProject [<!ENTITY e '" + crowded + "'>]><PendrelProject>&e;</PendrelProject>", 1, 1},
      {"spaced and after a comment", "<!-- x -->\n\n  <!DOCTYPE  PendrelProject\n[ ]>" + project, 3, 3},
      // The bytes are not UTF-8: the reader meets the subset itself.
      {"UTF-16", utf16("<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + subset), 2, 0},
      {"UTF-16 with its mark", "\xFF\xFE" + utf16("<?xml version=\"1.0\"?>" + subset), 2, 0},
      {"UTF-16 after the declaration", "<?xml version=\"1.0\" encoding=\"UTF-16LE\"?>" + utf16(subset), 2, 0},
      // Encodings that write markup as ASCII but shift: the name's kanji is
      // written with the bytes '>' and '"', the brackets as base64.
      {"ISO-2022-JP", "<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<!DOCTYPE P\x1b$B0>0\"\x1b(B [" + defaults + "]>\n" +
       project, 2, 1},
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<!DOCTYPE PendrelProject +AFs-" + defaults + "+AF0->\n" +
       project, 2, 1},
      {"ISO-2022-JP after a UTF-8 mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>\n<!DOCTYPE P\x1b$B0>0\"\x1b(B [" +
       defaults + "]>\n" + project, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    try {
      project::XmlDocument::FromString(c.text);
      ADD_FAILURE() << "read";
    } catch (const project::XmlParseException& e) {
      EXPECT_EQ(e.Line(), c.line);
      if (c.column) {
        EXPECT_EQ(e.Column(), c.column);
      }
      EXPECT_NE(e.ParseMessage().find("internal subset"), std::string::npos) << e.ParseMessage();
    }
    EXPECT_LT(ScaleSecondsSince(start), 2.0);
  }
  // A document type without a subset still reads, brackets in its literal.
  const auto doc =
      project::XmlDocument::FromString("<!DOCTYPE PendrelProject SYSTEM \"a[b].dtd\">" + project);
  EXPECT_EQ(doc.Root().Children().front().Attributes().size(), 1u);
}

}  // namespace
