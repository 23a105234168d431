// The example host's model job as a user runs it: a glTF file the test
// writes becomes a PNG whose model is lit over a clear background; mistakes
// are one line and a status, and leave no file.
#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/NonFiniteModels.h"
#include "tests/support/TempDir.h"
#include "tests/support/TgaFile.h"
#include "app/WavFile.h"

namespace {

namespace fs = std::filesystem;
using kavo::pendrel::enginetest::Host;
using kavo::pendrel::enginetest::HostRun;

std::string ModelBase64(const std::vector<float>& floats) {
  static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::vector<unsigned char> bytes(floats.size() * sizeof(float));
  std::memcpy(bytes.data(), floats.data(), bytes.size());
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned v = (bytes[i] << 16) | ((i + 1 < bytes.size() ? bytes[i + 1] : 0) << 8) |
                       (i + 2 < bytes.size() ? bytes[i + 2] : 0);
    out += table[(v >> 18) & 63];
    out += table[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? table[v & 63] : '=';
  }
  return out;
}

// A square facing +z, two triangles with normals, one orange material.
std::string WriteSquareGltf(const ::pendrel::test::TempDir& dir) {
  const std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
  std::vector<float> data = positions;
  for (int v = 0; v < 6; ++v) data.insert(data.end(), {0.0f, 0.0f, 1.0f});
  const size_t half = positions.size() * sizeof(float);
  const std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1},"material":0}]}],)"
      R"("materials":[{"pbrMetallicRoughness":{"baseColorFactor":[1.0,0.6,0.2,1.0]}}],)"
      R"("buffers":[{"byteLength":)" +
      std::to_string(2 * half) + R"(,"uri":"data:application/octet-stream;base64,)" + ModelBase64(data) +
      R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(half) +
      R"(},{"buffer":0,"byteOffset":)" + std::to_string(half) + R"(,"byteLength":)" + std::to_string(half) +
      R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},)"
      R"({"bufferView":1,"componentType":5126,"count":6,"type":"VEC3"}]})";
  const std::string path = dir.File("square.gltf");
  std::ofstream(path) << json;
  return path;
}

TEST(ExampleHostModel, AGltfSquareIsDrawnLitOverAClearBackground) {
  ::pendrel::test::TempDir dir;
  const std::string in = WriteSquareGltf(dir);
  const std::string out = dir.File("square.png");
  const HostRun run = Host(dir, {"model", "--in", in, "--out", out, "--size", "48x32"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Wrote "), std::string::npos) << run.out;
  QImage picture(QString::fromStdString(out));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), 48);
  EXPECT_EQ(picture.height(), 32);
  const QColor centre = picture.pixelColor(24, 16);
  EXPECT_EQ(centre.alpha(), 255);
  EXPECT_GT(centre.red(), 60) << "lit";
  EXPECT_GT(centre.red(), centre.blue()) << "in the material's orange";
  EXPECT_EQ(picture.pixelColor(1, 1).alpha(), 0) << "the background stays clear";
  EXPECT_EQ(picture.pixelColor(46, 30).alpha(), 0);
}

// The output's suffix picks its format, as for render: a real JPEG under a
// ".jpg" name, its clear background black.
TEST(ExampleHostModel, AJpegNameGetsAJpegFile) {
  ::pendrel::test::TempDir dir;
  const std::string out = dir.File("square.jpg");
  const HostRun run = Host(dir, {"model", "--in", WriteSquareGltf(dir), "--out", out, "--size", "48x32"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream file(out, std::ios::binary);
  char head[3] = {};
  file.read(head, 3);
  EXPECT_EQ(std::string(head, 3), std::string("\xff\xd8\xff", 3)) << "a JPEG's start of image";
  QImage picture(QString::fromStdString(out), "JPEG");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(48, 32));
  EXPECT_GT(picture.pixelColor(24, 16).red(), 60) << "lit";
  EXPECT_LT(picture.pixelColor(1, 1).lightness(), 20) << "the background black";
}

TEST(ExampleHostModel, MistakesAreOneLineAndAStatusAndWriteNothing) {
  ::pendrel::test::TempDir dir;
  const std::string good = WriteSquareGltf(dir);
  const std::string empty = dir.File("points.obj");
  std::ofstream(empty) << "v 0 0 0\nv 1 0 0\n";
  const std::string garbage = dir.File("garbage.gltf");
  std::ofstream(garbage) << "{ this is no model";
  const std::string out = dir.File("out.png");
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"model"}, 2},
      {{"model", "--in", good, "--size", "0x10"}, 2},
      {{"model", "--in", dir.File("missing.gltf")}, 1},
      {{"model", "--in", garbage}, 1},
      {{"model", "--in", empty}, 1},
      // As render: a compression level for another format than PNG.
      {{"model", "--in", good, "--png-compression", "3", "--out", dir.File("out.jpg")}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--out") == args.end()) args.insert(args.end(), {"--out", out});
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const HostRun run = Host(dir, args);
    EXPECT_EQ(run.status, c.status) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: model: ", 0), 0u) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_FALSE(fs::exists(out)) << joined;
  }
}

