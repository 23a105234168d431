// A frame of 64 seeded 1920x1080 layer quads, facing to grazing, split for a
// 1920x1080 camera (frustum, texture coordinates, texture-mode block) into a
// reused vertex array, against writing the same emitted triangles again
// without splitting (a plain copy in the same layout). Runs alternate; the
// ratio is printed beside its goal (at most 20), and the program exits with
// 1 when it misses it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "bench/Verdict.h"
#include "modules/lumo/lumolib/geometry/PrimitiveGeometry.h"
#include "modules/lumo/lumolib/geometry/TriangleClipper.h"
#include "modules/lumo/lumolib/renderer/TextureEnvMode.h"

namespace {

using namespace kavo::lumo::lib;
using Clock = std::chrono::steady_clock;

// The highest split/copy ratio allowed; Record hands it on, and a ratio above it exits the program
// with 1.
constexpr double kGoal = 20.0;

// Holds everything SplitFrame reads; `mode` is made once per frame and only lent as a raw pointer
// to each clipper, so the Frame must outlive them.
struct Frame {
  std::shared_ptr<PerspectiveViewFrustum> camera;
  std::vector<PrimitiveGeometry> quads;
  std::shared_ptr<TextureEnvMode> mode = TextureEnvMode::Create(3);
};

// The fixed seed 64 gives the same quads on every run, so timings compare across runs.
Frame MakeFrame() {
  Frame f;
  const float fov = 0.8f;
  // With fov 0.8, tan(0.4) ≈ 0.4228, so the eye sits about 540 / 0.4228 ≈ 1277 units out from the
  // center (960, 540), the distance at which 540 units either side of the center subtend fov / 2.
  f.camera = PerspectiveViewFrustum::ConstructWithEye({960, 540, 540.0f / std::tan(fov / 2)}, 0, 0, 0, Vector3(),
                                                      1.0f, 20000.0f, fov, 1920.0f / 1080.0f);
  std::mt19937 rng(64);
  std::uniform_real_distribution<float> shift(-900.0f, 900.0f), depth(-3000.0f, 300.0f), spin(-0.3f, 0.3f);
  for (int i = 0; i < 64; ++i) {
    // From facing the camera (0) to grazing (about 85 degrees).
    const float grazing = 1.48f * static_cast<float>(i) / 63.0f;
    Matrix4 placement;
    // Places the quad within 960 ± 900 in x, 540 ± 450 in y and -3000 to 300 in depth.
    placement.Translate(960.0f + shift(rng), 540.0f + shift(rng) * 0.5f, depth(rng));
    placement.RotateY(grazing);
    placement.RotateZ(spin(rng));
    placement.Translate(-960.0f, -540.0f, 0.0f);
    // Each quad gets its index as id, a full 1920x1080 size and texture coordinates spanning (0,
    // 0) to (1, 1).
    f.quads.emplace_back(i, 1920, 1080, Point2{0, 0}, Point2{1, 1}, Matrix4(), placement,
                         PrimitiveGeometry::Matrices{}, 0.0f);
  }
  return f;
}

// Clearing keeps the vector's capacity, so after the first call the timed calls refill `out`
// without growing it; the result is the sum of the vertex counts Subdivide returns.
int SplitFrame(const Frame& f, std::vector<float>& out) {
  out.clear();
  const Matrix4& m = f.camera->ClipMatrix();
  const TriangleClipper::Color colors[3];
  int vertices = 0;
  for (const PrimitiveGeometry& q : f.quads) {
    // Built per quad because it takes that quad's generator normal.
    const TriangleClipper clipper(false, true, 0, q.Generator()->Normal(), f.mode.get(), nullptr, false, false);
    const auto& c = q.PlacedCorners();
    const auto& t = q.TextureCoords();
    // Walks the corners as a strip: n corners give n - 2 triangles, so four corners give (0, 1, 2)
    // and (1, 2, 3), and fewer than three give none.
    for (size_t j = 2; j < c.size(); ++j) {
      const Point3 v[3] = {c[j - 2], c[j - 1], c[j]};
      const Point2 tc[3] = {t[j - 2], t[j - 1], t[j]};
      vertices += clipper.Subdivide(false, 0, m, 1920, 1080, f.camera.get(), v, tc, colors, 1, 1, q.Generator().get(),
                                    out);
    }
  }
  return vertices;
}

void BM_SubdivideFrameVersusCopy(benchmark::State& state) {
  const Frame frame = MakeFrame();
  std::vector<float> out;
  // One untimed split fills `out` with the emitted vertices that the copy will write again, and
  // fixes the per-frame vertex count.
  const int vertices = SplitFrame(frame, out);
  // The baseline: the emitted triangles written again unsplit, same layout.
  const TriangleClipper layout(false, false, 0, Vector3(0, 0, 1), frame.mode.get(), nullptr, false, false);
  const int words = layout.WordsPerVertex();
  std::vector<Point3> positions;
  std::vector<Point2> texCoords;
  // Reads each vertex as `words` floats, position in the first three and texture coordinates in
  // the next two; a trailing partial vertex is skipped.
  for (size_t k = 0; k + words <= out.size(); k += words) {
    positions.push_back({out[k], out[k + 1], out[k + 2]});
    texCoords.push_back({out[k + 3], out[k + 4]});
  }
  const TriangleClipper::Color colors[3];
  std::vector<float> copy;
  // Reserved so the timed copy never allocates.
  copy.reserve(out.size());
  double splitSeconds = 0, copySeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(SplitFrame(frame, out));
    auto t1 = Clock::now();
    copy.clear();
    // Regroups the vertices three at a time; one or two left over form no triangle and are
    // dropped.
    for (size_t i = 0; i + 3 <= positions.size(); i += 3) {
      const Point3 v[3] = {positions[i], positions[i + 1], positions[i + 2]};
      const Point2 t[3] = {texCoords[i], texCoords[i + 1], texCoords[i + 2]};
      layout.EmitTriangle(false, v, t, colors, 1, 1, copy);
    }
    benchmark::DoNotOptimize(copy.data());
    auto t2 = Clock::now();
    splitSeconds += std::chrono::duration<double>(t1 - t0).count();
    copySeconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["vertices_per_frame"] = vertices;
  // With no measured copy time the ratio is 0, which Met counts as missed.
  const double ratio = copySeconds > 0 ? splitSeconds / copySeconds : 0;
  state.counters["ratio"] = ratio;
  state.counters["goal_ratio_max"] = kGoal;
  // Repeated runs of this case reuse the same name, so the last run's ratio replaces earlier ones.
  pendrel::bench::Record("split frame / unsplit copy", ratio, kGoal);
}
BENCHMARK(BM_SubdivideFrameVersusCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(argc, argv,
                                     "Subdivision of a frame of 64 quads against writing it unsplit (ratio of summed times)");
}
