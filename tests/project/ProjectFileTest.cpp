/*
 * Checks the project file format: a project built with ProjectBuilder is written to XML text by
 * WriteProjectFile, read back by ReadProjectFile, and the rewritten text must match byte for byte,
 * so any field dropped or changed on reading shows as a text difference. Refusal checks edit the
 * good text by string replacement and run each variant through a table, expecting a
 * ProjectFileError whose message contains a fragment naming the element and field.
 * ProjectFileOptions carries the folder that written paths are made relative to and read against,
 * a checkFiles switch for the files a project names, and a warn callback. Hand-written snippets
 * turn checkFiles off, so they need no files on disk.
 */
#include <QImage>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/layers/CameraLayer.h"
#include "siblings/project/layers/LayerKind.h"
#include "siblings/project/layers/LayerMaterialProperties.h"
#include "siblings/project/layers/Model3DLayer.h"
#include "siblings/project/layers/GradeLayer.h"
#include "siblings/project/layers/TextLayer.h"
#include "siblings/project/masks/Mask.h"
#include "siblings/project/project/ProjectFile.h"
#include "siblings/project/testing/ProjectBuilder.h"
#include "siblings/project/text/TextBox.h"
#include "siblings/project/text/TextTokenFormat.h"
#include "tests/support/TempDir.h"