std::string ModelMapBase64(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<int>(bytes.size())).toBase64().toStdString();
}

// A 4x4 picture of four coloured quarters, rows top first.
std::vector<pendrel::test::RGBA8> ModelQuarters() {
  const pendrel::test::RGBA8 colours[4] = {{230, 30, 30, 255}, {30, 200, 40, 255}, {40, 60, 220, 255},
                                           {240, 220, 30, 255}};
  std::vector<pendrel::test::RGBA8> pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels.push_back(colours[(y / 2) * 2 + x / 2]);
  return pixels;
}

// The quarters as PNG bytes.
std::string ModelQuartersPng() {
  QImage image(4, 4, QImage::Format_RGB32);
  const auto pixels = ModelQuarters();
  for (int i = 0; i < 16; ++i) image.setPixel(i % 4, i / 4, qRgb(pixels[i][0], pixels[i][1], pixels[i][2]));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

enum class MapForm { FileBeside, Glb, DataUri, FbxEmbedded };

// The textured square as an ASCII FBX whose video object carries the PNG
// (base64 content), in FBX's own texture-coordinate order.
std::string WriteFbxSquare(const ::pendrel::test::TempDir& dir) {
  const std::string fbx =
      "; FBX 7.4.0 project file\n"
      "FBXHeaderExtension:  {\n FBXHeaderVersion: 1003\n FBXVersion: 7400\n}\n"
      "GlobalSettings:  {\n Version: 1000\n Properties70:  {\n"
      "  P: \"UnitScaleFactor\", \"double\", \"Number\", \"\",1\n }\n}\n"
      "Objects:  {\n"
      " Geometry: 1000, \"Geometry::Square\", \"Mesh\" {\n"
      "  Vertices: *12 {\n   a: -1,-1,0,1,-1,0,1,1,0,-1,1,0\n  }\n"
      "  PolygonVertexIndex: *4 {\n   a: 0,1,2,-4\n  }\n"
      "  GeometryVersion: 124\n"
      "  LayerElementNormal: 0 {\n   Version: 101\n   Name: \"\"\n"
      "   MappingInformationType: \"ByPolygonVertex\"\n   ReferenceInformationType: \"Direct\"\n"
      "   Normals: *12 {\n    a: 0,0,1,0,0,1,0,0,1,0,0,1\n   }\n  }\n"
      "  LayerElementUV: 0 {\n   Version: 101\n   Name: \"UVMap\"\n"
      "   MappingInformationType: \"ByPolygonVertex\"\n   ReferenceInformationType: \"IndexToDirect\"\n"
      "   UV: *8 {\n    a: 0,0,1,0,1,1,0,1\n   }\n   UVIndex: *4 {\n    a: 0,1,2,3\n   }\n  }\n"
      "  LayerElementMaterial: 0 {\n   Version: 101\n   Name: \"\"\n"
      "   MappingInformationType: \"AllSame\"\n   ReferenceInformationType: \"IndexToDirect\"\n"
      "   Materials: *1 {\n    a: 0\n   }\n  }\n"
      "  Layer: 0 {\n   Version: 100\n"
      "   LayerElement:  {\n    Type: \"LayerElementNormal\"\n    TypedIndex: 0\n   }\n"
      "   LayerElement:  {\n    Type: \"LayerElementUV\"\n    TypedIndex: 0\n   }\n"
      "   LayerElement:  {\n    Type: \"LayerElementMaterial\"\n    TypedIndex: 0\n   }\n  }\n }\n"
      " Model: 2000, \"Model::Square\", \"Mesh\" {\n  Version: 232\n  Properties70:  {\n  }\n }\n"
      " Material: 3000, \"Material::Quarters\", \"\" {\n  Version: 102\n  ShadingModel: \"phong\"\n"
      "  Properties70:  {\n   P: \"DiffuseColor\", \"Color\", \"\", \"A\",1,1,1\n  }\n }\n"
      " Video: 4000, \"Video::Quarters\", \"Clip\" {\n  Type: \"Clip\"\n"
      "  Filename: \"quarters-in-fbx.png\"\n  RelativeFilename: \"quarters-in-fbx.png\"\n"
      "  Content: , \"" + ModelMapBase64(ModelQuartersPng()) + "\"\n }\n"
      " Texture: 5000, \"Texture::Quarters\", \"\" {\n  Type: \"TextureVideoClip\"\n  Version: 202\n"
      "  Media: \"Video::Quarters\"\n  FileName: \"quarters-in-fbx.png\"\n"
      "  RelativeFilename: \"quarters-in-fbx.png\"\n }\n}\n"
      "Connections:  {\n C: \"OO\",2000,0\n C: \"OO\",1000,2000\n C: \"OO\",3000,2000\n"
      " C: \"OP\",5000,3000, \"DiffuseColor\"\n C: \"OO\",4000,5000\n}\n";
  const std::string path = dir.File("square.fbx");
  std::ofstream(path) << fbx;
  return path;
}

// The square of WriteSquareGltf with texture coordinates and the quarters
// as its base colour map, in one of the forms model files carry maps.
std::string WriteTexturedSquare(const ::pendrel::test::TempDir& dir, MapForm form) {
  if (form == MapForm::FbxEmbedded) return WriteFbxSquare(dir);
  const std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, -1, 0, 1, 1, 0, -1, 1, 0};
  const std::vector<float> normals(18, 0.0f);
  std::vector<float> floats = positions;
  for (int v = 0; v < 6; ++v) floats.insert(floats.end(), {0.0f, 0.0f, 1.0f});
  const std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 1, 1, 0, 0, 0};
  floats.insert(floats.end(), uv.begin(), uv.end());
  std::string geometry(floats.size() * sizeof(float), '\0');
  std::memcpy(&geometry[0], floats.data(), geometry.size());
  const std::string png = ModelQuartersPng();
  const size_t v3 = 18 * sizeof(float), v2 = 12 * sizeof(float);
  std::string buffer = geometry;
  std::string image;
  if (form == MapForm::Glb) {
    while (buffer.size() % 4) buffer += '\0';
    const size_t at = buffer.size();
    buffer += png;
    image = R"({"bufferView":3,"mimeType":"image/png"})";
    (void)at;
  } else if (form == MapForm::DataUri) {
    image = R"({"uri":"data:image/png;base64,)" + ModelMapBase64(png) + R"("})";
  } else {
    std::ofstream(dir.File("quarters.png"), std::ios::binary) << png;
    image = R"({"uri":"quarters.png"})";
  }
  const size_t pngOffset = (geometry.size() + 3) / 4 * 4;
  std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"TEXCOORD_0":2},"material":0}]}],)"
      R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
      R"("textures":[{"source":0}],"images":[)" + image + R"(],)";
  if (form == MapForm::Glb)
    json += R"("buffers":[{"byteLength":)" + std::to_string(buffer.size()) + R"(}],)";
  else
    json += R"("buffers":[{"byteLength":)" + std::to_string(geometry.size()) +
            R"(,"uri":"data:application/octet-stream;base64,)" + ModelMapBase64(geometry) + R"("}],)";
  json += R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(v3) + R"(},)" +
          R"({"buffer":0,"byteOffset":)" + std::to_string(v3) + R"(,"byteLength":)" + std::to_string(v3) + R"(},)" +
          R"({"buffer":0,"byteOffset":)" + std::to_string(2 * v3) + R"(,"byteLength":)" + std::to_string(v2) + "}";
  if (form == MapForm::Glb)
    json += R"(,{"buffer":0,"byteOffset":)" + std::to_string(pngOffset) + R"(,"byteLength":)" +
            std::to_string(png.size()) + "}";
  json += R"(],"accessors":[{"bufferView":0,"componentType":5126,"count":6,"type":"VEC3","min":[-1,-1,0],"max":[1,1,0]},)"
          R"({"bufferView":1,"componentType":5126,"count":6,"type":"VEC3"},)"
          R"({"bufferView":2,"componentType":5126,"count":6,"type":"VEC2"}]})";
  if (form != MapForm::Glb) {
    const std::string path = dir.File(form == MapForm::DataUri ? "square-uri.gltf" : "square-file.gltf");
    std::ofstream(path) << json;
    return path;
  }
  while (json.size() % 4) json += ' ';
  while (buffer.size() % 4) buffer += '\0';
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string glb = "glTF" + u32(2) + u32(static_cast<uint32_t>(12 + 8 + json.size() + 8 + buffer.size())) +
                          u32(static_cast<uint32_t>(json.size())) + "JSON" + json +
                          u32(static_cast<uint32_t>(buffer.size())) + std::string("BIN\0", 4) + buffer;
  const std::string path = dir.File("square.glb");
  std::ofstream(path, std::ios::binary) << glb;
  return path;
}

