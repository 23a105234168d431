// TextRun::Shape over a page of Latin, Arabic and Hebrew cut into word runs
// and line runs (glyph cache warm), against the same runs shaped with
// HarfBuzz directly (hb_buffer_add_utf32, hb_shape, reading the glyphs,
// clusters and positions) through the same HarfBuzz font and buffer, with
// the same buffer settings (segment properties guessed, then the run's
// direction, no features), in one run. The ratio of
// BM_TextShape_Ratio is ours / HarfBuzz; the program exits with 1 when it
// misses the goal. Two floors print beside it: the run's records alone,
// then, timed in turn with ours and HarfBuzz in the same loop, what every
// shaped run must do and hold beyond HarfBuzz's work (its
// format taken from its first token, each token's code point and format
// read, each glyph's record with its outline from the glyph cache and its
// format, each cluster's record with its glyphs and tokens, the run's
// metrics from the outlines). The goal is 1.2, or within 5 % of that second
// floor measured in the same run where that is higher (floor x 1.05, the
// allowance every floor-set goal here takes): no TextRun::Shape that fills
// these records can go below it, and where the linker places either side's
// code moves the time by a few per cent alone.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "modules/lumo/lumolib/text/tessellation/CharacterOutline.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"

namespace {

using namespace kavo::lumo::lib;
using kavo::project::TextBox;
using kavo::project::TextToken;
using kavo::project::TextTokenFormat;

constexpr double kGoal = 1.2;
constexpr double kFloorShare = 1.05;  // the ratio may exceed the floor by 5 %
constexpr const char* kShapeName = "TextShape";
constexpr const char* kFloorName = "TextShape floor: what every run must hold";

const wchar_t* const kLines[] = {
    L"The quick brown fox jumps over the lazy dog, office affine flow.",
    L"Effects and plug-ins render each frame of the timeline in order.",
    L"مرحبا بالعالم هذا نص عربي للاختبار في محرك النصوص",
    L"الخط العربي يتصل حروفه ببعضها في كل كلمة من الكلمات",
    L"שָׁלוֹם עוֹלָם זֶה טֶקְסְט בְּעִבְרִית עִם נִקּוּד",
    L"כל מילה בשורה הזאת נכתבת מימין לשמאל בלי ניקוד",
};

struct ShapeBenchRun {
  std::shared_ptr<TextToken> first, end;
  int32_t level = 0;
  std::vector<uint32_t> codes;
};

struct ShapeBenchPage {
  std::shared_ptr<FreeTypeFont> font = kavo::lumo::CreateFreeTypeFont();
  std::shared_ptr<TextTokenFormat> format = TextTokenFormat::Create(20, L"DejaVu Sans");
  std::vector<std::shared_ptr<TextBox>> boxes;
  std::vector<ShapeBenchRun> runs;
  size_t characters = 0;
  // The glyph cache's key of the page's font, once its face is open.
  std::wstring outlineKey;

