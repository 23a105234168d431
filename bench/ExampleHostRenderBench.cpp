// The example host's whole `render` of a 1920x1080 PNG (process start, GL
// set-up, plug-in folder, decode, upload, the effect, read-back, encode)
// against the floor of the same job done with Qt and GL alone
// (floor/PngRoundTrip.cpp: decode, upload, read-back, encode, in a process
// of its own). Runs alternate, host first in every other pair; the ratio is
// the median over the pairs of host time / floor time (wall clock). Both
// write PNGs at the host's default zlib level, and Mesa's shader cache is
// on, as for a user (one warm-up run of each fills it). Both outputs are
// checked: the host's must be the input inverted, the floor's the input.
// The program exits with 1 when the ratio misses its goal.
//
// A second run of pairs over a 16x16 picture shows what of the gap is the
// host's fixed cost (the engine's libraries, the plug-in manager loading the
// folder's native plug-ins, the renderer, the effect's set-up, its draw's
// first use of the software rasteriser, and its shut-down in the manager's
// backup context, made while the effect renders) rather than work per pixel
// (the output texture, the effect's pass, the premultiplied-to-straight
// conversion).
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ChildProcessRun.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPairs = 9;
constexpr int kTinySide = 16;
constexpr double kGoal = 1.3;
constexpr int kPngLevel = 1;  // the host's default

// A picture that compresses like a photograph more than like a test card:
// smooth shapes with a little noise.
QImage MakeInput(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 15);
      const int r = std::clamp(static_cast<int>(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)) + noise, 0, 255);
      const int g = (x * 255 / width + noise) & 255;
      const int b = (y * 255 / height + noise) & 255;
      row[x] = 0xff000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  }
  return image;
}

using pendrel::bench::Median;
using pendrel::bench::Run;
using pendrel::bench::RunProcess;

// The host's output must be the input inverted (alpha kept), the floor's the
// input itself: a job that quietly skipped its work would look fast.
void CheckOutputs(const QImage& input, const std::string& hostOut, const std::string& floorOut) {
  const QImage host = QImage(QString::fromStdString(hostOut)).convertToFormat(QImage::Format_ARGB32);
  const QImage floor = QImage(QString::fromStdString(floorOut)).convertToFormat(QImage::Format_ARGB32);
  if (host.size() != input.size() || floor.size() != input.size())
    throw std::runtime_error("an output has the wrong size");
  for (int y = 0; y < input.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(input.constScanLine(y));
    const auto* h = reinterpret_cast<const uint32_t*>(host.constScanLine(y));
    const auto* f = reinterpret_cast<const uint32_t*>(floor.constScanLine(y));
    for (int x = 0; x < input.width(); ++x) {
      if (f[x] != in[x]) throw std::runtime_error("the floor's output differs from its input");
      if (h[x] != (in[x] ^ 0x00ffffffu))
        throw std::runtime_error("the host's output is not the input inverted at " + std::to_string(x) + "," +
                                 std::to_string(y));
    }
  }
}

// The two jobs over one picture: host and floor.
struct Jobs {
  std::vector<std::string> host, floor;
};

// Writes the picture, runs each job once and checks their outputs.
Jobs PrepareJobs(const std::filesystem::path& dir, const std::string& name, int width, int height) {
  const QImage input = MakeInput(width, height);
  const std::string in = (dir / (name + ".png")).string();
  if (!QImageWriter(QString::fromStdString(in), "png").write(input)) throw std::runtime_error("cannot write input");
  const std::string hostOut = (dir / (name + "-host.png")).string();
  const std::string floorOut = (dir / (name + "-floor.png")).string();
  Jobs jobs{{PENDREL_HOST_BINARY, "render", "--in", in, "--effect", "Invert", "--out", hostOut},
            {PENDREL_PNG_FLOOR_BINARY, in, floorOut, std::to_string(kPngLevel)}};
  RunProcess(jobs.host);
  RunProcess(jobs.floor);
  CheckOutputs(input, hostOut, floorOut);
  return jobs;
}

struct Side {
  std::vector<double> wall, cpu;
};

void Record(Side& side, const Run& run) {
  side.wall.push_back(run.wallMs);
  side.cpu.push_back(run.cpuMs);
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  try {
    const pendrel::bench::TempFolder folder("pendrel-render-bench");
    const fs::path& dir = folder.Path();

    // As a user runs the host: offscreen Qt, Mesa's shader cache on.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");

    const Jobs full = PrepareJobs(dir, "full", kWidth, kHeight);
    const Jobs tiny = PrepareJobs(dir, "tiny", kTinySide, kTinySide);
    // Each round runs the four jobs, host first in every other round; the
    // tiny picture's pair runs inside the same round, under the same load.
    Side host, floor, tinyHost, tinyFloor;
    std::vector<double> ratios, tinyRatios, fixedGaps, pixelRatios;
    for (int i = 0; i < kPairs; ++i) {
      Run h{}, f{}, th{}, tf{};
      if (i % 2 == 0) {
        h = RunProcess(full.host);
        f = RunProcess(full.floor);
        th = RunProcess(tiny.host);
        tf = RunProcess(tiny.floor);
      } else {
        tf = RunProcess(tiny.floor);
        th = RunProcess(tiny.host);
        f = RunProcess(full.floor);
        h = RunProcess(full.host);
      }
      Record(host, h);
      Record(floor, f);
      Record(tinyHost, th);
      Record(tinyFloor, tf);
      ratios.push_back(h.wallMs / f.wallMs);
      tinyRatios.push_back(th.wallMs / tf.wallMs);
      fixedGaps.push_back(th.wallMs - tf.wallMs);
      pixelRatios.push_back((h.wallMs - th.wallMs) / (f.wallMs - tf.wallMs));
    }
    const double ratio = Median(ratios);
    const bool met = ratio <= kGoal;
    std::printf("\nExample host render of a %dx%d PNG against Qt+GL alone (medians of %d interleaved pairs)\n",
                kWidth, kHeight, kPairs);
    std::printf("  %12s %12s %12s %12s %7s %8s\n", "host", "floor", "host CPU", "floor CPU", "ratio", "goal");
    std::printf("  %9.1f ms %9.1f ms %9.1f ms %9.1f ms %7.3f  <= %.2f  %s\n", Median(host.wall), Median(floor.wall),
                Median(host.cpu), Median(floor.cpu), ratio, kGoal, met ? "met" : "MISSED");
    // What of the gap is paid once per job, whatever the picture (see the
    // top of this file), and what per picture (the output texture, the
    // effect's pass, the conversions between premultiplied and straight).
    std::printf("  %dx%d PNG: host %.1f ms, floor %.1f ms, ratio %.3f: the host's fixed cost is %.1f ms more\n",
                kTinySide, kTinySide, Median(tinyHost.wall), Median(tinyFloor.wall), Median(tinyRatios),
                Median(fixedGaps));
    std::printf("  per picture (%dx%d less %dx%d): ratio %.3f\n", kWidth, kHeight, kTinySide, kTinySide,
                Median(pixelRatios));
    return met ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host render: %s\n", e.what());
    return 1;
  }
}
