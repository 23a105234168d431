// ZyShape::OffsetChildren over every glyph of DejaVu Sans at 64 px, +2 and
// -2 px, against Clipper's miter offset of the same contours; the two are
// timed in alternating rounds of one run. Goal: the ratio of the medians at
// most 3; the program exits with 1 when it misses it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/Verdict.h"
#include "tests/lumolib/text/support/ClipperReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace pendrel::test;
using Clock = std::chrono::steady_clock;

int main() {
  const auto glyphs = LoadGlyphOutlines(DejaVuFontPath("DejaVuSans.ttf"), 64.0f);
  std::vector<zytl::geometry::ZyShape2f> trees;
  std::vector<ClipperLib::Paths> paths;
  for (const auto& g : glyphs) {
    trees.push_back(BuildContourTree(g.paths));
    paths.emplace_back();
    CollectClipperPaths(trees.back(), paths.back());
  }
  std::vector<double> ours, theirs;
  size_t sink = 0;
  for (int round = 0; round < 7; ++round) {
    std::vector<zytl::geometry::ZyShape2f> grow = trees, shrink = trees;
    auto t0 = Clock::now();
    for (auto& t : grow) t.OffsetChildren(2.0f);
    for (auto& t : shrink) t.OffsetChildren(-2.0f);
    auto t1 = Clock::now();
    for (const auto& p : paths) {
      sink += ClipperMiterOffset(p, 2.0).size();
      sink += ClipperMiterOffset(p, -2.0).size();
    }
    auto t2 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    sink += grow.size() + shrink.size();
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  const double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
  std::printf("ContourOffset: %zu glyphs at 64 px, +2 and -2 px (median of %zu rounds)\n", glyphs.size(), ours.size());
  std::printf("  ZyShape::OffsetChildren %.1f ms, ClipperOffset jtMiter %.1f ms [%zu]\n", a, b, sink % 10);
  pendrel::bench::Record("OffsetChildren / ClipperOffset", b > 0 ? a / b : 0.0, 3.0);
  return pendrel::bench::PrintVerdicts("Contour offsets against Clipper (ratio of medians)") ? 0 : 1;
}