namespace {

namespace project = kavo::project;
using project::ProjectFileError;
using project::ProjectFileOptions;

// Each row's text is refused, with the row's message within the error.
template <typename Rows>
void ExpectEachFileRefused(const Rows& rows, const ProjectFileOptions& options) {
  // Each row must be refused. A read that returns adds a failure and goes on to the next row. An
  // exception of another type than ProjectFileError leaves the loop, and gtest reports it as a
  // failure of the whole case.
  for (const auto& row : rows) {
    // The rows share one loop, so the trace puts the row's name on any failure raised inside this
    // iteration.
    SCOPED_TRACE(row.name);
    try {
      project::ReadProjectFile(row.text, options);
      ADD_FAILURE() << "read";
    } catch (const ProjectFileError& e) {
      // Matching a fragment, not the whole message, lets a row name just the element and field;
      // the full message is streamed so a mismatch can be read.
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
}

// An asset layer as the application makes it: with the surface properties
// of drawable layers.
std::shared_ptr<project::AssetLayer> FileLayer(std::shared_ptr<project::AssetLayer> layer) {
  // The material properties are added in place to the layer's property manager, and the same
  // pointer is returned so the call can wrap AssetLayer::Create inside builder.Add.
  project::CreateLayerMaterialProperties(*layer->Properties());
  return layer;
}

// A project of every kind the file holds: a solid, an image file, a nested
// composition with render settings, asset layers with spans, offsets, blend
// modes, dimension modes, visibility, motion blur and properties, a camera
// and a parented light.
struct ProjectFileFixture {
  // The folder holds the picture and is the base that written paths are made relative to.
  pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  // Kept so the checks can find the main composition by ID in a project that was read, and list
  // its layers in order.
  std::shared_ptr<project::CompositionAsset> main;

  ProjectFileFixture() {
    // 16 by 8, the size passed to ImageAsset::Create below; saved under pictures/ so the written
    // path is pictures/still.png, relative to the folder.
    QImage picture(16, 8, QImage::Format_ARGB32);
    picture.fill(QColor(10, 20, 30));
    picture.save(QString::fromStdString(dir.File("pictures/still.png")));
    // Added first. The refusal table takes Assets()[2] as Inner, which relies on the order solid,
    // image, Inner.
    auto solid = builder.Solid(L"Tint", 64, 32, project::KavoColor(1.0f, 0.5f, 0.25f, 1.0f));
    auto image = project::ImageAsset::Create(L"still", 16, 8, std::filesystem::path(dir.File("pictures/still.png")).wstring());
    builder.Get()->Assets().Add(image);
    // Inner holds its own solid layer, so the main composition shows a composition inside a
    // composition.
    auto inner = builder.Composition(L"Inner", 32, 32, 30.0, 60);
    builder.Add(inner, FileLayer(project::AssetLayer::Create(L"inner solid", solid, 0, 60)));
    main = builder.Composition(L"Main", 160, 90, 25.0, 50);
    // The three render settings are moved off their defaults, so reading them back shows they were
    // written and read.
    main->RenderSettings().SetMotionBlurEnabled(true);
    main->RenderSettings().SetShutterAngle(90.0f);
    main->RenderSettings().SetFogColor(project::KavoColor(0.1f, 0.2f, 0.3f, 1.0f));
    auto camera = builder.Add(main, project::CameraLayer::Create(L"camera", 0, 50));
    auto light = builder.Add(main, project::LightLayer::Create(L"light", 5, 40, project::LightSpot));
    // The light's parent is the camera; after reading, layer 1 must name layer 0 as its parent.
    light->SetParentLayer(camera->ID());
    // Start 2, end 30 and offset 7 frames, read back as StartFrame, EndFrame and the reference's
    // OffsetFrames.
    auto tint = builder.Add(main, FileLayer(project::AssetLayer::Create(L"tint", solid, 2, 30, 7)));
    // Blend mode 4 is expected in the file as Blend="multiply".
    tint->SetBlendMode(4);
    tint->SetVisible(false);
    tint->SetMotionBlurEnabled(true);
    // An opacity of 40 is not what a new layer holds, so reading back 40 shows the static value
    // came from the file.
    tint->Properties()->SetStaticValue("opacity", 40.0f);
    auto still = builder.Add(main, FileLayer(project::AssetLayer::Create(L"still", image, 0, 50)));
    still->SetDimensionMode(project::DimensionPlane3D);
    still->Set3D(true);
    builder.Add(main, FileLayer(project::AssetLayer::Create(L"nested", inner, 10, 50)));
  }
  // Only the folder is set; checkFiles keeps its default, under which the picture file is checked,
  // as the "missing file" row needs.
  ProjectFileOptions Options() const {
    ProjectFileOptions options;
    options.folder = dir.Path();
    return options;
  }
};

TEST(ProjectFileTest, WrittenFilesReadBackEqual) {
  ProjectFileFixture f;
  // Written against the fixture's folder, so paths under it come out relative.
  const std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  // Paths inside the folder are written relative to it.
  EXPECT_NE(text.find("Path=\"pictures/still.png\""), std::string::npos);
  EXPECT_NE(text.find("Blend=\"multiply\""), std::string::npos);
  const auto read = project::ReadProjectFile(text, f.Options());
  // A project that was read must write back the same text, so any attribute lost, defaulted or
  // changed by reading shows here; the field checks below then tell which one.
  EXPECT_EQ(project::WriteProjectFile(*read, f.dir.Path()), text);

  // GetByIDAs gives null when no asset has that ID or it is of another type; the ASSERT stops
  // before a null is dereferenced.
  const auto main = read->Assets().GetByIDAs<project::CompositionAsset>(f.main->ID());
  ASSERT_TRUE(main);
  EXPECT_EQ(main->Width(), 160);
  EXPECT_TRUE(main->RenderSettings().MotionBlurEnabled());
  EXPECT_FLOAT_EQ(main->RenderSettings().ShutterAngle(), 90.0f);
  const auto layers = main->Layers();
  // Five layers in the fixture's order: camera, light, tint, still, nested.
  ASSERT_EQ(layers.size(), 5u);
  EXPECT_EQ(layers[0]->Kind(), project::LayerKindCamera);
  EXPECT_EQ(layers[1]->ParentLayerID(), layers[0]->ID());
  EXPECT_EQ(layers[2]->BlendMode(), 4);
  EXPECT_FALSE(layers[2]->IsVisible());
  EXPECT_TRUE(layers[2]->IsMotionBlurEnabled());
  EXPECT_EQ(layers[2]->StartFrame(), 2);
  EXPECT_EQ(layers[2]->EndFrame(), 30);
  EXPECT_EQ(layers[2]->Reference()->OffsetFrames(), 7);
  // boost::get<float> throws when the variant holds another type, so this also checks that opacity
  // kept its float type.
  EXPECT_EQ(boost::get<float>(layers[2]->Properties()->StaticValue("opacity")), 40.0f);
  EXPECT_EQ(layers[3]->DimensionMode(), project::DimensionPlane3D);
  // The nested layer resolves its source in the read project's assets by ID and finds Inner.
  EXPECT_EQ(layers[4]->SourceAsset(read->Assets())->Name(), L"Inner");

  // And through a file.
  const std::string path = f.dir.File("project.pendrel");
  // Save and Load go through a file on disk; the loaded project must write the same text as the
  // direct write, so the file route neither adds nor loses anything.
  project::SaveProjectFile(*f.builder.Get(), path);
  EXPECT_EQ(project::WriteProjectFile(*project::LoadProjectFile(path), f.dir.Path()), text);
}

// Gives the text an XML declaration naming UTF-7. rfind with position 0 matches only at the start:
// text without a declaration gets one put in front; otherwise the old declaration is dropped up to
// "?>" and one character more, the newline after it.
std::string Utf7Declared(const std::string& text) {
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n";
  if (text.rfind("<?xml", 0) != 0) return declaration + text;
  return declaration + text.substr(text.find("?>") + 3);
}

// Every refusal names the element it found wrong, and no project comes out.
TEST(ProjectFileTest, BadFilesAreRefusedNamingTheElement) {
  ProjectFileFixture f;
  const std::string good = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  // Replaces only the first occurrence of `from`. The EXPECT flags a `from` the writer no longer
  // produces, since the row would then test the unchanged good text and fail with a confusing
  // message.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  // The fixture adds solid, image, Inner and Main in that order, so index 2 is Inner, the asset
  // the 'nested' layer shows.
  const std::string innerID = f.builder.Get()->Assets().Assets()[2]->ID().ToString();
  // The first layer's "speed" (a double) written as an int.
  std::string intSpeed = good;
  {
    // The property is cut out from its Name up to the next </Prop>, so the regex edits touch only
    // the first speed property in the text, the one the expected message assigns to 'inner solid'.
    const size_t name = intSpeed.find("<Name>speed</Name>"), end = intSpeed.find("</Prop>", name);
    std::string prop = intSpeed.substr(name, end - name);
    // The V marker and the value element are changed together, so the Prop stays well formed but
    // holds an int where a double is kept.
    prop = std::regex_replace(prop, std::regex("V=\"3\""), "V=\"0\"");
    prop = std::regex_replace(prop, std::regex("<d>1</d>"), "<i>2</i>");
    // If the writer's form changes, no <i>2</i> appears and the row would not test what its name
    // says.
    EXPECT_NE(prop.find("<i>2</i>"), std::string::npos) << prop;
    // The edited property goes back in place of exactly the end - name characters it was cut from.
    intSpeed.replace(name, end - name, prop);
  }
  // Each row holds a label for the trace, the edited text, and a fragment the error must contain.
  struct Row {
    const char* name;
    std::string text;
    const char* message;  // part of the error text
  } rows[] = {
      {"malformed", good.substr(0, good.size() / 2), "malformed XML"},
      {"other root", "<Project Version=\"1\"/>", "not a project file"},
      {"newer version", replaced("Version=\"1\"", "Version=\"9\""), "newer version"},
      {"missing file", replaced("pictures/still.png", "pictures/gone.png"), "Image 'still': missing file"},
      // A declared encoding other than UTF-8 lets bytes through that no
      // UTF-8 reading gives.
      {"path not UTF-8", Utf7Declared(replaced("pictures/still.png", "pictures/st\xff\xff.png")),
       "Image 'still': Path is not UTF-8"},
      {"too wide", replaced("Width=\"64\"", "Width=\"16385\""), "Solid 'Tint': Width"},
      {"not finite", replaced("FrameRate=\"25\"", "FrameRate=\"inf\""), "Composition 'Main': FrameRate"},
      {"NaN colour", replaced("Color=\"1 ", "Color=\"nan "), "Solid 'Tint': Color"},
      {"beyond float's range", replaced("ShutterAngle=\"90\"", "ShutterAngle=\"1e39\""),
       "ShutterAngle is out of range"},
      {"unknown blend mode", replaced("Blend=\"multiply\"", "Blend=\"dodge\""), "AssetLayer 'tint': unknown Blend"},
      {"unknown asset", replaced("Asset=\"" + innerID, "Asset=\"00000000-0000-4000-8000-000000000000"),
       "AssetLayer 'nested': unknown asset"},
      {"property of another type", intSpeed, "AssetLayer 'inner solid': property speed has a value of another type"},
      {"effect without a factory",
       replaced("</AssetLayer>", "<Effect Plugin=\"com.example.invert\"/></AssetLayer>"),
       "Effect: effects cannot be loaded here"},
  };
  // Read with the fixture's folder and files checked, so missing and non-UTF-8 picture paths reach
  // the file checks.
  ExpectEachFileRefused(rows, f.Options());
}

// The layers' IDs in the fixture's main composition, in order: camera,
// light, tint, still, nested.
std::vector<std::string> FileLayerIDs(const ProjectFileFixture& f) {
  std::vector<std::string> ids;
  // The IDs come from the built project; the written text carries the same IDs, so they can be
  // searched for in it.
  for (const auto& layer : f.main->Layers()) ids.push_back(layer->ID().ToString());
  return ids;
}

// What a header that reads lets through: a picture cut short (the first
// third of a PNG whose pixels do not compress), and chains of parents that
// come back to where they began, whatever their length.
TEST(ProjectFileTest, CutPicturesAndParentLoopsAreRefusedNamingTheElement) {
  ProjectFileFixture f;
  {
    // 256 by 256 opaque random pixels barely compress, so the PNG is large and its first third
    // ends inside the pixel data, well past the header that a header-only check reads.
    QImage noise(256, 256, QImage::Format_ARGB32);
    // A fixed seed gives the same picture, and so the same cut, on every run.
    uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
      for (int x = 0; x < noise.width(); ++x) {
        // A linear congruential step in 32-bit unsigned arithmetic, which wraps modulo 2^32 as the
        // language defines for unsigned types.
        seed = seed * 1664525u + 1013904223u;
        // ARGB32 keeps alpha in the top byte; setting it to 0xff makes each pixel opaque, so
        // nothing is lost to transparency when saved.
        noise.setPixel(x, y, seed | 0xff000000u);
      }
    const std::string whole = f.dir.File("pictures/whole.png");
    ASSERT_TRUE(noise.save(QString::fromStdString(whole)));
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cut must fall past the header bytes, which a file of a few hundred bytes would not
    // promise.
    ASSERT_GT(bytes.size(), 3000u);
    // Only the first third is written, so the file ends in the middle of its compressed pixel
    // stream.
    std::ofstream(f.dir.File("pictures/cut.png"), std::ios::binary) << bytes.substr(0, bytes.size() / 3);
    // libjpeg decodes the first half and only warns: the rest came grey.
    const std::string wholeJpeg = f.dir.File("pictures/whole.jpg");
    // The same noise as a JPEG, cut in half below.
    ASSERT_TRUE(noise.save(QString::fromStdString(wholeJpeg)));
    std::ifstream jpegIn(wholeJpeg, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(jpegIn)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpeg.size(), 3000u);
    std::ofstream(f.dir.File("pictures/cut.jpg"), std::ios::binary) << jpeg.substr(0, jpeg.size() / 2);
    // Cut in its scan and closed again: libjpeg warns of corrupt data.
    std::ofstream(f.dir.File("pictures/closed.jpg"), std::ios::binary) << jpeg.substr(0, jpeg.size() / 2) + "\xFF\xD9";
    // A BMP of half its rows.
    const std::string wholeBmp = f.dir.File("pictures/whole.bmp");
    ASSERT_TRUE(noise.save(QString::fromStdString(wholeBmp)));
    std::ifstream bmpIn(wholeBmp, std::ios::binary);
    const std::string bmp((std::istreambuf_iterator<char>(bmpIn)), std::istreambuf_iterator<char>());
    // BMP rows are stored uncompressed, so half the bytes keeps roughly half the rows.
    std::ofstream(f.dir.File("pictures/cut.bmp"), std::ios::binary) << bmp.substr(0, bmp.size() / 2);
  }
  // Written after the pictures exist; each row below swaps the still path for one of the damaged
  // files.
  const std::string good = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  const std::vector<std::string> ids = FileLayerIDs(f);
  // `parents`: (layer index, parent index) pairs given a Parent attribute.
  auto parented = [&](std::initializer_list<std::pair<int, int>> parents) {
    // Each (layer, parent) pair gives that layer, by index into ids, a Parent attribute naming the
    // other layer's ID.
    std::string text = good;
    for (const auto& [layer, parent] : parents) {
      const size_t at = text.find("ID=\"" + ids[layer] + "\"");
      EXPECT_NE(at, std::string::npos);
      // A Parent the layer already has is looked for after its ID and before the element's closing
      // '>', then erased by length: 9 for ` Parent="`, 36 for the ID text, 1 for the closing
      // quote. This drops the light's parent when the light is re-parented.
      const size_t old = text.find(" Parent=\"", at);
      if (old != std::string::npos && old < text.find('>', at)) text.erase(old, 9 + 36 + 1);
      // The new Parent goes in front of the ID, where the search for an older one does not look.
      text.insert(at, "Parent=\"" + ids[parent] + "\" ");
    }
    return text;
  };
  std::string cut = good;
  // 18 is the length of "pictures/still.png"; only its first occurrence is replaced.
  cut.replace(cut.find("pictures/still.png"), 18, "pictures/cut.png");
  std::string cutJpeg = good;
  cutJpeg.replace(cutJpeg.find("pictures/still.png"), 18, "pictures/cut.jpg");
  std::string closedJpeg = good;
  closedJpeg.replace(closedJpeg.find("pictures/still.png"), 18, "pictures/closed.jpg");
  std::string cutBmp = good;
  cutBmp.replace(cutBmp.find("pictures/still.png"), 18, "pictures/cut.bmp");
  // The expected messages hold the full path of each damaged file, built at run time. For loops
  // they name the member that comes first in the composition: tint (index 2) for the two- and
  // three-layer loops, still (3) for the still–nested loop the light runs into, camera (0) in the
  // four-layer loop.
  struct Row {
    const char* name;
    std::string text;
    std::string message;
  } rows[] = {
      {"JPEG cut and closed", closedJpeg,
       "Image 'still': cannot read " + f.dir.File("pictures/closed.jpg") + ": Corrupt JPEG data"},
      {"cut BMP", cutBmp, "Image 'still': cannot read " + f.dir.File("pictures/cut.bmp") + ": the BMP holds "},
      {"cut picture", cut, "Image 'still': cannot read pixels of " + f.dir.File("pictures/cut.png")},
      {"cut JPEG", cutJpeg,
       "Image 'still': cannot read " + f.dir.File("pictures/cut.jpg") + ": Premature end of JPEG file"},
      {"parent of itself", parented({{2, 2}}), "layer 'tint': unknown parent layer"},
      {"two layers", parented({{2, 3}, {3, 2}}), "layer 'tint': parent layers form a loop"},
      {"three layers", parented({{2, 3}, {3, 4}, {4, 2}}), "layer 'tint': parent layers form a loop"},
      // The light's chain runs into the loop: the loop's first layer is named.
      {"a chain into a loop", parented({{1, 3}, {3, 4}, {4, 3}}), "layer 'still': parent layers form a loop"},
      {"four, the camera among them", parented({{0, 4}, {4, 3}, {3, 2}, {2, 0}}),
       "layer 'camera': parent layers form a loop"},
  };
  // Each row must throw ProjectFileError with its fragment; a read that returns adds a failure.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      project::ReadProjectFile(row.text, f.Options());
      ADD_FAILURE() << "read";
    } catch (const ProjectFileError& e) {
      EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
    }
  }
  // Chains without a loop still read, the picture unchecked without files.
  EXPECT_NO_THROW(project::ReadProjectFile(parented({{2, 3}, {3, 4}, {4, 0}}), f.Options()));
  ProjectFileOptions unchecked = f.Options();
  // With checkFiles off the picture is not opened, so the cut PNG passes.
  unchecked.checkFiles = false;
  EXPECT_NO_THROW(project::ReadProjectFile(cut, unchecked));
}

// A camera's depth of field is kept through a file; off, the file carries
// nothing, as files written before it did.
TEST(ProjectFileTest, ACamerasDepthOfFieldReadsBack) {
  // A fresh fixture for each pass, so the camera starts from its default before the flag is set.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    ProjectFileFixture f;
    // static_pointer_cast relies on layer 0 being the camera, which the fixture adds first.
    auto camera = std::static_pointer_cast<project::CameraLayer>(f.main->Layers()[0]);
    camera->SetDepthOfField(on);
    const std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
    EXPECT_EQ(text.find("DepthOfField=\"1\"") != std::string::npos, on);
    // find and rfind agree only when the name occurs at most once, so the attribute is never
    // written twice.
    EXPECT_EQ(text.find("DepthOfField"), text.rfind("DepthOfField"));
    const auto read = project::ReadProjectFile(text, f.Options());
    const auto main = read->Assets().GetByIDAs<project::CompositionAsset>(f.main->ID());
    ASSERT_TRUE(main);
    // Checked with dynamic_pointer_cast: reading must have made a CameraLayer again.
    const auto readCamera = std::dynamic_pointer_cast<project::CameraLayer>(main->Layers()[0]);
    ASSERT_TRUE(readCamera);
    EXPECT_EQ(readCamera->HasDepthOfField(), on);
    // The flag, on or off, must also survive a second write unchanged.
    EXPECT_EQ(project::WriteProjectFile(*read, f.dir.Path()), text);
  }
  // Written by hand: "0" and "1" as every flag of the file.
  ProjectFileFixture f;
  std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  // 13 is the length of "<CameraLayer ", so the insert lands right after the element name as its
  // first attribute.
  const size_t at = text.find("<CameraLayer ") + 13;
  for (const char* value : {"0", "1"}) {
    std::string hand = text;
    // Each value goes into a fresh copy of the written text.
    hand.insert(at, std::string("DepthOfField=\"") + value + "\" ");
    const auto read = project::ReadProjectFile(hand, f.Options());
    const auto main = read->Assets().GetByIDAs<project::CompositionAsset>(f.main->ID());
    // "1" must turn depth of field on and "0" off.
    EXPECT_EQ(std::static_pointer_cast<project::CameraLayer>(main->Layers()[0])->HasDepthOfField(),
              value[0] == '1');
  }
}

