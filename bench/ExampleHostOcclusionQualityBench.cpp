// The example host's `compose` of a 1920x1080 room with ambient occlusion
// (a camera, three lights, a floor, a back wall and eight cards, every
// layer casting and receiving occlusion, no shadows) at qualities 0 and 1
// against the same frame at quality 2, the baseline: a lower quality must
// cost clearly less CPU time (goals: quality 0 at most half, quality 1 at
// most three quarters of quality 2). Runs alternate their order round by
// round; each ratio is the median over the rounds of the child's CPU time
// (user and system, all threads) against quality 2's of the same round.
// Each output is checked for its size and for the occlusion it shows. The
// program exits with 1 when a ratio misses its goal.
#include <QImage>
#include <QString>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ChildProcessRun.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 5;
constexpr double kGoals[2] = {0.5, 0.75};

using pendrel::bench::Median;
using pendrel::bench::Run;
using pendrel::bench::RunProcess;

std::string Id(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "4b7e2a91-6c3d-4f58-a0b1-9e8d7c6b%04x", n);
  return text;
}

std::string Prop(const std::string& name, const std::string& tag, const std::string& value) {
  const int kind = tag == "i" ? 0 : tag == "f" ? 2 : tag == "b" ? 14 : 9;
  const std::string v = "<" + tag + ">" + value + "</" + tag + ">";
  const std::string k = "V=\"" + std::to_string(kind) + "\"";
  return "<Prop><Name>" + name + "</Name><Default " + k + ">" + v + "</Default><Static " + k + ">" + v +
         "</Static></Prop>";
}

