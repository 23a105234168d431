// ResolveBidiLevels against FriBidi over every line of BidiCharacterTest.txt,
// with the same paragraph directions, in one run. Token chains, FriBidi's
// UTF-32 buffers and the character data are made beforehand; each side's
// timing includes its own class and bracket lookups. The ratio of
// BM_Bidi_Ratio is ours / FriBidi (goal: at most 2); the program exits with 1
// when it misses the goal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/Verdict.h"
#include "modules/lumo/lumolib/text/BidiLevels.h"

#if defined(PENDREL_HAVE_FRIBIDI)
#include <fribidi.h>
#endif

namespace {

using namespace kavo::lumo::lib;
using kavo::project::TextToken;

// BM_Bidi_Ratio misses the goal when our summed time exceeds twice FriBidi's.
constexpr double kGoal = 2.0;

// One test case: its code points, its paragraph direction and the token chain that
// ResolveBidiLevels walks.
struct Line {
  std::vector<uint32_t> codes;
  int direction;  // 0 LTR, 1 RTL, 2 auto
  // The first element is a line-start token, and each character token is linked from the one
  // before it with SetNext. The vector keeps every token of the chain alive.
  std::vector<std::shared_ptr<TextToken>> tokens;
};

// Built once before timing. If the file cannot be opened, the read loop ends at once and the lines
// stay empty, so every run returns 0 and the ratio reports 0.
struct Corpus {
  std::vector<Line> lines;
  UnicodeHelper helper;
  size_t characters = 0;
  Corpus() {
    std::ifstream file("/usr/share/unicode/BidiCharacterTest.txt");
    std::string text;
    while (std::getline(file, text)) {
      if (text.empty() || text[0] == '#') continue;
      std::istringstream in(text);
      std::string cps, dir;
      // Only the first two semicolon fields are read, the hex code points and the direction; the
      // expected levels and order fields are ignored.
      std::getline(in, cps, ';');
      std::getline(in, dir, ';');
      Line line;
      std::istringstream c(cps);
      std::string cp;
      while (c >> cp) line.codes.push_back(static_cast<uint32_t>(std::stoul(cp, nullptr, 16)));
      line.direction = std::stoi(dir);
      line.tokens.push_back(std::make_shared<TextToken>(kavo::project::TextTokenLineStart, 0, nullptr));
      for (uint32_t code : line.codes) {
        auto t = std::make_shared<TextToken>(kavo::project::TextTokenCharacter, static_cast<wchar_t>(code), nullptr);
        line.tokens.back()->SetNext(t);
        line.tokens.push_back(t);
      }
      characters += line.codes.size();
      lines.push_back(std::move(line));
    }
    // Loads the character data for the whole code space here, so neither side's timing includes
    // that loading.
    helper.EnsureLoaded(0x10FFFF);
    if (lines.empty()) std::fprintf(stderr, "BidiCharacterTest.txt not found (package unicode-data)\n");
  }
};

// The function-local static is built on the first call, which each benchmark makes before its
// timed loop.
Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

// The entries vector is static so its storage is reused across lines and iterations. Adding each
// line's last level gives a result the benchmark keeps, so the work cannot be optimised away.
int64_t RunOurs(Corpus& corpus) {
  static std::vector<BidiEntry> entries;
  int64_t sum = 0;
  for (const Line& line : corpus.lines) {
    // Direction 2 becomes -1 for ResolveBidiLevels, the same case that FriBidi receives as
    // FRIBIDI_PAR_ON.
    ResolveBidiLevels(corpus.helper, entries, line.tokens.front(), line.direction == 2 ? -1 : line.direction);
    sum += entries.back().level;
  }
  return sum;
}

#if defined(PENDREL_HAVE_FRIBIDI)
// The buffers are static and only resized per line, so allocation stays out of most timed runs.
// Type and bracket lookups are timed, as ours are.
int64_t RunFriBidi(Corpus& corpus) {
  static std::vector<FriBidiCharType> types;
  static std::vector<FriBidiBracketType> brackets;
  static std::vector<FriBidiLevel> levels;
  int64_t sum = 0;
  for (const Line& line : corpus.lines) {
    const FriBidiStrIndex n = static_cast<FriBidiStrIndex>(line.codes.size());
    types.resize(n);
    brackets.resize(n);
    levels.resize(n);
    // FriBidiChar is a 32-bit code unit, so the uint32_t codes are passed without conversion.
    const FriBidiChar* text = reinterpret_cast<const FriBidiChar*>(line.codes.data());
    fribidi_get_bidi_types(text, n, types.data());
    fribidi_get_bracket_types(text, n, types.data(), brackets.data());
    // base is in/out: FriBidi may replace FRIBIDI_PAR_ON with the direction it detects.
    FriBidiParType base = line.direction == 0 ? FRIBIDI_PAR_LTR : line.direction == 1 ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_ON;
    // 0: FriBidi failed, and the levels hold nothing.
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()) == 0) continue;
    sum += levels[n - 1];
  }
  return sum;
}
#endif

// Reports items as characters, so the rate reads as characters per second.
void SetItems(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(TheCorpus().characters));
}

void BM_Bidi_Pendrel(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(RunOurs(corpus));
  SetItems(state);
}
BENCHMARK(BM_Bidi_Pendrel)->Unit(benchmark::kMillisecond);

#if defined(PENDREL_HAVE_FRIBIDI)
void BM_Bidi_FriBidi(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  for (auto _ : state) benchmark::DoNotOptimize(RunFriBidi(corpus));
  SetItems(state);
}
BENCHMARK(BM_Bidi_FriBidi)->Unit(benchmark::kMillisecond);

// Both in each iteration, alternating which goes first.
void BM_Bidi_Ratio(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  using Clock = std::chrono::steady_clock;
  double ours = 0.0, theirs = 0.0;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    for (int k = 0; k < 2; ++k) {
      // When oursFirst is true, k 0 runs ours and k 1 runs FriBidi; the next iteration swaps the
      // order.
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      benchmark::DoNotOptimize(doOurs ? RunOurs(corpus) : RunFriBidi(corpus));
      (doOurs ? ours : theirs) += std::chrono::duration<double>(Clock::now() - start).count();
    }
  }
  const double ratio = theirs > 0.0 ? ours / theirs : 0.0;
  state.counters["ratio"] = ratio;
  state.counters["goal"] = kGoal;
  // Hands the ratio and goal to the verdict that decides main's exit status.
  pendrel::bench::Record("ResolveBidiLevels / FriBidi", ratio, kGoal);
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters["fribidi_ms"] = theirs / n * 1e3;
}
// Runs for at least two seconds so that the summed times cover many alternations.
BENCHMARK(BM_Bidi_Ratio)->Unit(benchmark::kMillisecond)->MinTime(2.0);
#endif

}  // namespace

// Without FriBidi only BM_Bidi_Pendrel is registered, so no ratio is recorded.
int main(int argc, char** argv) {
#if !defined(PENDREL_HAVE_FRIBIDI)
  std::printf("Bidi levels: FriBidi (libfribidi-dev) not found; no baseline to compare with\n");
#endif
  return pendrel::bench::RunAndJudge(argc, argv, "Bidi levels against FriBidi (ratio of summed times of alternated runs)");
}