// A layer written by hand, without properties, has those the application
// gives drawable layers.
TEST(ProjectFileTest, HandWrittenLayersGetTheApplicationsDefaults) {
  // The least a layer needs: a solid, a composition, and an asset layer with no PropertyManager at
  // all.
  const std::string text =
      "<PendrelProject Version=\"1\"><Assets>"
      "<Solid ID=\"11111111-2222-4333-8444-555555555501\" Name=\"s\" Width=\"8\" Height=\"8\"/>"
      "<Composition ID=\"11111111-2222-4333-8444-555555555502\" Name=\"C\" Width=\"8\" Height=\"8\" "
      "FrameRate=\"25\" Frames=\"5\"><Layers><AssetLayer ID=\"11111111-2222-4333-8444-555555555503\" "
      "Name=\"l\" Asset=\"11111111-2222-4333-8444-555555555501\" Start=\"0\" End=\"5\"/></Layers>"
      "</Composition></Assets></PendrelProject>";
  ProjectFileOptions options;
  // The snippet names no files, so there is nothing to check.
  options.checkFiles = false;
  const auto read = project::ReadProjectFile(text, options);
  const auto composition =
      read->Assets().GetByIDAs<project::CompositionAsset>(zytl::ZyID::FromString("11111111-2222-4333-8444-555555555502"));
  ASSERT_TRUE(composition);
  const auto& properties = *composition->Layers().at(0)->Properties();
  // Both properties exist although the file gave none; reading gives the layer the application's
  // set.
  EXPECT_TRUE(properties.HasProperty("matAmbient"));
  EXPECT_TRUE(properties.HasProperty("opacity"));
}

