// Model files built to crash, hang or exhaust the importer are refused with
// a reason, from a file and from memory; maps that are no regular files are
// kept as names only; maps the file carries come with their pixels.
#include <sys/resource.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "siblings/project/assets/ImageAsset.h"
#include "siblings/project/assets/Model3DFileImporter.h"
#include "siblings/project/assets/OffCountsCheck.h"
#include "siblings/project/assets/PlyHeaderCheck.h"
#include "tests/support/NonFiniteModels.h"
#include "tests/support/TempDir.h"

namespace {

using namespace kavo::project;

std::string HostileDeepGltf(int nesting) {
  std::string json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)";
  for (int n = 0; n < nesting; ++n)
    json += (n ? "," : "") + (n + 1 < nesting ? R"({"children":[)" + std::to_string(n + 1) + "]}" : std::string("{}"));
  return json + "]}";
}

// The same tree under the key "n\u006fdes", with repeated keys before it
// and a second, flat "nodes" after it.
std::string HostileEscapedGltf(int nesting) {
  std::string json = HostileDeepGltf(nesting);
  const std::string key = R"(}],"nodes":[)";
  json.replace(json.find(key), key.size(), R"(}],"a":[1],"a":{"b":2},"n\u006fdes":[)");
  json.replace(json.size() - 2, 2, R"(],"nodes":[{}]})");
  return json;
}

// Three corners, a triangle, then a face whose corner list is empty.
std::string HostileZeroCornerPly(bool binary) {
  std::string ply = std::string("ply\nformat ") + (binary ? "binary_little_endian" : "ascii") +
                    " 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  if (!binary) return ply + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n0\n";
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  ply.append(reinterpret_cast<const char*>(corners), sizeof corners);
  const int32_t indices[3] = {0, 1, 2};
  ply += '\x03';
  ply.append(reinterpret_cast<const char*>(indices), sizeof indices);
  return ply + '\0';
}

// One triangle's corners and an index buffer, one primitive of `mode`
// drawing `count` indices of it (or, not `indexed`, `count` vertices).
std::string HostilePrimitiveGltf(int mode, int count, bool indexed = true) {
  const std::string buffer = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAAABAAIAAAA=";  // 9 floats, indices 0 1 2, pad
  const std::string n = std::to_string(count);
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"mode":)" +
         std::to_string(mode) + (indexed ? R"(,"indices":1)" : "") +
         R"(}]}],"buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)" + buffer +
         R"("}],"bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
         R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" +
         (indexed ? std::string("3") : n) + R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
         R"({"bufferView":1,"componentType":5123,"count":)" + n + R"(,"type":"SCALAR"}]})";
}

// A GLB container: its header, a JSON chunk and a binary chunk, with the
// lengths it declares given apart from the bytes it holds.
std::string HostileGlb(uint32_t declaredTotal, uint32_t jsonLength, uint32_t binaryLength, bool fixTotal) {
  auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  std::string json = R"({"asset":{"version":"2.0"}})";
  json.resize((json.size() + 3) / 4 * 4, ' ');
  std::string body = word(jsonLength) + "JSON" + json + word(binaryLength) + std::string("BIN\0", 4) + "abcd";
  const uint32_t total = fixTotal ? static_cast<uint32_t>(12 + body.size()) : declaredTotal;
  return "glTF" + word(2) + word(total) + body;
}

// A GLB container of one JSON chunk holding `json`.
std::string GlbOf(std::string json) {
  auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  json.resize((json.size() + 3) / 4 * 4, ' ');
  return "glTF" + word(2) + word(static_cast<uint32_t>(20 + json.size())) + word(static_cast<uint32_t>(json.size())) +
         "JSON" + json;
}

// Three corners and one face whose list claims `count` corners.
std::string HostileListCountPly(uint32_t count) {
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                    "property float z\nelement face 1\nproperty list uint int vertex_indices\nend_header\n";
  const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  ply.append(reinterpret_cast<const char*>(corners), sizeof corners);
  ply.append(reinterpret_cast<const char*>(&count), 4);
  const int32_t indices[3] = {0, 1, 2};
  ply.append(reinterpret_cast<const char*>(indices), sizeof indices);
  return ply;
}