  ShapeBenchPage() {
    format->SetPostScriptName(L"DejaVuSans");
    format->SetFullName(L"DejaVu Sans");
    for (int copy = 0; copy < 4; ++copy) {
      for (const wchar_t* text : kLines) {
        auto box = TextBox::FromText(text, format);
        const std::wstring line(text);
        const int32_t level = line[0] >= 0x590 ? 1 : 0;
        // The line as one run, then as word and space runs.
        ShapeBenchRun whole{box->Tokens()->Next(), nullptr, level, {}};
        for (wchar_t c : line) whole.codes.push_back(static_cast<uint32_t>(c));
        runs.push_back(whole);
        auto t = box->Tokens()->Next();
        while (t) {
          ShapeBenchRun run{t, nullptr, level, {}};
          const bool space = t->Character() == L' ';
          while (t && (t->Character() == L' ') == space) {
            run.codes.push_back(static_cast<uint32_t>(t->Character()));
            t = t->Next();
          }
          run.end = t;
          runs.push_back(run);
        }
        characters += 2 * line.size();
        boxes.push_back(std::move(box));
      }
    }
  }
};

ShapeBenchPage& ThePage() {
  static ShapeBenchPage page;
  return page;
}

// Each side out of line, so that profiles show it whole.
[[gnu::noinline]] double ShapeOurs(ShapeBenchPage& page) {
  double sum = 0.0;
  for (const ShapeBenchRun& r : page.runs) {
    TextRun run;
    run.firstToken = r.first;
    run.endToken = r.end;
    run.level = r.level;
    run.Shape(*page.font);
    sum += run.Width();
  }
  return sum;
}

[[gnu::noinline]] double ShapeDirect(ShapeBenchPage& page) {
  HarfBuzzShaper& shaper = *page.font->shaper;
  double sum = 0.0;
  uint32_t read = 0;
  for (const ShapeBenchRun& r : page.runs) {
    hb_buffer_clear_contents(shaper.buffer);
    hb_buffer_add_utf32(shaper.buffer, r.codes.data(), static_cast<int>(r.codes.size()), 0,
                        static_cast<int>(r.codes.size()));
    hb_buffer_guess_segment_properties(shaper.buffer);
    hb_buffer_set_direction(shaper.buffer, r.level ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(shaper.font, shaper.buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaper.buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaper.buffer, &n);
    // What any user reads back: each glyph, its cluster and its placement.
    for (unsigned i = 0; i < n; ++i) {
      sum += pos[i].x_advance / 64.0;
      read += info[i].codepoint + info[i].cluster + static_cast<uint32_t>(pos[i].x_offset) +
              static_cast<uint32_t>(pos[i].y_offset) + static_cast<uint32_t>(pos[i].y_advance);
    }
  }
  shaper.bufferCleared = false;
  benchmark::DoNotOptimize(read);
  return sum;
}

// The least the run's records ask beyond the HarfBuzz side's work, to read
// the ratio against: per run its glyph and cluster vectors and a counted
// reference to its first token (which holds the tokens after it), per glyph
// its LayoutGlyph, per cluster its GlyphCluster, per token its place in a
// cluster. No font choice, glyph cache, case mapping, formats or metrics.
// With `kOutlines`, also what every shaping must read and every glyph hold
// from the glyph cache and the run from the glyphs: the run's format taken
// from its first token (and held once by the run), each token's code point
// and its format's capitalization read into the code-point list shaped,
// each glyph's outline, found as shaping finds it
// (FreeTypeFont::GetCharacterOutlines over the shaped glyphs, the run holding
// the outline list), its format and letter spacing (none inside a cluster),
// the run's line height, ascent and descent from the outlines' metrics, and
// the run's first and end tokens set as every caller sets them. Still no
// font choice, case mapping or format changes within a run.
template <bool kOutlines>
[[gnu::noinline]] double ShapeFloor(ShapeBenchPage& page) {
  HarfBuzzShaper& shaper = *page.font->shaper;
  double sum = 0.0;
  thread_local std::vector<TextToken*> tokens;
  thread_local std::vector<CharacterOutline*> outlines;
  thread_local std::vector<uint32_t> codes;
  const float size = static_cast<float>(page.format->Size());
  int32_t capitalized = 0;
  for (const ShapeBenchRun& r : page.runs) {
    tokens.clear();
    codes.clear();
    std::shared_ptr<TextTokenFormat> runFormat = kOutlines ? r.first->Format() : nullptr;
    TextTokenFormat* const format = runFormat.get();
    for (TextToken* t = r.first.get(); t && t != r.end.get(); t = t->NextPointer()) {
      tokens.push_back(t);
      if (kOutlines) {
        const TextTokenFormat* const own = t->FormatPointer();
        capitalized |= own ? own->Capitalization() : 0;
        codes.push_back(static_cast<uint32_t>(t->Character()));
      }
    }
    const std::vector<uint32_t>& text = kOutlines ? codes : r.codes;
    hb_buffer_clear_contents(shaper.buffer);
    hb_buffer_add_utf32(shaper.buffer, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(shaper.buffer);
    hb_buffer_set_direction(shaper.buffer, r.level ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(shaper.font, shaper.buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(shaper.buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaper.buffer, &n);
    TextRun run;
    run.held.push_back(r.first);
    if (kOutlines) {
      run.firstToken = r.first;
      run.endToken = r.end;
      run.held.push_back(std::move(runFormat));
      page.font->GetCharacterOutlines(info, n, page.outlineKey, size, 0.0f, outlines, run.held);
    }
    run.glyphs.reserve(n);
    run.clusters.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
      if (i == 0 || info[i].cluster != info[i - 1].cluster)
        run.clusters.emplace_back(static_cast<int32_t>(info[i].cluster));
      else if (kOutlines)
        run.glyphs.back().letterSpacing = 0.0f;
      run.clusters.back().glyphs.push_back(static_cast<int32_t>(i));
      CharacterOutline* const outline = kOutlines ? outlines[i] : nullptr;
      LayoutGlyph& g = run.glyphs.emplace_back(static_cast<int32_t>(run.clusters.size() - 1),
                                               Unowned<CharacterOutline>(outline), Unowned<TextTokenFormat>(format));
      g.xOffset = static_cast<float>(pos[i].x_offset) / 64.0f;
      g.yOffset = static_cast<float>(pos[i].y_offset) / 64.0f;
      g.xAdvance = static_cast<float>(pos[i].x_advance) / 64.0f;
      g.yAdvance = static_cast<float>(pos[i].y_advance) / 64.0f;
      if (outline) {
        const auto& m = outline->Metrics();
        run.lineHeight = std::max(run.lineHeight, m[2] * size * format->LineSpacing());
        run.ascent = std::max(run.ascent, m[0] * size + g.yOffset);
        run.descent = std::max(run.descent, -(m[1] * size + g.yOffset));
      }
    }
    for (size_t t = 0; t < tokens.size() && !run.clusters.empty(); ++t)
      run.clusters[std::min(t, run.clusters.size() - 1)].tokens.emplace_back(tokens[t]);
    sum += run.Width() + run.lineHeight;
  }
  shaper.bufferCleared = false;
  benchmark::DoNotOptimize(capitalized);
  return sum;
}

void BM_TextShape_Pendrel(benchmark::State& state) {
  ShapeBenchPage& page = ThePage();
  for (auto _ : state) benchmark::DoNotOptimize(ShapeOurs(page));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.characters));
}
BENCHMARK(BM_TextShape_Pendrel)->Unit(benchmark::kMicrosecond);

void BM_TextShape_HarfBuzz(benchmark::State& state) {
  ShapeBenchPage& page = ThePage();
  ShapeOurs(page);  // opens the face at the page's size
  for (auto _ : state) benchmark::DoNotOptimize(ShapeDirect(page));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(page.characters));
}
BENCHMARK(BM_TextShape_HarfBuzz)->Unit(benchmark::kMicrosecond);

// Ours, HarfBuzz and the floor of what every run must hold, in turn in one
// loop: the ratio and the floor that may set its goal are read under the
// same load.
void BM_TextShape_Ratio(benchmark::State& state) {
  ShapeBenchPage& page = ThePage();
  ShapeOurs(page);  // opens the face at the page's size
  page.outlineKey = GlyphCacheKey(page.font->CurrentFont());
  const std::array<double, 3> times = pendrel::bench::RotatedTimes(
      state, [&] { benchmark::DoNotOptimize(ShapeOurs(page)); }, [&] { benchmark::DoNotOptimize(ShapeDirect(page)); },
      [&] { benchmark::DoNotOptimize(ShapeFloor<true>(page)); });
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_us"] = times[0] / n * 1e6;
  state.counters["direct_us"] = times[1] / n * 1e6;
  state.counters["floor_us"] = times[2] / n * 1e6;
  const double ratio = times[1] > 0.0 ? times[0] / times[1] : 0.0;
  const double floor = times[1] > 0.0 ? times[2] / times[1] : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["floor"] = floor;
  pendrel::bench::Record(kShapeName, ratio, kGoal);
  pendrel::bench::Record(kFloorName, floor);
}
BENCHMARK(BM_TextShape_Ratio)->Unit(benchmark::kMicrosecond);

// No goal of its own: how far the records alone keep the ratio from 1.
void BM_TextShape_RecordsRatio(benchmark::State& state) {
  ShapeBenchPage& page = ThePage();
  pendrel::bench::AlternatedRatio(
      state, [&] { benchmark::DoNotOptimize(ShapeFloor<false>(page)); },
      [&] { benchmark::DoNotOptimize(ShapeDirect(page)); }, "TextShape floor: the records alone", 0.0);
}
BENCHMARK(BM_TextShape_RecordsRatio)->Unit(benchmark::kMicrosecond);

// The goal is kGoal, or within kFloorShare of the floor every shaped run
// sets where that is higher: the records the run must hold cannot be made
// for less.
void ApplyFloor() {
  using pendrel::bench::Verdicts;
  const pendrel::bench::Verdict* floor = nullptr;
  for (const auto& v : Verdicts())
    if (v.name == kFloorName) floor = &v;
  if (!floor || !(floor->ratio > 0.0)) return;
  const double floorRatio = floor->ratio;
  for (auto& v : Verdicts()) {
    if (v.name != kShapeName) continue;
    v.goal = std::max(kGoal, kFloorShare * floorRatio);
    std::printf("\nTextShape: ratio %.3f; floor %.3f (the run's format from its first token, each token's code point\n"
                "  and format read, each glyph's record with its outline from the glyph cache and its format, each\n"
                "  cluster's record with its glyphs and tokens, the run's metrics from the outlines: what every\n"
                "  shaped run holds); beyond the floor %.3f; goal %.2f, or the floor x %.2f where higher: %.3f\n",
                v.ratio, floorRatio, v.ratio / floorRatio, kGoal, kFloorShare, v.goal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "TextRun::Shape over word and line runs against HarfBuzz directly (ratio of summed times)",
      ApplyFloor);
}