// Layer properties written before layers had a "speed" (or by hand without
// it) read back with the speed of a new layer, which the renderer reads as a
// double.
TEST(ProjectFileTest, LayersWithoutASpeedGetTheNewLayersSpeed) {
  ProjectFileFixture f;
  std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  int removed = 0;
  // Each pass searches from the start again, as erasing shifts every later offset; the loop ends
  // when no speed property is left.
  for (size_t name = text.find("<Name>speed</Name>"); name != std::string::npos;
       name = text.find("<Name>speed</Name>")) {
    // rfind from the name finds the <Prop that encloses it, and the erase runs through its
    // </Prop>.
    const size_t open = text.rfind("<Prop ", name), close = text.find("</Prop>", name);
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    text.erase(open, close + std::string("</Prop>").size() - open);
    ++removed;
  }
  // One speed per asset layer: inner solid, tint, still and nested.
  ASSERT_EQ(removed, 4);  // the asset layers
  const auto read = project::ReadProjectFile(text, f.Options());
  for (const auto& asset : read->Assets().Assets()) {
    const auto composition = std::dynamic_pointer_cast<project::CompositionAsset>(asset);
    if (!composition) continue;
    for (const auto& layer : composition->Layers()) {
      // Only asset layers are expected to carry a speed.
      if (layer->Kind() != project::LayerKindAsset) continue;
      const project::PropertyValue speed = layer->Properties()->StaticValue("speed");
      // The pointer form of boost::get gives null when the variant holds another type, so a float
      // or int speed fails here with the layer's ID instead of throwing.
      ASSERT_NE(boost::get<double>(&speed), nullptr) << layer->ID().ToString();
      // 1.0 is the speed expected of a new layer.
      EXPECT_EQ(boost::get<double>(speed), 1.0) << layer->ID().ToString();
    }
  }
}