// A square OBJ whose material's diffuse map is `map`.
std::string WriteObjWithMap(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& map) {
  std::ofstream(dir.File(name + ".mtl")) << "newmtl M\nKd 0.8 0.8 0.8\nmap_Kd " << map << "\n";
  const std::string path = dir.File(name + ".obj");
  std::ofstream(path) << "mtllib " << name << ".mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                      << "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl M\nf 1/1/1 2/2/1 3/3/1 4/4/1\n";
  return path;
}

// The same square as COLLADA, its effect's diffuse texture the image `map`.
std::string WriteDaeWithMap(const ::pendrel::test::TempDir& dir, const std::string& name, const std::string& map) {
  const std::string path = dir.File(name + ".dae");
  std::ofstream(path)
      << R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Y_UP</up_axis></asset>
  <library_images><image id="map-image"><init_from>)" << map << R"(</init_from></image></library_images>
  <library_effects><effect id="map-effect"><profile_COMMON>
    <newparam sid="map-surface"><surface type="2D"><init_from>map-image</init_from></surface></newparam>
    <newparam sid="map-sampler"><sampler2D><source>map-surface</source></sampler2D></newparam>
    <technique sid="common"><lambert><diffuse><texture texture="map-sampler" texcoord="UVMap"/></diffuse></lambert></technique>
  </profile_COMMON></effect></library_effects>
  <library_materials><material id="map-material"><instance_effect url="#map-effect"/></material></library_materials>
  <library_geometries><geometry id="square-mesh"><mesh>
    <source id="positions"><float_array id="positions-array" count="12">-1 -1 0 1 -1 0 1 1 0 -1 1 0</float_array>
      <technique_common><accessor source="#positions-array" count="4" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <source id="normals"><float_array id="normals-array" count="3">0 0 1</float_array>
      <technique_common><accessor source="#normals-array" count="1" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <source id="uv"><float_array id="uv-array" count="8">0 0 1 0 1 1 0 1</float_array>
      <technique_common><accessor source="#uv-array" count="4" stride="2">
        <param name="S" type="float"/><param name="T" type="float"/>
      </accessor></technique_common></source>
    <vertices id="vertices"><input semantic="POSITION" source="#positions"/></vertices>
    <triangles material="map" count="2">
      <input semantic="VERTEX" source="#vertices" offset="0"/>
      <input semantic="NORMAL" source="#normals" offset="1"/>
      <input semantic="TEXCOORD" source="#uv" offset="2" set="0"/>
      <p>0 0 0 1 0 1 2 0 2 0 0 0 2 0 2 3 0 3</p>
    </triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="scene"><node id="square">
    <instance_geometry url="#square-mesh"><bind_material><technique_common>
      <instance_material symbol="map" target="#map-material">
        <bind_vertex_input semantic="UVMap" input_semantic="TEXCOORD" input_set="0"/>
      </instance_material>
    </technique_common></bind_material></instance_geometry>
  </node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#scene"/></scene>
</COLLADA>
)";
  return path;
}