// One triangle, its primitive claiming `count` triangles.
std::string HostileTrianglesDae(const std::string& count) {
  return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<library_geometries><geometry id="g"><mesh>
<source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
<technique_common><accessor source="#pa" count="3" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
<vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
<triangles count=")" + count + R"("><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
</mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

// One ASCII FBX geometry of three vertices whose polygon list is `indices`
// (the "a:" items, declared as `count` of them).
std::string HostileFbx(const std::string& indices, int count,
                       const std::string& connections = "\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,0\n") {
  return R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
Objects:  {
	Geometry: 1000, "Geometry::tri", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,1,0
		}
		PolygonVertexIndex: *)" + std::to_string(count) + R"( {
			a: )" + indices + R"(
		}
		GeometryVersion: 124
	}
	Model: 2000, "Model::tri", "Mesh" {
		Version: 232
	}
}
Connections:  {
)" + connections + R"(}
)";
}

const char kHostileTriangleObj[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

std::shared_ptr<Model3DAsset> HostileFromMemory(const std::string& bytes, const std::string& hint, std::string* error) {
  return Model3DFileImporter::ImportMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), hint,
                                           Model3DImportOptions(), error);
}

TEST(Model3DHostileImport, HostileFilesAreRefusedWithAReason) {
  ::pendrel::test::TempDir dir;
  const struct {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"deep.gltf", HostileDeepGltf(30000), "nested deeper than 256"},
      {"just-too-deep.gltf", HostileDeepGltf(Model3DFileImporter::kMaxNodeDepth + 1), "nested deeper than 256"},
      // The key spelled with an escape, keys repeated around it and a later
      // "nodes" the reader does not take.
      {"escaped-key.gltf", HostileEscapedGltf(300), "nested deeper than 256"},
      {"deep-json.gltf", "{\"a\":" + std::string(2000, '[') + std::string(2000, ']') + "}", "nested too deeply"},
      {"claims.off", "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "Damaged OFF header"},
      {"faces.off", "# comment\nOFF\n3 99999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "Damaged OFF header"},
      {"overflow.off", "OFF\n99999999999999999999999 1 0\n0 0 0\n", "Damaged OFF header"},
      // The fuzz finding: a face count that is no count once let a vertex
      // count of 16 GB through.
      {"finding.off",
       "OFF\n353535235358 1& 0\n0.0000000000000 0 0.0\n1.0000000000000 0 0\n0.0000000000000 1 0\n3 0 1 2\n",
       "Damaged OFF header: the face count \"1&\" is no count"},
      {"vertex-word.off", "OFF\n3x 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "Damaged OFF header: the vertex count \"3x\" is no count"},
      {"no-counts.off", "OFF\n", "Damaged OFF header: no vertex count"},
      // Counts glued to the keyword, or with none: the reader took them (a
      // fuzz finding, 8 GB).
      {"glued.off", "OFF335\n553235358 0\n03 0 1 2\n", "Damaged OFF header: the count \"335\" is more than the file holds"},
      {"no-keyword.off", "3 99999999 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "Damaged OFF header: the count \"99999999\""},
      // Face lines the reader skips each took one off the declared count:
      // one more than declared wrapped it (a fuzz finding).
      {"skipped-faces.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n0\nx\n",
       "Damaged OFF: more face lines without corners than the 1 faces it declares"},
      // The same without a keyword: the counts come first (a fuzz finding).
      {"skipped-faces-no-keyword.off", "3 1 0\n0 0 0\n1 0 0\n0 1 0\n\b\b\n\xff\x13\n",
       "Damaged OFF: more face lines without corners than the 1 faces it declares"},
      {"skipped-faces-2.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n\n  x\n10 0 1 2\n#\n",
       "Damaged OFF: more face lines without corners than the 2 faces it declares"},
      {"dimension.off", "nOFF\nthree\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "Damaged OFF header: the dimension \"three\" is no count"},
      {"vertices-alone.off", "OFF\n353535235358 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "Damaged OFF header: more vertices and faces than the file holds"},
      {"claims.ply", "ply\nformat ascii 1.0\nelement vertex 353535235358\nproperty float x\nend_header\n0\n",
       "Damaged PLY header"},
      // A face list of no corners: triangulation stopped the process.
      {"no-corners.ply", HostileZeroCornerPly(false), "has no corners"},
      {"no-corners-binary.ply", HostileZeroCornerPly(true), "has no corners"},
      {"huge.obj", "v -3e38 -3e38 -3e38\nv 3e38 -3e38 3e38\nv 3e38 3e38 -3e38\nf 1 2 3\n", "single precision"},
      // Strips, loops and fans of fewer indices than one face takes: the
      // reader wrote past its faces (a loop of one stopped the process on
      // an assertion) or made room for a count less 2 that wrapped.
      {"loop-of-one.gltf", HostilePrimitiveGltf(2, 1), "primitive 0 of mesh 0 is a line loop of 1 index, fewer than 2"},
      {"line-strip-of-one.gltf", HostilePrimitiveGltf(3, 1), "is a line strip of 1 index, fewer than 2"},
      {"strip-of-one.gltf", HostilePrimitiveGltf(5, 1), "is a triangle strip of 1 index, fewer than 3"},
      {"strip-of-two.gltf", HostilePrimitiveGltf(5, 2), "is a triangle strip of 2 indices, fewer than 3"},
      {"fan-of-none.gltf", HostilePrimitiveGltf(6, 0), "is a triangle fan of 0 indices, fewer than 3"},
      {"fan-of-two-vertices.gltf", HostilePrimitiveGltf(6, 2, false), "is a triangle fan of 2 vertices, fewer than 3"},
      // Counts no file of this size holds: the reader made room for them
      // and failed with no more than "std::bad_alloc".
      {"list-count.ply", HostileListCountPly(0xFFFFFFFFu),
       "Damaged PLY: a list of 4294967295 items in face 0 runs past the end of the file"},
      {"triangles.dae", HostileTrianglesDae("4000000000"),
       "Damaged COLLADA: count=\"4000000000\" at byte "},
      // Lengths past the bytes there are: the reader made room for them.
      {"total-past-the-end.glb", HostileGlb(952, 28, 4, false), "Damaged GLB: it declares 952 bytes, the file holds"},
      {"json-past-the-end.glb", HostileGlb(0, 0xFFFFFFF0u, 4, true),
       "Damaged GLB: its first chunk of 4294967280 bytes runs past its end"},
      {"binary-past-the-end.glb", HostileGlb(0, 28, 335544323u, true),
       "Damaged GLB: its second chunk of 335544323 bytes runs past its end"},
      // Polygon lists the reader refused with no reason of its own.
      {"empty-indices.fbx", HostileFbx("", 0), "Damaged FBX: the PolygonVertexIndex of geometry 0 is empty"},
      {"index-past-the-end.fbx", HostileFbx("0,1,3,-4", 4),
       "Damaged FBX: the PolygonVertexIndex of geometry 0 names vertex 3 (3), past its 3 vertices"},
      // The last index of a polygon is written bitwise-not: -4 is vertex 3.
      {"closing-index-past-the-end.fbx", HostileFbx("0,1,-4", 3),
       "Damaged FBX: the PolygonVertexIndex of geometry 0 names vertex 3 (-4), past its 3 vertices"},
      // Forty leading zeros once hid the index from the check.
      {"zeros-index.fbx", HostileFbx("0,1,-" + std::string(40, '0') + "4", 3),
       "Damaged FBX: the PolygonVertexIndex of geometry 0 names vertex 3 (-4), past its 3 vertices"},
      {"huge-index.fbx", HostileFbx("0,1,-99999999999999999999", 3),
       "names vertex 9223372036854775807 (-9223372036854775808), past its 3 vertices"},
      // Connections that loop: the reader followed them until its stack ran
      // out (a fuzz finding), of a model to itself, through a geometry, and
      // by names as older files write them.
      {"model-of-itself.fbx", HostileFbx("0,1,-3", 3, "\tC: \"OO\",2000,2000\n\tC: \"OO\",2000,0\n"),
       "Damaged FBX: object 2000 is connected into a loop of its own parents"},
      {"loop-through-geometry.fbx",
       HostileFbx("0,1,-3", 3, "\tC: \"OO\",1000,2000\n\tC: \"OO\", 2000, 1000\n\tC: \"OO\",2000,0\n"),
       "Damaged FBX: object "},
      {"loop-by-names.fbx",
       HostileFbx("0,1,-3", 3,
                  "\tConnect: \"OO\", \"Model::tri\", \"Model::b\"\n\tConnect: \"OO\", \"Model::b\", \"Model::tri\"\n"),
       "is connected into a loop of its own parents"},
      // JSON cut short, the word "apply" in it: no glTF reader knew the
      // bytes, and the PLY reader, finding "ply", refused them as its own.
      {"cut-short.glb", GlbOf(R"({"asset":{"version":"2.0"},"apply)"), "GLTF: JSON parse error"},
      {"cut-short.gltf", R"({"asset":{"version":"2.0"},"apply)", "GLTF: JSON parse error"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.content);
    std::string error;
    EXPECT_FALSE(Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(),
                                                 &error))
        << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    const std::string name = c.name;
    error.clear();
    EXPECT_FALSE(HostileFromMemory(c.content, name.substr(name.rfind('.') + 1), &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << " in memory: " << error;
  }

  // Sound files of the same kinds still load: counts the file holds,
  // large but framable coordinates; a tree at the limit is not refused
  // for its depth.
  const struct {
    const char* name;
    std::string content;
  } sound[] = {
      {"tri.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      // Faces of no corners that the readers leave out.
      {"empty-face.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n0\n"},
      {"bare-f.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf\n"},
      // A skipped line, then a face, among blank lines.
      {"skipped-then-face.off", "OFF\n3 2 0\n\n0 0 0\n1 0 0\n0 1 0\n0\n\n3 0 1 2\n"},
      {"large.obj", "v -1e30 -1e30 0\nv 1e30 -1e30 0\nv 0 1e30 0\nf 1 2 3\n"},
      // The smallest strip and fan, and triangles without indices.
      {"strip-of-three.gltf", HostilePrimitiveGltf(5, 3)},
      {"fan-of-three.gltf", HostilePrimitiveGltf(6, 3)},
      {"unindexed.gltf", HostilePrimitiveGltf(4, 3, false)},
      {"list-count.ply", HostileListCountPly(3)},
      {"triangles.dae", HostileTrianglesDae("1")},
      {"tri.fbx", HostileFbx("0,1,-3", 3)},
      {"quad-of-three.fbx", HostileFbx("0,1,2,-1", 4)},
  };
  for (const auto& c : sound) {
    std::string error;
    const std::string path = dir.Write(c.name, c.content);
    EXPECT_TRUE(Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(),
                                                &error))
        << c.name << ": " << error;
    const std::string name = c.name;
    EXPECT_TRUE(HostileFromMemory(c.content, name.substr(name.rfind('.') + 1), &error)) << c.name << ": " << error;
  }
  std::string error;
  Model3DFileImporter::ImportFile(QString::fromStdString(dir.Write("limit.gltf", HostileDeepGltf(Model3DFileImporter::kMaxNodeDepth))).toStdWString(),
                                  Model3DImportOptions(), &error);
  EXPECT_EQ(error.find("nested"), std::string::npos) << error;
}

// Each OFF count is judged on its own: a word that is no count refuses the
// header, whatever the other counts say, before the reader sizes anything.
TEST(Model3DHostileImport, OffCountsAreJudgedEachOnItsOwn) {
  const struct {
    std::string header;
    bool plausible;
  } cases[] = {
      {"OFF\n353535235358 1& 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
      {"OFF\n3 1& 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
      {"OFF\n3& 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
      {"OFF\n3\n", false},
      {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true},
      {"COFF # counts follow\n3 1 0\n0 0 0 1 1 1 1\n1 0 0 1 1 1 1\n0 1 0 1 1 1 1\n3 0 1 2\n", true},
      {"nOFF\n3\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true},
      // Counts glued to the keyword or with none: the first vertex's
      // coordinates that follow them are no counts, however large.
      {"OFF3 1 0\n5000 0 0\n0 5000 0\n0 0 5000\n3 0 1 2\n", true},
      {"3 1 0\n5000 0 0\n0 5000 0\n0 0 5000\n3 0 1 2\n", true},
      {"nOFF3 3 1 0\n5000 0 0\n0 5000 0\n0 0 5000\n3 0 1 2\n", true},
      {"OFF3 1 5000\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.header.data());
    EXPECT_EQ(OffCountsPlausible(bytes, c.header.size(), c.header.size(), &error), c.plausible) << c.header << error;
    EXPECT_EQ(error.empty(), c.plausible) << c.header;
  }
}

// The fuzz finding through the importer: refused at once, without the
// 16 GB its vertex count once cost.
TEST(Model3DHostileImport, OffFindingIsRefusedFast) {
  const std::string finding =
      "OFF\n353535235358 1& 0\n0.0000000000000 0 0.0\n1.0000000000000 0 0\n0.0000000000000 1 0\n3 0 1 2\n";
  ASSERT_EQ(finding.size(), 92u);
  std::string error;
  const auto* bytes = reinterpret_cast<const uint8_t*>(finding.data());
  ASSERT_FALSE(OffCountsPlausible(bytes, finding.size(), finding.size(), &error)) << "the reader would take 16 GB";
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(HostileFromMemory(finding, "off", &error));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(seconds, 1.0);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 100 * 1024) << "kilobytes";
  EXPECT_EQ(error, "Damaged OFF header: the face count \"1&\" is no count");
}

// A position that is no finite float refuses the file, from a file and from
// memory, in every format; texture coordinates and normals that are none
// are drawn as 0 and the model loads.
TEST(Model3DHostileImport, NonFinitePositionsRefuseTheFile) {
  ::pendrel::test::TempDir dir;
  for (const auto& c : ::pendrel::test::NonFiniteModels()) {
    const std::string name = c.name;
    const std::string path = dir.Write(name, c.bytes);
    std::string error;
    EXPECT_FALSE(Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(),
                                                 &error))
        << name;
    EXPECT_EQ(error.rfind(::pendrel::test::kNonFiniteReason, 0), 0u) << name << ": " << error;
    error.clear();
    EXPECT_FALSE(HostileFromMemory(c.bytes, name.substr(name.rfind('.') + 1), &error)) << name;
    EXPECT_EQ(error.rfind(::pendrel::test::kNonFiniteReason, 0), 0u) << name << " in memory: " << error;
  }
  std::string error;
  const auto asset = HostileFromMemory("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt inf nan\nvn nan 0 1e39\nf 1/1/1 2/1/1 3/1/1\n",
                                       "obj", &error);
  ASSERT_TRUE(asset) << error;
  ASSERT_EQ(asset->GeometryBatches().size(), 1u);
  const std::vector<float>& data = asset->GeometryBatches()[0]->FloatData();
  ASSERT_EQ(data.size(), 3u * GeometryBatch::kFloatsPerVertex);
  for (float v : data) EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(data[GeometryBatch::kFloatsPerVertex], 1.0f) << "the second corner's x stays";
}

TEST(Model3DHostileImport, OnlyRegularFilesAreOpened) {
  ::pendrel::test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("model.obj").c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(Model3DFileImporter::ImportFile(QString::fromStdString(dir.File("model.obj")).toStdWString(),
                                               Model3DImportOptions(), &error));
  EXPECT_EQ(error, "not a regular file");
  // An MTL that is a FIFO is skipped: the geometry still loads.
  ASSERT_EQ(::mkfifo(dir.File("fifo.mtl").c_str(), 0600), 0);
  const std::string obj = dir.Write("fifo.obj", std::string("mtllib fifo.mtl\n") + kHostileTriangleObj);
  EXPECT_TRUE(Model3DFileImporter::ImportFile(QString::fromStdString(obj).toStdWString(), Model3DImportOptions(),
                                              &error))
      << error;
  // Maps that are a FIFO, a folder or a device are never read as pictures.
  std::filesystem::create_directory(dir.File("folder.png"));
  for (const std::string& map : {dir.File("fifo.mtl"), dir.File("folder.png"), std::string("/dev/zero")}) {
    const auto image = ImageAsset::Create(QString::fromStdString(map).toStdWString());
    EXPECT_FALSE(image->IsAvailable()) << map;
  }
  // Bytes in memory open nothing beside them.
  error.clear();
  const auto fromMemory = HostileFromMemory(std::string("mtllib ") + dir.File("fifo.mtl") + "\n" + kHostileTriangleObj, "obj", &error);
  EXPECT_TRUE(fromMemory) << error;
}

// Text whose only line break is its first or last byte fills the reader's
// line buffer to the last byte: nothing may read past it (the sanitizer's
// strict string checks fail the test), and sound files of one line still
// load, from a file and from memory.
TEST(Model3DHostileImport, TextOfOneLineIsNeverReadPastItsEnd) {
  ::pendrel::test::TempDir dir;
  const std::string stlTriangle =
      "solid t facet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 endloop endfacet endsolid t";
  std::string binaryStl(80, 'x');
  const uint32_t one = 1;
  const float facet[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  binaryStl += std::string(reinterpret_cast<const char*>(&one), 4) +
               std::string(reinterpret_cast<const char*>(facet), sizeof facet) + std::string(2, '\0');
  const struct {
    const char* name;
    std::string content;
    size_t vertices;  // 0: refused or loaded, either is sound
  } cases[] = {
      {"fuzz.obj", "pOFheade\xff\xff\xff\xff\xff\xff\xff\xff\x13" "1 2\n", 0},
      {"fuzz-tail.obj", "pOFheade\xff\xff\xff\xff\xff\xff\xff\xff\x13" "1 2", 0},
      {"points.obj", "p 1 2 3 4 5 6 7 8 9\n", 0},
      {"face-cr.obj", "f 1 2 3 4 5 6 7 8 9\r", 0},
      {"lead.obj", "\nf 1 2 3 4 5 6 7 8 9", 0},
      {"none.obj", "l 1 2 3 4 5 6 7 8 9", 0},
      {"one-line.off", "OFF 3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 2\n", 0},
      {"tail.off", "OFF\n3 1 0 0 0 0 1 0 0 0 1 0 3 0 1 2", 0},
      {"one-line.ply", "ply format ascii 1.0 element vertex 3 2\n", 0},
      {"tail.ply", "ply\nformat ascii 1.0 element vertex 3 property float x end_header 1", 0},
      {"tail.stl", "solid t facet normal 0 0 1 outer loop vertex 0 0 1", 0},
      {"one-line.stl", stlTriangle + "\n", 3},
      {"no-break.stl", stlTriangle, 3},
      {"binary.stl", binaryStl, 3},
  };
  const auto vertexCount = [](const Model3DAsset& asset) {
    size_t count = 0;
    for (const auto& batch : asset.GeometryBatches()) count += batch->VertexCount();
    return count;
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    const std::string path = dir.Write(name, c.content);
    std::string fileError, memoryError;
    const auto fromFile =
        Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(), &fileError);
    const auto fromMemory = HostileFromMemory(c.content, name.substr(name.rfind('.') + 1), &memoryError);
    if (c.vertices) {
      ASSERT_TRUE(fromFile) << name << ": " << fileError;
      ASSERT_TRUE(fromMemory) << name << " in memory: " << memoryError;
      EXPECT_EQ(vertexCount(*fromFile), c.vertices) << name;
      EXPECT_EQ(vertexCount(*fromMemory), c.vertices) << name;
    } else {
      EXPECT_TRUE(fromFile || !fileError.empty()) << name;
      EXPECT_TRUE(fromMemory || !memoryError.empty()) << name;
    }
  }
}

std::string HostilePngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

TEST(Model3DHostileImport, EmbeddedMapsComeWithTheirPixelsUnderTheModelsKey) {
  ::pendrel::test::TempDir dir;
  QImage image(3, 2, QImage::Format_RGB32);
  image.fill(qRgb(10, 200, 30));
  image.setPixel(2, 1, qRgb(250, 5, 6));
  const std::string png = HostilePngBytes(image);
  const float floats[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1};
  std::string buffer(reinterpret_cast<const char*>(floats), sizeof(floats));
  const size_t pngOffset = buffer.size();
  buffer += png;
  while (buffer.size() % 4) buffer += '\0';
  std::string json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
      R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"TEXCOORD_0":1},"material":0}]}],)"
      R"("materials":[{"pbrMetallicRoughness":{"baseColorTexture":{"index":0}}}],)"
      R"("textures":[{"source":0}],"images":[{"bufferView":2,"mimeType":"image/png"}],)"
      R"("buffers":[{"byteLength":)" + std::to_string(buffer.size()) + R"(}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":24},)"
      R"({"buffer":0,"byteOffset":)" + std::to_string(pngOffset) + R"(,"byteLength":)" + std::to_string(png.size()) +
      R"(}],"accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},)"
      R"({"bufferView":1,"componentType":5126,"count":3,"type":"VEC2"}]})";
  while (json.size() % 4) json += ' ';
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string glb = "glTF" + u32(2) + u32(static_cast<uint32_t>(28 + json.size() + buffer.size())) +
                          u32(static_cast<uint32_t>(json.size())) + "JSON" + json +
                          u32(static_cast<uint32_t>(buffer.size())) + std::string("BIN\0", 4) + buffer;
  const std::string path = dir.Write("tri.glb", glb);
  std::string error;
  const auto asset =
      Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(), &error);
  ASSERT_TRUE(asset) << error;
  ASSERT_FALSE(asset->Materials().empty());
  const auto& material = *asset->Materials()[0];
  EXPECT_EQ(std::wstring(material.TextureMapFilename(Model3DMaterial::DiffuseMap)),
            QString::fromStdString(path).toStdWString() + L"*0");
  const auto& map = material.EmbeddedMap(Model3DMaterial::DiffuseMap);
  ASSERT_TRUE(map);
  const auto pixels = map->GetPixels(ZyChannelDataType_UInt8, 0, 0, false);
  ASSERT_EQ(pixels.status, ImagePixels_Read);
  ASSERT_EQ(pixels.width, 3);
  ASSERT_EQ(pixels.height, 2);
  const uint8_t* last = pixels.pixels.get() + pixels.rowBytes + 2 * 4;  // B, G, R, A
  EXPECT_EQ(last[2], 250);
  EXPECT_EQ(last[1], 5);
  EXPECT_EQ(pixels.pixels.get()[1], 200);

  // The same bytes from memory: a key of their own, the same pixels.
  const auto memory = HostileFromMemory(glb, "glb", &error);
  ASSERT_TRUE(memory) << error;
  const auto& memoryMaterial = *memory->Materials()[0];
  EXPECT_TRUE(memoryMaterial.EmbeddedMap(Model3DMaterial::DiffuseMap));
  EXPECT_NE(std::wstring(memoryMaterial.TextureMapFilename(Model3DMaterial::DiffuseMap)).find(L"*0"),
            std::wstring::npos);
}