// Two compositions showing each other, and one showing itself.
TEST(ProjectFileTest, NestingLoopsAreRefused) {
  const std::string a = "11111111-2222-4333-8444-555555555501", b = "11111111-2222-4333-8444-555555555502";
  // Builds a composition whose single asset layer shows the asset `shown`.
  auto composition = [](const std::string& id, const std::string& name, const std::string& shown,
                        const std::string& layer) {
    return "<Composition ID=\"" + id + "\" Name=\"" + name +
           "\" Width=\"8\" Height=\"8\" FrameRate=\"25\" Frames=\"5\"><Layers><AssetLayer ID=\"" + layer +
           "\" Name=\"x\" Asset=\"" + shown + "\" Start=\"0\" End=\"5\"/></Layers></Composition>";
  };
  const std::string l1 = "11111111-2222-4333-8444-555555555503", l2 = "11111111-2222-4333-8444-555555555504";
  // A shows B and B shows A.
  const std::string pair = "<PendrelProject Version=\"1\"><Assets>" + composition(a, "A", b, l1) +
                           composition(b, "B", a, l2) + "</Assets></PendrelProject>";
  // A shows itself.
  const std::string self =
      "<PendrelProject Version=\"1\"><Assets>" + composition(a, "A", a, l1) + "</Assets></PendrelProject>";
  ProjectFileOptions options;
  // No files are named, so none are checked.
  options.checkFiles = false;
  for (const std::string& text : {pair, self}) {
    try {
      project::ReadProjectFile(text, options);
      ADD_FAILURE() << text;
    } catch (const ProjectFileError& e) {
      // Both the two-composition loop and the self loop must be refused with a message containing
      // "itself".
      EXPECT_NE(std::string(e.what()).find("itself"), std::string::npos) << e.what();
    }
  }
}

}  // namespace

TEST(ProjectFileTest, TextLayersKeepTheirTextFontSizeAndColour) {
  pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  auto main = builder.Composition(L"Titles", 160, 90, 25.0, 50);
  // Size 24, a family, and a colour whose green of 0.5 is checked after reading.
  auto format = std::make_shared<project::TextTokenFormat>(24, L"DejaVu Sans", project::KavoColor(1.0f, 0.5f, 0.0f, 1.0f));
  auto layer = std::make_shared<project::TextLayer>(zytl::ZyID(), L"title", 0, 50,
                                                    project::TextBox::FromText(L"Hi \u05d0 <&>", format));
  project::CreateLayerMaterialProperties(*layer->Properties());
  builder.Add(main, layer);
  const std::string text = project::WriteProjectFile(*builder.Get(), dir.Path());
  ProjectFileOptions options;
  options.folder = dir.Path();
  const auto read = project::ReadProjectFile(text, options);
  // The text layer must write back the same text after reading.
  EXPECT_EQ(project::WriteProjectFile(*read, dir.Path()), text);
  const auto layers = read->Assets().GetByIDAs<project::CompositionAsset>(main->ID())->Layers();
  ASSERT_EQ(layers.size(), 1u);
  // The cast gives null if reading made another layer kind.
  const auto* back = dynamic_cast<const project::TextLayer*>(layers[0].get());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Text()->Text(), L"Hi \u05d0 <&>");
  const auto& f = *back->Text()->Formats().front();
  EXPECT_EQ(f.FontFamily(), L"DejaVu Sans");
  EXPECT_EQ(f.Size(), 24);
  EXPECT_FLOAT_EQ(f.Color().G(false), 0.5f);

  // Every Size="24" becomes 0; a text size of 0 must be refused, naming the text layer.
  const std::string zero = std::regex_replace(text, std::regex("Size=\"24\""), "Size=\"0\"");
  try {
    project::ReadProjectFile(zero, options);
    ADD_FAILURE() << "a text size of 0 was read";
  } catch (const project::ProjectFileError& e) {
    EXPECT_NE(std::string(e.what()).find("TextLayer 'title': Size"), std::string::npos) << e.what();
  }
}

namespace {

// A unit square of two triangles, as a model file.
void WriteSquareModel(const std::string& path) {
  // An OBJ text: four vertices of a unit square at z = 0 and two faces with 1-based indices,
  // splitting the square along the diagonal from vertex 1 to vertex 3.
  std::ofstream(path) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3\nf 1 3 4\n";
}

TEST(ProjectFileTest, ModelLayersNameTheirModelFilesAndKeepTheirPlaneAndDepthLayer) {
  pendrel::test::TempDir dir;
  // Under models/, so the written path comes out relative to the folder.
  WriteSquareModel(dir.File("models/square.obj"));
  project::testing::ProjectBuilder builder;
  auto main = builder.Composition(L"Scene", 160, 90, 25.0, 50);
  // Imported with default options; a null result stops the case at the ASSERT.
  auto square = project::Model3DFileImporter::ImportFile(
      std::filesystem::path(dir.File("models/square.obj")).wstring(), project::Model3DImportOptions());
  ASSERT_TRUE(square);
  builder.Get()->Assets().Add(square);
  // The floor solid layer serves as the model layer's depth layer below.
  auto floor = builder.Add(main, FileLayer(project::AssetLayer::Create(
                                     L"floor", builder.Solid(L"s", 8, 8, project::KavoColor(1, 1, 1, 1)), 0, 50)));
  auto layer = std::make_shared<project::Model3DLayer>(zytl::ZyID(), L"square", 0, 50);
  project::CreateLayerMaterialProperties(*layer->Properties());
  layer->AddModel(square);
  // A model with no file has nothing to name, so the file leaves it out and one instance reads
  // back.
  layer->AddModel(project::Model3DAsset::Create(L"in memory only", {}, {}));
  // 120 by 60 differs from the composition's 160 by 90, so reading it back shows the plane size
  // was kept.
  layer->SetPlaneSize(120, 60);
  layer->SetDimensionMode(project::DimensionUnrolled);
  layer->SetDepthLayerID(floor->ID());
  layer->SetIncludeInDepthMap(true);
  builder.Add(main, layer);

  const std::string text = project::WriteProjectFile(*builder.Get(), dir.Path());
  // The imported model is named by its relative path.
  EXPECT_NE(text.find("<Model Path=\"models/square.obj\"/>"), std::string::npos) << text;
  ProjectFileOptions options;
  options.folder = dir.Path();
  const auto read = project::ReadProjectFile(text, options);
  EXPECT_EQ(project::WriteProjectFile(*read, dir.Path()), text);
  const auto layers = read->Assets().GetByIDAs<project::CompositionAsset>(main->ID())->Layers();
  ASSERT_EQ(layers.size(), 2u);
  const auto back = std::dynamic_pointer_cast<project::Model3DLayer>(layers[1]);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Width(read->Assets()), 120);
  EXPECT_EQ(back->Height(read->Assets()), 60);
  EXPECT_EQ(back->DimensionMode(), project::DimensionUnrolled);
  EXPECT_EQ(back->DepthLayerID(), floor->ID());
  EXPECT_TRUE(back->IncludeInDepthMap());
  // selfShadowBias comes from the material properties added at creation and is kept through the
  // file.
  EXPECT_TRUE(back->Properties()->HasProperty("selfShadowBias"));
  const auto instances = back->Model3DAssetInstances();
  ASSERT_EQ(instances.size(), 1u) << "the model made in memory has no file to name";
  const auto model = instances[0]->Model(read->Assets());
  ASSERT_TRUE(model);
  ASSERT_EQ(model->GeometryBatches().size(), 1u);
  // Two faces, as in the OBJ text.
  EXPECT_EQ(model->GeometryBatches()[0]->FaceCount(), 2);

