// The example host's model job as a user runs it: a glTF file the test
// writes becomes a PNG whose model is lit over a clear background; mistakes
// are one line and a status, and leave no file.
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/support/HostRun.h"
#include "tests/support/TempDir.h"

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
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out", out});
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const HostRun run = Host(dir, args);
    EXPECT_EQ(run.status, c.status) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.rfind("pendrel-host: model: ", 0), 0u) << joined << "\n" << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_FALSE(fs::exists(out)) << joined;
  }
}

}  // namespace