// The loop of connections in the spellings that once got round the check
// before the reader: CR line ends, two connections on a line, an id with a
// leading zero, a form feed, a comment inside.
std::string HostileFbxLoop(const std::string& spelling) {
  std::string fbx = HostileFbx("0,1,-3", 3, "\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,2000\n\tC: \"OO\",2000,0\n");
  if (spelling == "cr") {
    for (char& c : fbx)
      if (c == '\n') c = '\r';
  } else if (spelling == "one-line") {
    const std::string two = "\tC: \"OO\",1000,2000\n\tC: \"OO\",2000,2000\n";
    fbx.replace(fbx.find(two), two.size(), "\tC: \"OO\",1000,2000\tC: \"OO\",2000,2000\n");
  } else if (spelling == "zero") {
    fbx.replace(fbx.find("\"OO\",2000,2000"), 14, "\"OO\",02000,2000");
  } else if (spelling == "form-feed") {
    fbx.replace(fbx.find("\tC: \"OO\",2000,2000"), 1, "\f");
  } else if (spelling == "comment") {
    fbx.replace(fbx.find("\"OO\",2000,2000"), 14, "\"OO\",2000, ; a comment\n2000");
  }
  return fbx;
}

std::string HostileAsciiPlyList(const std::string& count) {
  return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
         "element face 1\nproperty list uint int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n" +
         count + " 0 1 2\n";
}