  // Without a Width and Height the plane is the composition's.
  const std::string bare = std::regex_replace(text, std::regex(" Width=\"120\" Height=\"60\""), "");
  const auto sized = std::dynamic_pointer_cast<project::Model3DLayer>(
      project::ReadProjectFile(bare, options)->Assets().GetByIDAs<project::CompositionAsset>(main->ID())->Layers()[1]);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->Width(read->Assets()), 160);
  EXPECT_EQ(sized->Height(read->Assets()), 90);

  // A file at a model path that holds no model.
  std::ofstream(dir.File("models/broken.obj")) << "this is not a model\n";
  struct Row {
    const char* name;
    std::string text;
    const char* message;
  } rows[] = {
      {"missing model", std::regex_replace(text, std::regex("square\\.obj"), "gone.obj"), "Model: missing file"},
      {"unreadable model", std::regex_replace(text, std::regex("square\\.obj"), "broken.obj"), "cannot read model"},
      {"unknown depth layer",
       std::regex_replace(text, std::regex("DepthLayer=\"" + floor->ID().ToString()),
                          "DepthLayer=\"00000000-0000-4000-8000-000000000009"),
       "layer 'square': unknown depth layer"},
  };
  // Each row must be refused: a missing model file, a model file that cannot be read, and a depth
  // layer ID no layer has.
  ExpectEachFileRefused(rows, options);
}

}  // namespace

namespace {

std::shared_ptr<project::PathPoint> MaskFilePoint(float x, float y) {
  // A point with a position and no handles; such points read back as linear.
  return std::make_shared<project::PathPoint>(project::Point2D(x, y));
}

std::shared_ptr<project::PathPoint> MaskFileCurvedPoint(float x, float y, float lx, float ly, float rx, float ry,
                                                       bool linear = false) {
  // Handles are given as vectors; linear marks a corner that keeps its handles.
  return std::make_shared<project::PathPoint>(project::Point2D(x, y), project::Vector2D(lx, ly),
                                              project::Vector2D(rx, ry), linear);
}

// Two masks on an asset layer and one on a grade layer: every field the
// mask record has, handles that a linear point ignores, a curved point
// without handles, and keyframed feather and point position.
struct MaskFileFixture {
  pendrel::test::TempDir dir;
  project::testing::ProjectBuilder builder;
  std::shared_ptr<project::CompositionAsset> main;

