/*
 * Tests the warnings and refusals the project-file reader gives. WarningsFixture builds a project
 * that holds every element the writer writes and writes it to text. Each test then edits that text
 * by search and replace, or writes a small file by hand, and reads it back. Options() sends every
 * warning line into the fixture's warnings vector and makes effects by their plug-in name.
 * Refusal() turns a thrown ProjectFileError into its message. A name the reader does not know
 * gives one warning and is skipped, while values of a wrong type, unknown plug-ins and parents
 * found nowhere make the read throw.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "siblings/project/layers/AssetLayer.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/LightLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/masks/MotionPath.h"
#include "siblings/project/masks/PathPoint.h"
#include "siblings/project/plugins/EffectInstance.h"
#include "siblings/project/project/ObjectID.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/properties/KeyFrameList.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/timeline/CompositionAsset.h"
#include "tests/project/TestPlugin2D.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;

// The test effect's reverse domain name: what a project names it by.
const char* const kTestEffectName = "com.example.test";

// A project of every element the writer writes: nested compositions with
// render settings, a camera, a light, a masked layer with keyframes, and an
// effect with its values.
struct WarningsFixture {
  // Passed as the folder both for writing and for reading, and the place where the file-based
  // check saves its file.
  pendrel::test::TempDir dir;
  // Holds the project that Text() writes; tests compare the asset count of a project read back
  // against it.
  project::testing::ProjectBuilder builder;
  // One plug-in is shared by the effect built below and by every instance the effects callback
  // makes, so the written and the read effects have the same property names.
  std::shared_ptr<project::test::TestPlugin2D> plugin =
      std::make_shared<project::test::TestPlugin2D>("9d0c54e0-4c44-4e8b-9d3b-2a1e1b0c0d01", L"Strength");
  // Every line given to options.warn lands here; loops that reuse the fixture clear it before each
  // read.
  std::vector<std::string> warnings;

  // The solid goes into Inner, Inner goes into Main as layer "Back", and Back carries the keys,
  // the mask and the effect, so each kind of element the tests edit sits in one place.
  WarningsFixture() {
    auto solid = builder.Solid(L"Tint", 64, 32, project::KavoColor(1.0f, 0.5f, 0.25f, 1.0f));
    auto inner = builder.Composition(L"Inner", 32, 32, 30.0, 60);
    auto innerLayer = project::AssetLayer::Create(L"inner solid", solid, 0, 60);
    // Material properties are added to both asset layers, so they are written too, and the first
    // test shows they read back without a warning.
    project::CreateLayerMaterialProperties(*innerLayer->Properties());
    builder.Add(inner, innerLayer);
    auto main = builder.Composition(L"Main", 160, 90, 25.0, 50);
    // Main's render settings are written as attributes; the render-setting row edits the first
    // ShutterAngle= in the text, which its expected warning places in Inner.
    main->RenderSettings().SetMotionBlurEnabled(true);
    builder.Add(main, project::CameraLayer::Create(L"camera", 0, 50));
    builder.Add(main, project::LightLayer::Create(L"light", 5, 40, project::LightSpot));
    // A composition used as a layer's asset; most tests find this layer by Name="Back" and make
    // their edits after that point.
    auto back = project::AssetLayer::Create(L"Back", inner, 0, 50);
    project::CreateLayerMaterialProperties(*back->Properties());
    builder.Add(main, back);
    // Two position keys make the writer emit <Key> elements, which the first test asserts are
    // written and the key-attribute row edits.
    back->Properties()->KeyFrames("position")->Set(0, project::Point3D(1.0f, 2.0f, 0.0f));
    back->Properties()->KeyFrames("position")->Set(400, project::Point3D(30.0f, 2.0f, 0.0f));
    // Three corners give a path of three points; the point-attribute row edits the first <Point,
    // which the warning calls "point 1".
    auto outline = std::make_shared<project::MotionPath>();
    for (const auto& corner : {project::Point2D(-8, -6), project::Point2D(8, -6), project::Point2D(8, 6)})
      outline->AddPoint(std::make_shared<project::PathPoint>(corner));
    // The mask's name "m" is what its warnings quote as Mask 'm'.
    auto mask = std::make_shared<project::Mask>(outline, L"m");
    mask->Properties()->KeyFrames("opacity")->Set(0, 20.0f);
    mask->Properties()->KeyFrames("opacity")->Set(200, 80.0f);
    back->AddMask(mask);
    // The effect belongs to Back and to Main; giving strength a static value makes the file carry
    // a <Static> for the type tests to change.
    auto effect = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                            project::NewObjectID(), plugin, nullptr, back->ID(),
                                                            main->ID());
    effect->Properties()->SetStaticValue("strength", 75.0f);
    back->AddEffect(effect);
  }

  // The lambdas capture this, so the fixture must outlive any read that uses these options.
  project::ProjectFileOptions Options() {
    project::ProjectFileOptions options;
    options.folder = dir.Path();
    options.warn = [this](const std::string& line) { warnings.push_back(line); };
    // Given the plug-in name read from the file, the parameters read for it and the owning layer,
    // the callback returns a new instance or nullptr.
    options.effects = [this](const std::string& id, const std::shared_ptr<project::PropertyManager>& parameters,
                             const std::shared_ptr<project::AbstractLayer>& layer)
        -> std::shared_ptr<project::EffectInstance> {
      // Any other name gets no instance; the unknown plug-in test shows the read is then refused.
      if (id != kTestEffectName) return nullptr;
      auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                                project::NewObjectID(), plugin, nullptr, layer->ID(),
                                                                layer->ParentCompositionID());
      // As the application sets values: names it has, of their own type.
      if (parameters)
        for (const std::string& name : parameters->PropertyNames())
          if (instance->Properties()->HasProperty(name) &&
              instance->Properties()->DefaultValue(name).which() == parameters->StaticValue(name).which())
            instance->Properties()->SetStaticValue(name, parameters->StaticValue(name));
      return instance;
    };
    return options;
  }

  // The refusal reading `text` ends in, or "read" when it is read.
  std::string Refusal(const std::string& text) {
    // Warnings still go into warnings. A read that succeeds returns "read", so a test that expects
    // a message fails and shows that word.
    try {
      project::ReadProjectFile(text, Options());
    } catch (const project::ProjectFileError& e) {
      return e.what();
    }
    return "read";
  }

  // The first test shows this text is stable: writing the project read from it gives the same
  // string.
  std::string Text() { return project::WriteProjectFile(*builder.Get(), dir.Path()); }
};

// Replaces only the first match; a missing `from` adds a non-fatal failure naming it and returns
// the text unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Everything the writer writes, read back, is known: no warning.
TEST(ProjectFileWarningsTest, WrittenFilesReadWithoutAWarning) {
  WarningsFixture f;
  const std::string text = f.Text();
  // These asserts make sure keys, effects and masks are really written; without them, an empty
  // warnings list would prove little.
  ASSERT_NE(text.find("<Key "), std::string::npos) << "keyframes written";
  ASSERT_NE(text.find("<Effect "), std::string::npos);
  ASSERT_NE(text.find("<Mask "), std::string::npos);
  const auto read = project::ReadProjectFile(text, f.Options());
  EXPECT_TRUE(f.warnings.empty()) << f.warnings.front();
  // Round trip: the re-written text is identical, so nothing known was lost or changed by reading.
  EXPECT_EQ(project::WriteProjectFile(*read, f.dir.Path()), text);
}

// A name the reader does not know is said once, where it stands, and the
// file still reads as if the name were not there.
TEST(ProjectFileWarningsTest, UnknownNamesAreSaidOnceEachAndLeftOut) {
  WarningsFixture f;
  const std::string good = f.Text();
  // The first AssetLayer opening in the text; the expected warning places it in Inner, so Inner's
  // layers are written before Main's.
  const std::string solidLayer = "<AssetLayer ID=\"";
  const size_t back = good.find("Name=\"Back\"");
  ASSERT_NE(back, std::string::npos);
  // The text from the "Back" layer's name on, where its attributes end.
  const size_t mask = good.find("<Mask ", back);
  ASSERT_NE(mask, std::string::npos);
  // Replaces the first match at or after Back's name, or after start when one is given, so the
  // same text in earlier layers is left alone; a start of 0 means the default.
  auto inBack = [&](const std::string& from, const std::string& to, size_t start = 0) {
    std::string text = good;
    const size_t at = text.find(from, start ? start : back);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // Each row brings in exactly one unknown name, so each read must give exactly one warning with
  // this full text.
  const struct {
    const char* name;
    std::string text;
    const char* warning;
  } rows[] = {
      {"misspelt layer attribute", inBack("ThreeD=\"0\"", "ThreeDee=\"1\""),
       "AssetLayer 'Back': unknown attribute ThreeDee"},
      {"unknown element in a layer", inBack("<PropertyManager", "<Glow Radius=\"3\"/><PropertyManager"),
       "AssetLayer 'Back': unknown element <Glow>"},
      {"misspelt layer property", inBack("<Name>rotationY</Name>", "<Name>rotatoinY</Name>"),
       "AssetLayer 'Back': unknown property rotatoinY"},
      {"misspelt effect value", inBack("<Name>strength</Name>", "<Name>strenght</Name>"),
       "AssetLayer 'Back': Effect com.example.test: unknown property strenght"},
      {"misspelt effect attribute", inBack("<Effect Plugin", "<Effect Enabled=\"0\" Plugin"),
       "AssetLayer 'Back': Effect com.example.test: unknown attribute Enabled"},
      {"misspelt mask attribute", inBack("Inverted=\"0\"", "Invert=\"1\""),
       "AssetLayer 'Back': Mask 'm': unknown attribute Invert"},
      {"misspelt point attribute", inBack("<Point Position", "<Point Smooth=\"1\" Position"),
       "AssetLayer 'Back': Mask 'm': point 1: unknown attribute Smooth"},
      {"misspelt mask property", inBack("<Name>opacity</Name>", "<Name>opacty</Name>", mask),
       "AssetLayer 'Back': Mask 'm': unknown property opacty"},
      {"misspelt key attribute", inBack("<Key ", "<Key Ease=\"1\" "),
       "AssetLayer 'Back': property position: Key: unknown attribute Ease"},
      {"misspelt render setting", Replaced(good, "ShutterAngle=", "ShutterAngel=\"1\" ShutterAngle="),
       "Composition 'Inner': RenderSettings: unknown attribute ShutterAngel"},
      {"misspelt root attribute", Replaced(good, "Version=\"1\"", "Version=\"1\" Author=\"me\""),
       "PendrelProject: unknown attribute Author"},
      {"asset of a later version", Replaced(good, "<Assets>", "<Assets><Sound ID=\"x\"/>"),
       "PendrelProject: Assets: unknown element <Sound>"},
      {"layer of a later version", Replaced(good, solidLayer, "<ShapeLayer ID=\"x\"/>" + solidLayer),
       "Composition 'Inner': Layers: unknown element <ShapeLayer>"},
  };
  // A refusal is a failure for that row only; continue moves to the next row.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    f.warnings.clear();
    std::shared_ptr<project::Project> read;
    try {
      read = project::ReadProjectFile(row.text, f.Options());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
      continue;
    }
    ASSERT_EQ(f.warnings.size(), 1u) << (f.warnings.empty() ? std::string("no warning") : f.warnings[1]);
    EXPECT_EQ(f.warnings[0], row.warning);
    // Read as the file without the unknown name: the known rest alike.
    EXPECT_EQ(read->Assets().Assets().size(), f.builder.Get()->Assets().Assets().size());
  }

  // Through a file: the file's path starts each line.
  const std::string path = f.dir.File("misspelt.pendrel");
  {
    // Writes the first row's text (the ThreeDee attribute) to disk, so the one expected line is
    // that warning with the path in front.
    std::FILE* out = std::fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string text = rows[0].text;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fclose(out);
  }
  std::vector<std::string> said;
  // LoadProjectFile takes the effects callback and the warning sink as separate arguments instead
  // of a ProjectFileOptions.
  project::LoadProjectFile(
      path, f.Options().effects, [&](const std::string& line) { said.push_back(line); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], path + ": AssetLayer 'Back': unknown attribute ThreeDee");
}

// A layer whose parent is of a later version is read without its parent,
// said once: the file is not refused for what it does not know.
TEST(ProjectFileWarningsTest, ALayerParentedByALaterVersionsLayerIsReadWithoutIt) {
  WarningsFixture f;
  const std::string good = f.Text();
  // Used both as the inserted ShapeLayer's ID and as Back's Parent, so the parent is present but
  // of an unknown element type.
  const std::string later = "9d0c54e0-4c44-4e8b-9d3b-2a1e1b0c0d77";
  const size_t back = good.find("Name=\"Back\"");
  ASSERT_NE(back, std::string::npos);
  // The opening tag of Back's layer, so the ShapeLayer is inserted just before it, inside Main's
  // Layers.
  const size_t open = good.rfind("<AssetLayer ", back);
  ASSERT_NE(open, std::string::npos);
  std::string text = good;
  // 11 is the length of Name="Back" (6 for Name=", 4 for Back, 1 for the closing quote), so the
  // name is kept and Parent follows it.
  text.replace(back, 11, "Name=\"Back\" Parent=\"" + later + "\"");
  text.insert(open, "<ShapeLayer ID=\"" + later + "\"/>");
  std::shared_ptr<project::Project> read;
  ASSERT_NO_THROW(read = project::ReadProjectFile(text, f.Options()));
  // Two warnings in this order: the unknown element as Main's layers are read, then the dropped
  // parent for Back.
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_EQ(f.warnings[0], "Composition 'Main': Layers: unknown element <ShapeLayer>");
  EXPECT_EQ(f.warnings[1], "layer 'Back': its parent layer, of a later version, is left out");
  bool found = false;
  // Back is searched for by name in every composition, and found must end true so the check below
  // really ran.
  for (const auto& asset : read->Assets().Assets())
    if (const auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset))
      for (const auto& layer : composition->Layers())
        if (layer->Name() == L"Back") {
          found = true;
          EXPECT_FALSE(layer->HasParentLayer());
        }
  EXPECT_TRUE(found);

  // A parent that is nowhere is still refused.
  std::string nowhere = good;
  nowhere.replace(back, 11, "Name=\"Back\" Parent=\"" + later + "\"");
  EXPECT_THROW(project::ReadProjectFile(nowhere, f.Options()), project::ProjectFileError);
}

// A value of another type than the one kept names where it stands and
// both types by name, with the code a file writes for each.
TEST(ProjectFileWarningsTest, ValuesOfAnotherTypeNameLayerEffectPropertyAndTypes) {
  WarningsFixture f;
  const std::string good = f.Text();
  const size_t back = good.find("Name=\"Back\"");
  const size_t effect = good.find("<Name>strength</Name>", back);
  ASSERT_NE(effect, std::string::npos);
  // The closing </Prop> of strength, so the edits below stay inside that one property.
  const size_t end = good.find("</Prop>", effect);
  // The effect's "strength" (a float) written as a double.
  std::string asDouble = good;
  {
    std::string prop = good.substr(effect, end - effect);
    // Each loop runs until no match is left, turning every V="2" (5 characters) into V="3" and
    // every <f> or </f> (3 or 4 characters) into its <d> form, in the Default and the Static
    // alike.
    for (size_t at; (at = prop.find("V=\"2\"")) != std::string::npos;) prop.replace(at, 5, "V=\"3\"");
    for (size_t at; (at = prop.find("<f>")) != std::string::npos;) prop.replace(at, 3, "<d>");
    for (size_t at; (at = prop.find("</f>")) != std::string::npos;) prop.replace(at, 4, "</d>");
    asDouble.replace(effect, end - effect, prop);
  }
  // The layer's "position" (a 3D point) whose static value is a 2D point.
  const size_t position = good.find("<Name>position</Name>", back);
  ASSERT_NE(position, std::string::npos);
  std::string staticOther = good;
  {
    // The static 3D point, V="9"; its content up to but not including </Static> becomes a 2D point
    // with V="8", so the closing tag stays.
    const size_t at = staticOther.find("<Static V=\"9\">", position);
    ASSERT_NE(at, std::string::npos);
    const size_t close = staticOther.find("</Static>", at);
    staticOther.replace(at, close - at, "<Static V=\"8\"><p2>1 2</p2>");
  }
  const struct {
    const char* name;
    std::string text;
    std::string message;  // the whole error text, or its end
  } rows[] = {
      {"effect value", asDouble,
       "AssetLayer 'Back': Effect com.example.test: property strength has a value of another type than "
       "the effect's: a double (V=\"3\") where the effect keeps a float (V=\"2\")"},
      {"layer value", staticOther,
       "property \"position\": Static: a 2D point (V=\"8\") where a 3D point (V=\"9\") is kept"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Only the end of the message and its AssetLayer 'Back': start are checked, leaving the
    // context between them free.
    const std::string what = f.Refusal(row.text);
    EXPECT_TRUE(what.size() >= row.message.size() &&
                what.compare(what.size() - row.message.size(), row.message.size(), row.message) == 0)
        << what;
    EXPECT_EQ(what.rfind("AssetLayer 'Back': ", 0), 0u) << what;
  }
}

// A property the reader refuses is named with the part of it read, in its
// layer and, inside an effect, its effect: the whole line, as compose
// prints it after the file's name.
TEST(ProjectFileWarningsTest, RefusedPropertiesNameLayerEffectPropertyAndPart) {
  WarningsFixture f;
  // A minimal project of one solid and a composition Main, with the given layers inside it.
  auto project = [](const std::string& layers) {
    return std::string(
               "<PendrelProject Version=\"1\" Name=\"P\"><Assets>"
               "<Solid ID=\"11111111-2222-4333-8444-5555555555a1\" Name=\"S\" Width=\"8\" Height=\"8\" "
               "Color=\"1 1 1 1\"/>"
               "<Composition ID=\"11111111-2222-4333-8444-5555555555a2\" Name=\"Main\" Width=\"8\" Height=\"8\" "
               "FrameRate=\"25\" Frames=\"10\"><Layers>") +
           layers + "</Layers></Composition></Assets></PendrelProject>";
  };
  // An AssetLayer named Card that shows the solid, with the given content.
  auto card = [](const std::string& inside) {
    return "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555a3\" Name=\"Card\" "
           "Asset=\"11111111-2222-4333-8444-5555555555a1\" Start=\"0\" End=\"10\">" +
           inside + "</AssetLayer>";
  };
  // A PropertyManager holding one Prop with the given content.
  auto props = [](const std::string& inside) {
    return "<PropertyManager Version=\"7\"><Prop>" + inside + "</Prop></PropertyManager>";
  };
  // The test effect, known to the effects callback, with one property.
  auto effect = [&](const std::string& inside) {
    return "<Effect Plugin=\"" + std::string(kTestEffectName) + "\">" + props(inside) + "</Effect>";
  };
  const struct {
    const char* name;
    std::string text;
    std::string message;
  } rows[] = {
      {"a 2D point's code on a 3D point",
       project(card(props("<Name>position</Name><Default V=\"9\"><p3>0 0 0</p3></Default>"
                          "<Static V=\"8\"><p3>1 2 3</p3></Static>"))),
       "AssetLayer 'Card': bad properties: property \"position\": Static: a 2D point (V=\"8\") is written in <p2>, "
       "found <p3>"},
      {"a double's code on a float key",
       project(card(props("<Name>opacity</Name><Default V=\"2\"><f>100</f></Default>"
                          "<Key V=\"3\" T=\"1000\"><f>50</f></Key>"))),
       "AssetLayer 'Card': bad properties: property \"opacity\": Key T=\"1000\": a double (V=\"3\") is written in "
       "<d>, found <f>"},
      {"an effect's float written as a double",
       project(card(effect("<Name>strength</Name><Default V=\"2\"><f>1</f></Default>"
                           "<Static V=\"2\"><d>1</d></Static>"))),
       "AssetLayer 'Card': Effect com.example.test: bad properties: property \"strength\": Static: a float (V=\"2\") "
       "is written in <f>, found <d>"},
      {"an effect's property without a default",
       project(card(effect("<Name>strength</Name><Static V=\"2\"><f>1</f></Static>"))),
       "AssetLayer 'Card': Effect com.example.test: bad properties: property \"strength\": no <Default> element (it "
       "gives the value's type)"},
      {"a key's time in seconds",
       project("<TextLayer ID=\"11111111-2222-4333-8444-5555555555a4\" Name=\"Title\" Start=\"0\" End=\"10\" "
               "Text=\"Hi\">" +
               props("<Name>opacity</Name><Default V=\"2\"><f>100</f></Default>"
                     "<Key V=\"2\" T=\"1.96s\"><f>50</f></Key>") +
               "</TextLayer>"),
       "TextLayer 'Title': bad properties: property \"opacity\": Key: T=\"1.96s\" is not a whole number of "
       "milliseconds"},
      {"an effect's static value of another type than its default",
       project(card(effect("<Name>strength</Name><Default V=\"2\"><f>2</f></Default>"
                           "<Static V=\"0\"><i>0</i></Static>"))),
       "AssetLayer 'Card': Effect com.example.test: bad properties: property \"strength\": Static: an int (V=\"0\") "
       "where a float (V=\"2\") is kept"},
      {"a value without its type code",
       project(card(props("<Name>opacity</Name><Default><f>100</f></Default>"))),
       "AssetLayer 'Card': bad properties: property \"opacity\": Default: missing attribute V (the value's type)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Here the whole message must match, with the layer, the effect if any, the property and the
    // part read.
    EXPECT_EQ(f.Refusal(row.text), row.message);
  }
}

// A name the effect keeps escaped, written as its plug-in names it, is
// warned of with the name the effect keeps.
TEST(ProjectFileWarningsTest, AnEffectsNameWrittenUnescapedIsWarnedOfWithItsKey) {
  WarningsFixture f;
  // A second plug-in, so every effect in this test is made from it and holds only the property
  // created below.
  auto keyed = std::make_shared<project::test::TestPlugin2D>("9d0c54e0-4c44-4e8b-9d3b-2a1e1b0c0d02", L"Keyed");
  project::ProjectFileOptions options = f.Options();
  // Ignores the plug-in name and returns an instance for any name, so com.example.keyed is
  // accepted.
  options.effects = [&](const std::string&, const std::shared_ptr<project::PropertyManager>&,
                        const std::shared_ptr<project::AbstractLayer>& layer) {
    auto instance = std::make_shared<project::EffectInstance>(project::AbstractPluginInstance::KindEffect,
                                                              project::NewObjectID(), keyed, nullptr, layer->ID(),
                                                              layer->ParentCompositionID());
    // The instance keeps only low_5fcut; the file's low_cut gives a warning that adds this kept
    // name in brackets, while high_cut has no such match and is warned of plainly.
    instance->Properties()->CreateProperty("low_5fcut", 0.0f);
    return instance;
  };
  const std::string text =
      "<PendrelProject Version=\"1\" Name=\"P\"><Assets>"
      "<Solid ID=\"11111111-2222-4333-8444-5555555555b1\" Name=\"S\" Width=\"8\" Height=\"8\" Color=\"1 1 1 1\"/>"
      "<Composition ID=\"11111111-2222-4333-8444-5555555555b2\" Name=\"Main\" Width=\"8\" Height=\"8\" "
      "FrameRate=\"25\" Frames=\"10\"><Layers>"
      "<AssetLayer ID=\"11111111-2222-4333-8444-5555555555b3\" Name=\"Card\" "
      "Asset=\"11111111-2222-4333-8444-5555555555b1\" Start=\"0\" End=\"10\">"
      "<Effect Plugin=\"com.example.keyed\"><PropertyManager Version=\"7\">"
      "<Prop><Name>low_cut</Name><Default V=\"2\"><f>0</f></Default><Static V=\"2\"><f>1</f></Static></Prop>"
      "<Prop><Name>high_cut</Name><Default V=\"2\"><f>0</f></Default></Prop>"
      "</PropertyManager></Effect></AssetLayer></Layers></Composition></Assets></PendrelProject>";
  ASSERT_NO_THROW(project::ReadProjectFile(text, options));
  // Both names are unknown, and their warnings come in the order the file lists them.
  ASSERT_EQ(f.warnings.size(), 2u);
  EXPECT_EQ(f.warnings[0],
            "AssetLayer 'Card': Effect com.example.keyed: unknown property low_cut (the effect keeps it as "
            "low_5fcut)");
  EXPECT_EQ(f.warnings[1], "AssetLayer 'Card': Effect com.example.keyed: unknown property high_cut");
}

// An effect no plug-in answers to is refused naming its layer.
TEST(ProjectFileWarningsTest, UnknownPlugInsNameTheirLayer) {
  WarningsFixture f;
  // Only the first match of the effect's name is replaced; the callback returns nullptr for the
  // new name, so the read is refused naming Back.
  const std::string text = Replaced(f.Text(), kTestEffectName, "7a11b0e5-0000-4000-8000-000000000000");
  EXPECT_EQ(f.Refusal(text), "AssetLayer 'Back': Effect: unknown plug-in 7a11b0e5-0000-4000-8000-000000000000");
}

}  // namespace