std::string HostileX(const std::string& count) {
  return "xof 0303txt 0032\nMesh {\n " + count + ";\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n 3;0,1,2;;\n}\n";
}

std::string HostileAse(const std::string& vertices, const std::string& faces) {
  return "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n *NODE_NAME \"a\"\n *MESH {\n  *MESH_NUMVERTEX " + vertices +
         "\n  *MESH_NUMFACES " + faces +
         "\n  *MESH_VERTEX_LIST {\n   *MESH_VERTEX 0 0 0 0\n   *MESH_VERTEX 1 1 0 0\n   *MESH_VERTEX 2 0 1 0\n  }\n"
         "  *MESH_FACE_LIST {\n   *MESH_FACE 0: A: 0 B: 1 C: 2\n  }\n }\n}\n";
}

std::string HostileCob(const std::string& count) {
  std::string cob = "Caligari V00.01ALH             \n";
  return cob + "PolH V0.08 Id 1 Parent 0 Size 00000000\nName a\ncenter 0 0 0\nx 1 0 0\ny 0 1 0\nz 0 0 1\n"
               "Transform\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\nWorld Vertices " + count +
         "\n0 0 0\n1 0 0\n0 1 0\nTexture Vertices 0\nFaces 1\nFace verts 3 flags 0 mat 0\n<0,0> <1,0> <2,0>\n"
         "END V1.00 Id 0 Parent 0 Size 0\n";
}