// The largest difference of any channel between two pictures of one size.
int ModelWorstDifference(const QImage& one, const QImage& other) {
  const QImage a = one.convertToFormat(QImage::Format_ARGB32), b = other.convertToFormat(QImage::Format_ARGB32);
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
      worst = std::max({worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                        std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
    }
  return worst;
}

int ModelColourSpread(const QImage& picture) {
  int lo = 255, hi = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      if (c.alpha() < 255) continue;
      for (int v : {c.red(), c.green(), c.blue()}) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    }
  return hi - lo;
}

TEST(ExampleHostModel, MapsDrawFromEveryFormModelFilesCarryThem) {
  ::pendrel::test::TempDir dir;
  const std::string reference = dir.File("file.png");
  const HostRun first =
      Host(dir, {"model", "--in", WriteTexturedSquare(dir, MapForm::FileBeside), "--out", reference, "--size", "40x40"});
  ASSERT_EQ(first.status, 0) << first.err;
  const QImage expected = QImage(QString::fromStdString(reference)).convertToFormat(QImage::Format_ARGB32);
  ASSERT_GT(ModelColourSpread(expected), 100) << "the quarters are drawn";
  for (const MapForm form : {MapForm::Glb, MapForm::DataUri, MapForm::FbxEmbedded}) {
    const std::string in = WriteTexturedSquare(dir, form);
    const std::string out = dir.File("form.png");
    const HostRun run = Host(dir, {"model", "--in", in, "--out", out, "--size", "40x40"});
    ASSERT_EQ(run.status, 0) << in << "\n" << run.err;
    EXPECT_EQ(run.err, "") << in;
    EXPECT_LE(ModelWorstDifference(QImage(QString::fromStdString(out)), expected), 2) << in;
  }
}

