// Tessellating every glyph of DejaVu Sans at 64 px (contours flattened
// beforehand: OutlineTessellator::AddContour per contour, then Tessellate)
// against GLU's tessellator on the same contours (odd winding, triangles
// only); the two alternate in rounds of one run, each going first in every
// other round. Goal: the ratio of the medians at most 1.3; the program exits
// with 1 when it misses it. Beside it, the spread of each side's rounds
// (fastest and slowest, and their difference over the median): a side that
// is sensitive to what ran before it (allocation, memory layout, caches)
// varies more than the other.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "tests/lumolib/text/support/GluReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace pendrel::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 11;
constexpr double kGoal = 1.3;

struct Spread {
  double min = 0, median = 0, max = 0;
  double Relative() const { return median > 0 ? (max - min) / median : 0.0; }
};

Spread SpreadOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return {times.front(), times[times.size() / 2], times.back()};
}

}  // namespace

int main() {
  const auto glyphs = LoadGlyphOutlines(DejaVuFontPath("DejaVuSans.ttf"), 64.0f);
  std::vector<std::vector<std::vector<zytl::geometry::Point2f>>> contours;
  size_t points = 0;
  for (const auto& g : glyphs) {
    contours.emplace_back();
    for (const auto& p : g.paths) {
      contours.back().push_back(p.points);
      points += p.points.size();
    }
  }
  size_t sink = 0;
  const auto ourRound = [&] {
    const auto t0 = Clock::now();
    for (const auto& g : glyphs) {
      zytl::geometry::ZyShape2f root;
      for (const auto& p : g.paths) kavo::lumo::lib::OutlineTessellator::AddContour(root, p);
      sink += kavo::lumo::lib::OutlineTessellator::Tessellate(root).indices.size();
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  const auto gluRound = [&] {
    const auto t0 = Clock::now();
    for (const auto& c : contours) sink += GluTessellate(c).TriangleCount();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      ours.push_back(ourRound());
      theirs.push_back(gluRound());
    } else {
      theirs.push_back(gluRound());
      ours.push_back(ourRound());
    }
  }
  const Spread a = SpreadOf(ours), b = SpreadOf(theirs);
  std::printf("OutlineTessellator: %zu glyphs, %zu points at 64 px (median of %d rounds) [%zu]\n", glyphs.size(), points,
              kRounds, sink % 10);
  std::printf("  AddContour + Tessellate %.1f ms (rounds %.1f to %.1f ms, spread %.1f %%)\n", a.median, a.min, a.max,
              100.0 * a.Relative());
  std::printf("  GLU tessellator         %.1f ms (rounds %.1f to %.1f ms, spread %.1f %%)\n", b.median, b.min, b.max,
              100.0 * b.Relative());
  char note[160];
  std::snprintf(note, sizeof note, "rounds: ours %.1f-%.1f ms, GLU %.1f-%.1f ms", a.min, a.max, b.min, b.max);
  pendrel::bench::Record("AddContour + Tessellate / GLU", b.median > 0 ? a.median / b.median : 0.0, kGoal, note);
  pendrel::bench::Record("  spread of its rounds / GLU's", b.Relative() > 0 ? a.Relative() / b.Relative() : 0.0);
  return pendrel::bench::PrintVerdicts("Glyph tessellation against GLU (ratio of medians)") ? 0 : 1;
}