// A POSITION accessor of `count` VEC3 with no buffer view, one sparse entry.
std::string HostileSparseGltf(const std::string& count) {
  return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
         R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
         R"("buffers":[{"byteLength":16,"uri":"data:application/octet-stream;base64,AAAAAAAAgD8AAIA/AACAPw=="}],)"
         R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":4},{"buffer":0,"byteOffset":4,"byteLength":12}],)"
         R"("accessors":[{"componentType":5126,"count":)" + count +
         R"(,"type":"VEC3","min":[0,0,0],"max":[1,1,1],"sparse":{"count":1,)"
         R"("indices":{"bufferView":0,"componentType":5125},"values":{"bufferView":1}}}]})";
}

// Files that crashed the reader, asked it for gigabytes or kept it busy
// for minutes: each is refused in one line, within seconds, and neither
// this process nor the import's own grows past the import's memory bound.
TEST(Model3DHostileImport, ReadersAreBoundedInMemoryTimeAndFailure) {
  ::pendrel::test::TempDir dir;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"loop-cr.fbx", HostileFbxLoop("cr")},
      {"loop-one-line.fbx", HostileFbxLoop("one-line")},
      {"loop-zero.fbx", HostileFbxLoop("zero")},
      {"loop-form-feed.fbx", HostileFbxLoop("form-feed")},
      {"loop-comment.fbx", HostileFbxLoop("comment")},
      {"list-1e8.ply", HostileAsciiPlyList("100000000")},
      {"list-4e8.ply", HostileAsciiPlyList("400000000")},
      {"mesh-1e8.x", HostileX("100000000")},
      {"mesh-3e8.x", HostileX("300000000")},
      {"vertices-1e8.ase", HostileAse("100000000", "1")},
      {"faces-1e8.ase", HostileAse("3", "100000000")},
      {"vertices-1e8.cob", HostileCob("100000000")},
      {"sparse-1e8.gltf", HostileSparseGltf("100000000")},
  };
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.content);
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(),
                                                 &error))
        << c.name;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": " << error;
    EXPECT_LT(seconds, 15.0) << c.name << ": " << error;
  }
  rusage after{}, children{};
  ::getrusage(RUSAGE_SELF, &after);
  ::getrusage(RUSAGE_CHILDREN, &children);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 200 * 1024) << "kilobytes in this process";
  // The largest import process: what it shared with this one, and its bound.
  EXPECT_LT(children.ru_maxrss, after.ru_maxrss + (1024 + 200) * 1024) << "kilobytes in an import process";
}

// Sound files of those formats still load through the import process.
TEST(Model3DHostileImport, SoundFilesOfTheBoundedFormatsLoad) {
  ::pendrel::test::TempDir dir;
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"tri.fbx", HostileFbx("0,1,-3", 3)},
      {"tri.ply", HostileAsciiPlyList("3")},
      {"tri.x", HostileX("3")},
      {"tri.ase", HostileAse("3", "1")},
      {"tri.gltf", HostileSparseGltf("3")},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write(c.name, c.content);
    std::string error;
    const auto asset =
        Model3DFileImporter::ImportFile(QString::fromStdString(path).toStdWString(), Model3DImportOptions(), &error);
    ASSERT_TRUE(asset) << c.name << ": " << error;
    size_t vertices = 0;
    for (const auto& batch : asset->GeometryBatches()) vertices += batch->VertexCount();
    EXPECT_EQ(vertices, 3u) << c.name;
    EXPECT_EQ(asset->Filename(), QString::fromStdString(path).toStdWString());
  }
}

}  // namespace
