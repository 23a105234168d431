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

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kPairs = 9;
constexpr double kGoal = 1.3;
constexpr int kPngLevel = 1;  // the host's default

// A picture that compresses like a photograph more than like a test card:
// smooth shapes with a little noise.
QImage MakeInput() {
  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  uint32_t seed = 1;
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int noise = static_cast<int>((seed >> 16) & 15);
      const int r = std::clamp(static_cast<int>(128 + 100 * std::sin(x * 0.01) * std::cos(y * 0.013)) + noise, 0, 255);
      const int g = (x * 255 / kWidth + noise) & 255;
      const int b = (y * 255 / kHeight + noise) & 255;
      row[x] = 0xff000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
    }
  }
  return image;
}

struct Run {
  double wallMs;
  double cpuMs;  // the child's, with its threads
};

Run RunProcess(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (!freopen("/dev/null", "w", stdout)) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait failed");
  const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(args[0] + " failed (status " + std::to_string(status) + ")");
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return Run{wall, ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The host's output must be the input inverted (alpha kept), the floor's the
// input itself: a job that quietly skipped its work would look fast.
void CheckOutputs(const QImage& input, const std::string& hostOut, const std::string& floorOut) {
  const QImage host = QImage(QString::fromStdString(hostOut)).convertToFormat(QImage::Format_ARGB32);
  const QImage floor = QImage(QString::fromStdString(floorOut)).convertToFormat(QImage::Format_ARGB32);
  if (host.size() != input.size() || floor.size() != input.size())
    throw std::runtime_error("an output has the wrong size");
  for (int y = 0; y < kHeight; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(input.constScanLine(y));
    const auto* h = reinterpret_cast<const uint32_t*>(host.constScanLine(y));
    const auto* f = reinterpret_cast<const uint32_t*>(floor.constScanLine(y));
    for (int x = 0; x < kWidth; ++x) {
      if (f[x] != in[x]) throw std::runtime_error("the floor's output differs from its input");
      if (h[x] != (in[x] ^ 0x00ffffffu))
        throw std::runtime_error("the host's output is not the input inverted at " + std::to_string(x) + "," +
                                 std::to_string(y));
    }
  }
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  try {
    char pattern[] = "/tmp/pendrel-render-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a temporary folder");
    const fs::path dir(pattern);
    struct Cleanup {
      fs::path dir;
      ~Cleanup() {
        std::error_code ec;
        fs::remove_all(dir, ec);
      }
    } cleanup{dir};

    const QImage input = MakeInput();
    const std::string in = (dir / "input.png").string();
    if (!QImageWriter(QString::fromStdString(in), "png").write(input)) throw std::runtime_error("cannot write input");
    const std::string hostOut = (dir / "host.png").string();
    const std::string floorOut = (dir / "floor.png").string();
    const std::vector<std::string> host = {PENDREL_HOST_BINARY, "render", "--in", in, "--effect", "Invert",
                                           "--out", hostOut};
    const std::vector<std::string> floor = {PENDREL_PNG_FLOOR_BINARY, in, floorOut, std::to_string(kPngLevel)};

    // As a user runs the host: offscreen Qt, Mesa's shader cache on.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");

    RunProcess(host);
    RunProcess(floor);
    CheckOutputs(input, hostOut, floorOut);

    std::vector<double> hostWall, floorWall, hostCpu, floorCpu, ratios;
    for (int i = 0; i < kPairs; ++i) {
      Run h{}, f{};
      if (i % 2 == 0) {
        h = RunProcess(host);
        f = RunProcess(floor);
      } else {
        f = RunProcess(floor);
        h = RunProcess(host);
      }
      hostWall.push_back(h.wallMs);
      floorWall.push_back(f.wallMs);
      hostCpu.push_back(h.cpuMs);
      floorCpu.push_back(f.cpuMs);
      ratios.push_back(h.wallMs / f.wallMs);
    }
    const double ratio = Median(ratios);
    const bool met = ratio <= kGoal;
    std::printf("\nExample host render of a %dx%d PNG against Qt+GL alone (medians of %d interleaved pairs)\n",
                kWidth, kHeight, kPairs);
    std::printf("  %12s %12s %12s %12s %7s %8s\n", "host", "floor", "host CPU", "floor CPU", "ratio", "goal");
    std::printf("  %9.1f ms %9.1f ms %9.1f ms %9.1f ms %7.3f  <= %.2f  %s\n", Median(hostWall), Median(floorWall),
                Median(hostCpu), Median(floorCpu), ratio, kGoal, met ? "met" : "MISSED");
    return met ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host render: %s\n", e.what());
    return 1;
  }
}
