// A good model of about 100,000 triangles (an OBJ grid with normals and
// texture coordinates) imported through the bounded import process, against
// the same import in this process (what the process adds: the fork, the
// limits, the answer written and read back) with its goal, and against
// Assimp's own read of the file with the same post-processing (no goal).
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "siblings/project/assets/Model3DFileImporter.h"

namespace {

using kavo::project::Model3DFileImporter;
using kavo::project::Model3DImportOptions;

// A 224 x 224 grid of quads, each two triangles: 100,352 triangles.
const std::string& GridObj() {
  static const std::string path = [] {
    char folder[] = "/tmp/pendrel-model-bench-XXXXXX";
    if (!::mkdtemp(folder)) std::abort();
    const std::string file = std::string(folder) + "/grid.obj";
    constexpr int kSide = 224;
    std::ostringstream obj;
    for (int y = 0; y <= kSide; ++y)
      for (int x = 0; x <= kSide; ++x) {
        obj << "v " << x * 0.01 << ' ' << y * 0.01 << ' ' << ((x * 7 + y * 13) % 17) * 0.001 << '\n';
        obj << "vt " << x / double(kSide) << ' ' << y / double(kSide) << '\n';
      }
    obj << "vn 0 0 1\n";
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int a = y * (kSide + 1) + x + 1, b = a + 1, c = a + kSide + 1, d = c + 1;
        obj << "f " << a << '/' << a << "/1 " << b << '/' << b << "/1 " << d << '/' << d << "/1\n";
        obj << "f " << a << '/' << a << "/1 " << d << '/' << d << "/1 " << c << '/' << c << "/1\n";
      }
    std::ofstream(file) << obj.str();
    return file;
  }();
  return path;
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

void Bounded() {
  std::string error;
  if (!Model3DFileImporter::ImportFile(Wide(GridObj()), Model3DImportOptions(), &error)) {
    std::fprintf(stderr, "import failed: %s\n", error.c_str());
    std::abort();
  }
}

void InProcess() {
  if (!Model3DFileImporter::ImportFileInProcess(Wide(GridObj()), Model3DImportOptions())) std::abort();
}

void AssimpAlone() {
  Assimp::Importer importer;
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, 45.0f);
  const aiScene* scene =
      importer.ReadFile(GridObj(), aiProcess_Triangulate | aiProcess_CalcTangentSpace |
                                       aiProcess_ValidateDataStructure | aiProcess_SortByPType |
                                       aiProcess_GenSmoothNormals);
  if (!scene || scene->mNumMeshes == 0) std::abort();
}

void BM_ModelImport_Bounded_vs_InProcess(benchmark::State& state) {
  pendrel::bench::AlternatedRatio(state, Bounded, InProcess,
                                  "Model import 100k triangles: bounded process / in process", 1.20);
}
BENCHMARK(BM_ModelImport_Bounded_vs_InProcess)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ModelImport_Bounded_vs_Assimp(benchmark::State& state) {
  pendrel::bench::AlternatedRatio(state, Bounded, AssimpAlone,
                                  "Model import 100k triangles: bounded process / Assimp alone", 0.0);
}
BENCHMARK(BM_ModelImport_Bounded_vs_Assimp)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  const int status = pendrel::bench::RunAndJudge(argc, argv, "Model file import (ratio of summed times)");
  const std::string folder = GridObj().substr(0, GridObj().rfind('/'));
  std::remove(GridObj().c_str());
  ::rmdir(folder.c_str());
  return status;
}