// TGA maps, one of the most common kinds, mostly written without the
// footer: an OBJ's and a COLLADA file's draw as with the same map in PNG.
TEST(ExampleHostModel, TgaMapsDrawAsTheSameMapInPng) {
  ::pendrel::test::TempDir dir;
  std::ofstream(dir.File("quarters.png"), std::ios::binary) << ModelQuartersPng();
  pendrel::test::TgaLayout runLength;
  runLength.imageType = 10;
  runLength.depth = 24;
  runLength.alphaBits = 0;
  std::ofstream(dir.File("quarters.tga"), std::ios::binary) << pendrel::test::EncodeTga(ModelQuarters(), 4, 4, runLength);
  pendrel::test::TgaLayout topDown;
  topDown.topToBottom = true;
  std::ofstream(dir.File("Quarters-Top.TGA"), std::ios::binary) << pendrel::test::EncodeTga(ModelQuarters(), 4, 4, topDown);
  const struct {
    const char* kind;
    std::string (*write)(const ::pendrel::test::TempDir&, const std::string&, const std::string&);
  } kinds[] = {{"obj", WriteObjWithMap}, {"dae", WriteDaeWithMap}};
  for (const auto& kind : kinds) {
    const std::string pngOut = dir.File(std::string(kind.kind) + "-png.png");
    const HostRun png = Host(dir, {"model", "--in", kind.write(dir, std::string(kind.kind) + "-png", "quarters.png"),
                                   "--out", pngOut, "--size", "40x40"});
    ASSERT_EQ(png.status, 0) << png.err;
    const QImage expected(QString::fromStdString(pngOut));
    ASSERT_GT(ModelColourSpread(expected), 20) << kind.kind << ": the quarters are drawn";
    for (const char* map : {"quarters.tga", "Quarters-Top.TGA"}) {
      const std::string tgaOut = dir.File(std::string(kind.kind) + "-tga.png");
      const HostRun tga = Host(dir, {"model", "--in", kind.write(dir, std::string(kind.kind) + "-tga", map), "--out",
                                     tgaOut, "--size", "40x40"});
      ASSERT_EQ(tga.status, 0) << tga.err;
      EXPECT_EQ(tga.err, "") << kind.kind << " " << map;
      const QImage picture(QString::fromStdString(tgaOut));
      EXPECT_GT(ModelColourSpread(picture), 20) << kind.kind << " " << map << ": not drawn in plain grey";
      EXPECT_LE(ModelWorstDifference(picture, expected), 2) << kind.kind << " " << map;
    }
  }
}

