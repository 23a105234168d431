// Tessellating every glyph of DejaVu Sans at 64 px (contours flattened
// beforehand: OutlineTessellator::AddContour per contour, then Tessellate)
// against GLU's tessellator on the same contours (odd winding, triangles
// only); the two alternate in rounds of one run. Goal: the ratio of the
// medians at most 1.5; the program exits with 1 when it misses it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/Verdict.h"
#include "modules/lumo/lumolib/text/tessellation/OutlineTessellator.h"
#include "tests/lumolib/text/support/GluReference.h"
#include "tests/lumolib/text/support/GlyphOutlines.h"

using namespace pendrel::test;
using Clock = std::chrono::steady_clock;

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
  std::vector<double> ours, theirs;
  size_t sink = 0;
  for (int round = 0; round < 7; ++round) {
    auto t0 = Clock::now();
    for (const auto& g : glyphs) {
      zytl::geometry::ZyShape2f root;
      for (const auto& p : g.paths) kavo::lumo::lib::OutlineTessellator::AddContour(root, p);
      sink += kavo::lumo::lib::OutlineTessellator::Tessellate(root).indices.size();
    }
    auto t1 = Clock::now();
    for (const auto& c : contours) sink += GluTessellate(c).TriangleCount();
    auto t2 = Clock::now();
    ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    theirs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
  }
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  const double a = ours[ours.size() / 2], b = theirs[theirs.size() / 2];
  std::printf("OutlineTessellator: %zu glyphs, %zu points at 64 px (median of %zu rounds)\n", glyphs.size(), points,
              ours.size());
  std::printf("  AddContour + Tessellate %.1f ms, GLU tessellator %.1f ms [%zu]\n", a, b, sink % 10);
  pendrel::bench::Record("AddContour + Tessellate / GLU", b > 0 ? a / b : 0.0, 1.5);
  return pendrel::bench::PrintVerdicts("Glyph tessellation against GLU (ratio of medians)") ? 0 : 1;
}
