// TextRun::Shape over a page of Latin, Arabic and Hebrew cut into word runs
// and line runs (glyph cache warm), against the same runs shaped with
// HarfBuzz directly (hb_buffer_add_utf32, hb_shape, reading the positions)
// through the same HarfBuzz font and buffer, in one run. The ratio of
// BM_TextShape_Ratio is ours / HarfBuzz (goal: at most 1.2); the program
// exits with 1 when it misses the goal.
#include <benchmark/benchmark.h>
#include <hb.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/AlternatedPair.h"
#include "bench/Verdict.h"
#include "modules/lumo/lumolib/text/FreeTypeFont.h"
#include "modules/lumo/lumolib/text/HarfBuzzShaper.h"
#include "modules/lumo/lumolib/text/TextRun.h"
#include "siblings/lumofactory/FontFactory.h"
#include "siblings/project/text/TextBox.h"

namespace {

using namespace kavo::lumo::lib;
using kavo::project::TextBox;
using kavo::project::TextToken;
using kavo::project::TextTokenFormat;

constexpr double kGoal = 1.2;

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

double ShapeOurs(ShapeBenchPage& page) {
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

double ShapeDirect(ShapeBenchPage& page) {
  HarfBuzzShaper& shaper = *page.font->shaper;
  double sum = 0.0;
  for (const ShapeBenchRun& r : page.runs) {
    hb_buffer_clear_contents(shaper.buffer);
    hb_buffer_add_utf32(shaper.buffer, r.codes.data(), static_cast<int>(r.codes.size()), 0,
                        static_cast<int>(r.codes.size()));
    hb_buffer_guess_segment_properties(shaper.buffer);
    hb_buffer_set_direction(shaper.buffer, r.level ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    hb_shape(shaper.font, shaper.buffer, nullptr, 0);
    unsigned n = 0;
    hb_buffer_get_glyph_infos(shaper.buffer, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(shaper.buffer, &n);
    for (unsigned i = 0; i < n; ++i) sum += pos[i].x_advance / 64.0;
  }
  shaper.bufferCleared = false;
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

void BM_TextShape_Ratio(benchmark::State& state) {
  ShapeBenchPage& page = ThePage();
  pendrel::bench::AlternatedRatio(
      state, [&] { benchmark::DoNotOptimize(ShapeOurs(page)); },
      [&] { benchmark::DoNotOptimize(ShapeDirect(page)); }, "TextShape", kGoal);
}
BENCHMARK(BM_TextShape_Ratio)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::RunAndJudge(
      argc, argv, "TextRun::Shape over word and line runs against HarfBuzz directly (ratio of summed times)");
}