// Files that would crash or hang a reader, or frame nothing, are refused
// (a hang meets the test's time limit); maps that cannot be read leave the model drawn without
// them, said in one line.
TEST(ExampleHostModel, HostileFilesAreRefusedAndUnreadableMapsSaid) {
  ::pendrel::test::TempDir dir;
  std::string deep = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
  const int kNesting = 30000;
  for (int n = 0; n < kNesting; ++n)
    deep += (n ? "," : "") + (n + 1 < kNesting ? R"({"children":[)" + std::to_string(n + 1) + "]}" : std::string("{}"));
  deep += "]}";
  std::ofstream(dir.File("deep.gltf")) << deep;
  std::ofstream(dir.File("claims.off")) << "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  std::ofstream(dir.File("claims.ply")) << "ply\nformat ascii 1.0\nelement vertex 353535235358\nproperty float x\n"
                                        << "property float y\nproperty float z\nend_header\n0 0 0\n";
  std::ofstream(dir.File("huge.obj")) << "v -3e38 -3e38 -3e38\nv 3e38 -3e38 3e38\nv 3e38 3e38 -3e38\nf 1 2 3\n";
  ASSERT_EQ(::mkfifo(dir.File("fifo.png").c_str(), 0600), 0);
  fs::create_directory(dir.File("folder.png"));
  const struct {
    std::string in;
    int status;
    std::string said;  // in the error or the warning
  } cases[] = {
      {dir.File("deep.gltf"), 1, "nested deeper than"},
      {dir.File("claims.off"), 1, "more vertices and faces than the file holds"},
      {dir.File("claims.ply"), 1, "more elements than the file holds"},
      {dir.File("huge.obj"), 1, "single precision"},
      {dir.File("fifo.png"), 1, "fifo.png"},
      {WriteObjWithMap(dir, "fifo", "fifo.png"), 0, "fifo.png"},
      {WriteObjWithMap(dir, "folder", "folder.png"), 0, "folder.png"},
      {WriteObjWithMap(dir, "device", "/dev/zero"), 0, "/dev/zero"},
      {WriteObjWithMap(dir, "missing", "missing.png"), 0, "missing.png"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.File("out.png");
    fs::remove(out);
    const HostRun run = Host(dir, {"model", "--in", c.in, "--out", out, "--size", "32x32"});
    EXPECT_EQ(run.status, c.status) << c.in << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.in << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    EXPECT_EQ(fs::exists(out), c.status == 0) << c.in;
  }
  // Positions that are no finite float are refused, not drawn as nothing.
  for (const auto& c : ::pendrel::test::NonFiniteModels()) {
    const std::string in = dir.Write(c.name, c.bytes);
    const std::string out = dir.File("out.png");
    fs::remove(out);
    const HostRun run = Host(dir, {"model", "--in", in, "--out", out, "--size", "32x32"});
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
    EXPECT_NE(run.err.find(::pendrel::test::kNonFiniteReason), std::string::npos) << c.name << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

// Model files that crashed the application, asked for gigabytes or kept it
// busy for minutes: `model` refuses each in one line within seconds, and no
// process of the run (the host, its import process) grows past the bound.
TEST(ExampleHostModel, HostileFilesAreRefusedWithinTheImportBounds) {
  ::pendrel::test::TempDir dir;
  const std::string fbxHead =
      "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
      "Objects:  {\n\tGeometry: 1000, \"Geometry::tri\", \"Mesh\" {\n\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n"
      "\t\t}\n\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
      "\tModel: 2000, \"Model::tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\nConnections:  {\n";
  std::string loopCr = fbxHead + "\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,2000\n\tC: \"OO\",2000,0\n}\n";
  for (char& c : loopCr)
    if (c == '\n') c = '\r';
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"loop-cr.fbx", loopCr},
      {"loop-zero.fbx", fbxHead + "\tC: \"OO\",1000,2000\n\tC: \"OO\",02000,2000\n\tC: \"OO\",2000,0\n}\n"},
      {"list.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                   "element face 1\nproperty list uint int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n"
                   "400000000 0 1 2\n"},
      {"mesh.x", "xof 0303txt 0032\nMesh {\n 300000000;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n"
                 " 3;0,1,2;;\n}\n"},
      {"vertices.ase", "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n *NODE_NAME \"a\"\n *MESH {\n"
                       "  *MESH_NUMVERTEX 100000000\n  *MESH_NUMFACES 1\n  *MESH_VERTEX_LIST {\n"
                       "   *MESH_VERTEX 0 0 0 0\n  }\n }\n}\n"},
  };
  for (const auto& c : cases) {
    const std::string in = dir.Write(c.name, c.content);
    const std::string out = dir.File("out.png");
    const HostRun run = kavo::pendrel::enginetest::HostMeasured(dir, {"model", "--in", in, "--out", out});
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: model: cannot read " + in + ": ", 0), 0u) << c.name << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line: " << run.err;
    EXPECT_LT(run.seconds, 20.0) << c.name;
    // The import's bound and what the host itself holds (a sanitized
    // host holds much more than a release one).
    EXPECT_LT(run.peakKilobytes, (1024 + 600) * 1024) << c.name;
    EXPECT_FALSE(fs::exists(out)) << c.name;
  }
}

// `model` refuses an output that would replace the model, a file its
// reader opened beside it or a map, and `audio` one over its sound, in one
// line naming both; the inputs stay as they were.
TEST(ExampleHostModel, OutputsOverTheInputsAreRefused) {
  ::pendrel::test::TempDir dir;
  std::ofstream(dir.File("quarters.png"), std::ios::binary) << ModelQuartersPng();
  const std::string obj = WriteObjWithMap(dir, "square", "quarters.png");
  const std::string mtl = dir.File("square.mtl");
  const std::string map = dir.File("quarters.png");
  pendrel::host::WavAudio sound;
  sound.channels = 1;
  sound.sampleRate = 8000;
  sound.samples.assign(800, 1000);
  const std::string wav = dir.Write("in.wav", pendrel::host::WavBytes(sound));
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  } rows[] = {
      {"the model", {"model", "--in", obj, "--out", obj}, "model: the output " + obj + " would replace " + obj + ", the model file"},
      {"its MTL", {"model", "--in", obj, "--out", mtl}, "would replace " + mtl + ", a file the model reads"},
      {"its map", {"model", "--in", obj, "--out", map}, "would replace " + map + ", a map of the model"},
      {"the sound", {"audio", "--in", wav, "--out", wav, "--set", "gain=50"},
       "audio: the output " + wav + " would replace " + wav + ", the input sound"},
  };
  const std::string objBytes = kavo::pendrel::enginetest::ReadFile(obj);
  const std::string mtlBytes = kavo::pendrel::enginetest::ReadFile(mtl);
  const std::string mapBytes = kavo::pendrel::enginetest::ReadFile(map);
  const std::string wavBytes = kavo::pendrel::enginetest::ReadFile(wav);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HostRun run = Host(dir, row.args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    EXPECT_EQ(kavo::pendrel::enginetest::ReadFile(obj), objBytes);
    EXPECT_EQ(kavo::pendrel::enginetest::ReadFile(mtl), mtlBytes);
    EXPECT_EQ(kavo::pendrel::enginetest::ReadFile(map), mapBytes);
    EXPECT_EQ(kavo::pendrel::enginetest::ReadFile(wav), wavBytes);
  }
  const HostRun beside = Host(dir, {"model", "--in", obj, "--out", dir.File("beside.png"), "--size", "16x16"});
  EXPECT_EQ(beside.status, 0) << beside.err;
}

// An output that is a link to standard output, sent to a file: the picture
// is written through the descriptor into that file, the link stays, and
// the status line goes to standard error.
TEST(ExampleHostModel, ALinkToStandardOutputIsWrittenThrough) {
  ::pendrel::test::TempDir dir;
  const std::string model = WriteSquareGltf(dir);
  const std::string link = dir.File("to-stdout.png");
  fs::create_symlink("/proc/self/fd/1", link);
  const HostRun run = Host(dir, {"model", "--in", model, "--out", link, "--size", "16x16"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(run.out.rfind("\x89PNG", 0), 0u) << "the picture is standard output";
  QImage picture;
  EXPECT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(run.out.data()), static_cast<int>(run.out.size())));
  EXPECT_EQ(picture.width(), 16);
  EXPECT_EQ(run.err.rfind("Wrote ", 0), 0u) << run.err;
}

}  // namespace