// The room: every solid casts and receives occlusion.
std::string Project() {
  std::string assets, layers;
  int next = 10;
  layers += "<CameraLayer ID=\"" + Id(next++) + "\" Name=\"camera\" Start=\"0\" End=\"1\"><PropertyManager Version=\"1\">" +
            Prop("position", "p3", "0 150 1600") + Prop("zoom", "f", "1600") + "</PropertyManager></CameraLayer>";
  const auto light = [&](const char* type, const char* position, const char* intensity) {
    layers += "<LightLayer ID=\"" + Id(next++) + "\" Name=\"light" + std::to_string(next) +
              "\" Start=\"0\" End=\"1\" Type=\"" + type + "\"><PropertyManager Version=\"1\">" +
              Prop("position", "p3", position) + Prop("intensity", "f", intensity) + "</PropertyManager></LightLayer>";
  };
  light("point", "-400 500 600", "40");
  light("point", "500 300 300", "30");
  light("ambient", "0 0 0", "50");
  const auto solid = [&](int w, int h, const char* colour, const std::string& position, const char* turnName,
                         const char* turn) {
    const int asset = next++;
    assets += "<Solid ID=\"" + Id(asset) + "\" Name=\"s" + std::to_string(asset) + "\" Width=\"" + std::to_string(w) +
              "\" Height=\"" + std::to_string(h) + "\" Color=\"" + colour + "\"/>";
    std::string props = Prop("position", "p3", position) + Prop("castAmbientOcclusion", "b", "1") +
                        Prop("receiveAmbientOcclusion", "b", "1") + Prop("aoSampleRadius", "i", "30") +
                        Prop("aoIntensity", "f", "200") + Prop("aoDepthScale", "f", "5");
    if (turnName) props += Prop(turnName, "f", turn);
    layers += "<AssetLayer ID=\"" + Id(next++) + "\" Name=\"l" + std::to_string(asset) + "\" Asset=\"" + Id(asset) +
              "\" Start=\"0\" End=\"1\" Dimension=\"plane3d\"><PropertyManager Version=\"1\">" + props +
              "</PropertyManager></AssetLayer>";
  };
  solid(2000, 1400, "0.7 0.7 0.7 1", "0 -300 -500", "rotationX", "-90");
  solid(2000, 1000, "0.8 0.8 0.75 1", "0 200 -1200", nullptr, nullptr);
  const char* turns[8] = {"20", "-35", "50", "-10", "65", "-55", "30", "-70"};
  for (int i = 0; i < 8; ++i) {
    char position[64];
    std::snprintf(position, sizeof position, "%d -170 %d", -770 + 220 * i, -1000 + (i % 3) * 250);
    solid(180, 260, i % 2 ? "0.9 0.4 0.3 1" : "0.3 0.5 0.9 1", position, "rotationY", turns[i]);
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PendrelProject Version=\"1\" Name=\"Room\"><Assets>" + assets +
         "<Composition ID=\"" + Id(1) + "\" Name=\"Main\" Width=\"" + std::to_string(kWidth) + "\" Height=\"" +
         std::to_string(kHeight) + "\" FrameRate=\"25\" Frames=\"1\"><Layers>" + layers +
         "</Layers></Composition></Assets></PendrelProject>\n";
}

// The frame at `quality` must have its size at that quality and show the
// room: the floor's middle opaque.
void CheckOutput(const std::string& path, int quality) {
  const QImage image(QString::fromStdString(path));
  const double factor[3] = {0.25, 0.5, 1.0};
  const int w = static_cast<int>(kWidth * factor[quality]), h = static_cast<int>(kHeight * factor[quality]);
  if (image.width() != w || image.height() != h)
    throw std::runtime_error("quality " + std::to_string(quality) + " gave a frame of the wrong size");
  if (image.pixelColor(w / 2, h * 9 / 10).alpha() < 250)
    throw std::runtime_error("quality " + std::to_string(quality) + " shows no floor");
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  try {
    const pendrel::bench::TempFolder folder("pendrel-occlusion-bench");
    const fs::path& dir = folder.Path();
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("MESA_SHADER_CACHE_DISABLE");

    const std::string project = (dir / "room.pendrel").string();
    std::ofstream(project) << Project();
    std::vector<std::string> jobs[3];
    for (int q = 0; q < 3; ++q) {
      const std::string out = (dir / ("room-q" + std::to_string(q) + ".png")).string();
      jobs[q] = {PENDREL_HOST_BINARY, "compose", project, "--quality", std::to_string(q), "--out", out};
      RunProcess(jobs[q]);  // warms the shader cache
      CheckOutput(out, q);
    }
    std::vector<double> cpu[3], wall[3], ratios[2];
    for (int round = 0; round < kRounds; ++round) {
      Run runs[3];
      for (int k = 0; k < 3; ++k) {
        const int q = (k + round) % 3;
        runs[q] = RunProcess(jobs[q]);
      }
      for (int q = 0; q < 3; ++q) {
        cpu[q].push_back(runs[q].cpuMs);
        wall[q].push_back(runs[q].wallMs);
      }
      for (int q = 0; q < 2; ++q) ratios[q].push_back(runs[q].cpuMs / runs[2].cpuMs);
    }
    std::printf("\nExample host compose of a %dx%d room with ambient occlusion, qualities 0 and 1 against quality 2\n"
                "(CPU time, medians of %d rounds, the order turned each round)\n",
                kWidth, kHeight, kRounds);
    std::printf("  %-10s %12s %12s %8s %8s\n", "quality", "CPU", "wall", "ratio", "goal");
    bool all = true;
    for (int q = 0; q < 3; ++q) {
      if (q < 2) {
        const double ratio = Median(ratios[q]);
        const bool met = ratio > 0 && ratio <= kGoals[q];
        all = all && met;
        std::printf("  %-10d %9.1f ms %9.1f ms %8.3f  <= %.2f  %s\n", q, Median(cpu[q]), Median(wall[q]), ratio,
                    kGoals[q], met ? "met" : "MISSED");
      } else {
        std::printf("  %-10d %9.1f ms %9.1f ms %8s  (baseline)\n", q, Median(cpu[q]), Median(wall[q]), "1.000");
      }
    }
    return all ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "example host occlusion quality: %s\n", e.what());
    return 1;
  }
}