  MaskFileFixture() {
    main = builder.Composition(L"Masked", 160, 90, 25.0, 50);
    auto solid = builder.Solid(L"s", 160, 90, project::KavoColor(1, 1, 1, 1));
    auto layer = builder.Add(main, FileLayer(project::AssetLayer::Create(L"cut", solid, 0, 50)));
    // A closed box of four points; its name holds < & > to check escaping in attributes.
    auto box = std::make_shared<project::Mask>(
        std::make_shared<project::MotionPath>(
            std::vector<std::shared_ptr<project::PathPoint>>{MaskFilePoint(-40, -20), MaskFilePoint(40.5f, -20),
                                                             MaskFilePoint(40.5f, 20), MaskFilePoint(-40, 20.25f)},
            true),
        L"box <&>");
    // Every mask field is set off its default, so reading it back shows it came from the file.
    box->SetBlendMode(project::MaskBlendSubtract);
    box->SetFeatherMode(project::MaskFeatherInside);
    box->SetInverted(true);
    box->SetVisible(false);
    auto& p = *box->Properties();
    p.SetStaticValue("position", project::Point2D(3.5f, -2));
    p.SetStaticValue("rotation", 12.25f);
    p.SetStaticValue("scale", project::Vector2D(0.5f, 2));
    p.SetStaticValue("opacity", 40.0f);
    p.SetStaticValue("feather", 3.0f);
    p.SetStaticValue("expansion", -2.0f);
    p.SetStaticValue("roundness", 1.0f);
    layer->AddMask(box);
    auto curve = std::make_shared<project::Mask>(std::make_shared<project::MotionPath>(
        std::vector<std::shared_ptr<project::PathPoint>>{MaskFileCurvedPoint(0, 30, 10, 0, -10, 0),
                                                         MaskFileCurvedPoint(-30, 0, 0, 10, 0, -10, true),
                                                         MaskFileCurvedPoint(30, 0, 0, 0, 0, 0)},
        false));
    curve->SetBlendMode(project::MaskBlendMinimum);
    // Feather keys of 1 at time 0 and 9 at time 400; the reader expects 5 at time 200, halfway
    // between them.
    curve->Properties()->KeyFrames("feather")->Set(0, project::PropertyValue(1.0f));
    curve->Properties()->KeyFrames("feather")->Set(400, project::PropertyValue(9.0f));
    // A single position key on the third point checks keyframes on points, not only on masks.
    curve->Path()->Points()[2]->Properties()->KeyFrames("position")->Set(200, project::Point2D(31, 1));
    layer->AddMask(curve);
    // The grade layer, 64 by 64, gets a triangle, so masks are kept on a kind other than asset
    // layers.
    auto grade = builder.Add(main, project::GradeLayer::Create(L"grade", 0, 50, 64, 64));
    grade->AddMask(std::make_shared<project::Mask>(std::make_shared<project::MotionPath>(
        std::vector<std::shared_ptr<project::PathPoint>>{MaskFilePoint(0, 0), MaskFilePoint(10, 0),
                                                         MaskFilePoint(0, 10)},
        true)));
  }
};

TEST(ProjectFileTest, MasksReadBackWithEveryField) {
  MaskFileFixture f;
  const std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  ProjectFileOptions options;
  options.folder = f.dir.Path();
  const auto read = project::ReadProjectFile(text, options);
  // The masks must write back the same text after reading.
  EXPECT_EQ(project::WriteProjectFile(*read, f.dir.Path()), text);

  const auto layers = read->Assets().GetByIDAs<project::CompositionAsset>(f.main->ID())->Layers();
  ASSERT_EQ(layers.size(), 2u);
  const auto masks = layers[0]->Masks();
  ASSERT_EQ(masks.size(), 2u);
  const project::Mask& box = *masks[0];
  EXPECT_EQ(box.Name(), L"box <&>");
  EXPECT_EQ(box.BlendMode(), project::MaskBlendSubtract);
  EXPECT_EQ(box.FeatherMode(), project::MaskFeatherInside);
  EXPECT_TRUE(box.IsInverted());
  EXPECT_FALSE(box.IsVisible());
  EXPECT_TRUE(box.Path()->IsClosed());
  const auto& p = *box.Properties();
  EXPECT_EQ(boost::get<project::Point2D>(p.StaticValue("position")).x, 3.5f);
  EXPECT_EQ(boost::get<float>(p.StaticValue("rotation")), 12.25f);
  EXPECT_EQ(boost::get<project::Vector2D>(p.StaticValue("scale")).y, 2.0f);
  EXPECT_EQ(boost::get<float>(p.StaticValue("opacity")), 40.0f);
  EXPECT_EQ(boost::get<float>(p.StaticValue("expansion")), -2.0f);
  ASSERT_EQ(box.Path()->Points().size(), 4u);
  EXPECT_EQ(boost::get<project::Point2D>(box.Path()->Points()[3]->Properties()->StaticValue("position")).y, 20.25f);
  // A point given no handles reads back linear.
  EXPECT_TRUE(box.Path()->Points()[0]->IsLinear());

  const project::Mask& curve = *masks[1];
  EXPECT_FALSE(curve.Path()->IsClosed());
  EXPECT_EQ(curve.BlendMode(), project::MaskBlendMinimum);
  EXPECT_EQ(curve.Properties()->KeyFrames("feather")->Count(), 2);
  // 5 is halfway from 1 to 9, as the keys at 0 and 400 give at 200.
  EXPECT_EQ(boost::get<float>(curve.Properties()->ValueAtTime("feather", false, 200)), 5.0f);
  const auto& points = curve.Path()->Points();
  ASSERT_EQ(points.size(), 3u);
  EXPECT_FALSE(points[0]->IsLinear());
  EXPECT_EQ(boost::get<project::Vector2D>(points[0]->Properties()->StaticValue("rightHandle")).x, -10.0f);
  EXPECT_TRUE(points[1]->IsLinear()) << "handles kept, but the point stays a corner";
  EXPECT_EQ(boost::get<project::Vector2D>(points[1]->Properties()->StaticValue("leftHandle")).y, 10.0f);
  EXPECT_FALSE(points[2]->IsLinear()) << "curved without handles";
  EXPECT_EQ(points[2]->Properties()->KeyFrames("position")->Count(), 1);
  // The grade layer's triangle mask is kept.
  EXPECT_EQ(layers[1]->Masks().size(), 1u);
}

// The least a hand-written mask needs, and the defaults of the rest.
TEST(ProjectFileTest, HandWrittenMasksTakeTheDefaults) {
  // Only Feather and two points are given; the rest must take the defaults checked below.
  const std::string text =
      "<PendrelProject Version=\"1\"><Assets>"
      "<Solid ID=\"11111111-2222-4333-8444-555555555501\" Name=\"s\" Width=\"8\" Height=\"8\"/>"
      "<Composition ID=\"11111111-2222-4333-8444-555555555502\" Name=\"C\" Width=\"8\" Height=\"8\" "
      "FrameRate=\"25\" Frames=\"5\"><Layers><AssetLayer ID=\"11111111-2222-4333-8444-555555555503\" "
      "Name=\"l\" Asset=\"11111111-2222-4333-8444-555555555501\" Start=\"0\" End=\"5\">"
      "<Mask Feather=\"2.5\"><Point Position=\"0 0\" RightHandle=\"1 2\"/><Point Position=\"4 0\"/></Mask>"
      "</AssetLayer></Layers></Composition></Assets></PendrelProject>";
  ProjectFileOptions options;
  options.checkFiles = false;
  const auto read = project::ReadProjectFile(text, options);
  const auto composition =
      read->Assets().GetByIDAs<project::CompositionAsset>(zytl::ZyID::FromString("11111111-2222-4333-8444-555555555502"));
  ASSERT_TRUE(composition);
  const auto masks = composition->Layers().at(0)->Masks();
  ASSERT_EQ(masks.size(), 1u);
  const project::Mask& mask = *masks[0];
  EXPECT_EQ(mask.Name(), L"Mask");
  EXPECT_EQ(mask.BlendMode(), project::MaskBlendAdd);
  EXPECT_EQ(mask.FeatherMode(), project::MaskFeatherCentred);
  EXPECT_FALSE(mask.IsInverted());
  EXPECT_TRUE(mask.IsVisible());
  EXPECT_TRUE(mask.Path()->IsClosed());
  EXPECT_EQ(boost::get<float>(mask.Properties()->StaticValue("feather")), 2.5f);
  EXPECT_EQ(boost::get<float>(mask.Properties()->StaticValue("opacity")), 100.0f);
  const auto& points = mask.Path()->Points();
  ASSERT_EQ(points.size(), 2u);
  // A RightHandle alone makes the point curved, and the missing LeftHandle reads as zero.
  EXPECT_FALSE(points[0]->IsLinear());
  EXPECT_EQ(boost::get<project::Vector2D>(points[0]->Properties()->StaticValue("leftHandle")).x, 0.0f);
  EXPECT_EQ(boost::get<project::Vector2D>(points[0]->Properties()->StaticValue("rightHandle")).y, 2.0f);
  // A point with neither handle reads as linear.
  EXPECT_TRUE(points[1]->IsLinear());
}

TEST(ProjectFileTest, BadMasksAreRefusedNamingTheMask) {
  const std::string head =
      "<PendrelProject Version=\"1\"><Assets>"
      "<Solid ID=\"11111111-2222-4333-8444-555555555501\" Name=\"s\" Width=\"8\" Height=\"8\"/>"
      "<Composition ID=\"11111111-2222-4333-8444-555555555502\" Name=\"C\" Width=\"8\" Height=\"8\" "
      "FrameRate=\"25\" Frames=\"5\"><Layers>";
  const std::string tail = "</Layers></Composition></Assets></PendrelProject>";
  const std::string layer = "<AssetLayer ID=\"11111111-2222-4333-8444-555555555503\" Name=\"l\" "
                            "Asset=\"11111111-2222-4333-8444-555555555501\" Start=\"0\" End=\"5\">";
  // Four corners; a valid base that each row changes in one place.
  const std::string square =
      "<Point Position=\"0 0\"/><Point Position=\"4 0\"/><Point Position=\"4 4\"/><Point Position=\"0 4\"/>";
  // Builds a file whose one asset layer carries a mask named m with the given attributes and point
  // elements.
  auto masked = [&](const std::string& attributes, const std::string& points) {
    return head + layer + "<Mask Name=\"m\"" + attributes + ">" + points + "</Mask></AssetLayer>" + tail;
  };
  std::string many;
  // i runs from 0 to 10000 inclusive, 10001 points, one past the count the message names;
  // positions cycle through small values.
  for (int i = 0; i <= 10000; ++i)
    many += "<Point Position=\"" + std::to_string(i % 7) + " " + std::to_string(i % 5) + "\"/>";
  // A property manager with one feather key whose value is the placeholder KEY, replaced per row.
  const std::string keyed =
      "<PropertyManager Version=\"7\"><Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>feather</Name>"
      "<Default V=\"2\"><f>0</f></Default><Static V=\"2\"><f>0</f></Static><Key V=\"2\" T=\"0\"><f>KEY</f></Key>"
      "</Prop></PropertyManager>";
  // Opacity stored as an int element, a type other than the one a mask keeps.
  const std::string wrongType =
      "<PropertyManager Version=\"7\"><Prop Spatial=\"0\" CanInterpT=\"1\" Type=\"0\"><Name>opacity</Name>"
      "<Default V=\"0\"><i>5</i></Default><Static V=\"0\"><i>5</i></Static></Prop></PropertyManager>";
  // Replaces the first occurrence and returns the string by value; `from` must be present, as
  // std::string::replace throws std::out_of_range when find gives npos.
  auto replace = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  // Points are counted from 1 in the messages: "4 4" is the third corner of the square, hence
  // "point 3".
  struct Row {
    const char* name;
    std::string text;
    const char* message;
  } rows[] = {
      {"unknown blend", masked(" Blend=\"lighten\"", square), "Mask 'm': unknown Blend \"lighten\""},
      {"unknown feather mode", masked(" FeatherMode=\"around\"", square), "Mask 'm': unknown FeatherMode"},
      {"two corners closed", masked("", "<Point Position=\"0 0\"/><Point Position=\"4 0\"/>"),
       "Mask 'm': needs at least 3 points, has 2"},
      {"one point open", masked(" Closed=\"0\"", "<Point Position=\"0 0\" LeftHandle=\"1 1\"/>"),
       "Mask 'm': needs at least 2 points, has 1"},
      {"no points", masked("", ""), "needs at least 3 points, has 0"},
      {"too many points", masked("", many), "Mask 'm': more than 10000 points"},
      {"feather not finite", masked(" Feather=\"nan\"", square), "Mask 'm': Feather must be a number"},
      {"feather beyond its limit", masked(" Feather=\"1e5\"", square), "Mask 'm': Feather must lie in [0, 10000]"},
      {"negative feather", masked(" Feather=\"-1\"", square), "Mask 'm': Feather must lie in"},
      {"opacity beyond 100", masked(" Opacity=\"101\"", square), "Mask 'm': Opacity must lie in [0, 100]"},
      {"one-number scale", masked(" Scale=\"2\"", square), "Mask 'm': Scale must be two numbers"},
      {"point not finite", masked("", replace(square, "4 4", "4 inf")),
       "Mask 'm': point 3: Position must be two numbers"},
      {"point far off", masked("", replace(square, "4 4", "4 1e7")), "Mask 'm': point 3: Position must lie in"},
      {"point without position", masked("", replace(square, "Position=\"4 4\"", "")),
       "Mask 'm': point 3: missing attribute Position"},
      {"bad linear flag", masked("", replace(square, "\"4 4\"", "\"4 4\" Linear=\"2\"")),
       "Mask 'm': point 3: Linear must be 0 or 1"},
      {"keyed feather not finite", masked("", replace(keyed, "KEY", "inf") + square), "Mask 'm': bad properties"},
      {"keyed feather beyond its limit", masked("", replace(keyed, "KEY", "1e30") + square),
       "Mask 'm': property feather must lie in"},
      {"property of another type", masked("", wrongType + square), "Mask 'm': property opacity has the wrong type"},
      {"mask on a camera",
       head + "<CameraLayer ID=\"11111111-2222-4333-8444-555555555504\" Name=\"cam\" Start=\"0\" End=\"5\">"
              "<Mask Name=\"m\">" + square + "</Mask></CameraLayer>" + tail,
       "Mask 'm': a CameraLayer has no masks"},
  };
  ProjectFileOptions options;
  options.checkFiles = false;
  // The table's own base reads.
  EXPECT_NO_THROW(project::ReadProjectFile(masked("", square), options));
  EXPECT_NO_THROW(project::ReadProjectFile(masked("", replace(keyed, "KEY", "4") + square), options));
  // Files stay unchecked for every row, as no row names a file.
  ExpectEachFileRefused(rows, options);
}

// A file of 20,000 unknown names says the first 20, each short, and one
// line counting the rest.
TEST(ProjectFileTest, WarningsAreBoundedPerFile) {
  ProjectFileFixture f;
  std::string text = project::WriteProjectFile(*f.builder.Get(), f.dir.Path());
  std::string unknown;
  // Each name is "Unknown" plus its number and 300 x's, far longer than a warning line may be.
  for (int i = 0; i < 20000; ++i) unknown += "<Unknown" + std::to_string(i) + std::string(300, 'x') + "/>";
  const std::string assets = "<Assets>";
  // Inserted in front of the first "<Assets>", so the unknown elements come before every asset.
  text.insert(text.find(assets), unknown);
  std::vector<std::string> lines;
  ProjectFileOptions options = f.Options();
  // Collects each warning line instead of printing it.
  options.warn = [&](const std::string& line) { lines.push_back(line); };
  ASSERT_NO_THROW(project::ReadProjectFile(text, options));
  // Twenty warnings and one line counting the rest.
  ASSERT_EQ(lines.size(), 21u);
  // 20000 names less the 20 shown leaves 19980.
  EXPECT_EQ(lines.back(), "and 19980 more unknown names");
  // The first warning is about the first unknown element in the text.
  EXPECT_NE(lines.front().find("unknown element <Unknown0"), std::string::npos) << lines.front();
  // Each line stays within 210 characters although every name passes 300, so names are shortened
  // in the warnings.
  for (const auto& line : lines) EXPECT_LE(line.size(), 210u) << line;
}

}  // namespace
