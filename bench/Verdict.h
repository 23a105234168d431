#pragma once
// The verdicts of a benchmark program: after its runs, one line per goal
// with the ratio beside the goal and "met" or "MISSED", and the program's
// exit code, 1 when any goal was missed, so that `./run bench` fails.
// Ratios without a goal are printed in the same list, marked as such.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace pendrel::bench {

struct Verdict {
  std::string name;
  double ratio;
  double goal;  // the highest ratio allowed; 0: none
  std::string note;  // what explains the ratio, printed under it
};

inline std::vector<Verdict>& Verdicts() {
  static std::vector<Verdict> verdicts;
  return verdicts;
}

// A ratio under its name. The benchmark library calls a case several times
// while it settles the iteration count: the last call's ratio counts.
inline void Record(const std::string& name, double ratio, double goal = 0.0, const std::string& note = {}) {
  for (Verdict& v : Verdicts()) {
    if (v.name == name) {
      v.ratio = ratio;
      v.goal = goal;
      v.note = note;
      return;
    }
  }
  Verdicts().push_back({name, ratio, goal, note});
}

// A ratio that is not a positive number measured nothing and meets no goal.
inline bool Met(const Verdict& v) { return std::isfinite(v.ratio) && v.ratio > 0.0 && v.ratio <= v.goal; }

// Prints the recorded ratios under `title`; true when every goal was met.
inline bool PrintVerdicts(const char* title) {
  if (Verdicts().empty()) return true;
  std::printf("\n%s\n", title);
  bool all = true;
  for (const Verdict& v : Verdicts()) {
    if (v.goal <= 0.0) {
      std::printf("  %-48s ratio %7.3f  (no goal)\n", v.name.c_str(), v.ratio);
    } else {
      const bool met = Met(v);
      all = all && met;
      std::printf("  %-48s ratio %7.3f  <= %.2f  %s\n", v.name.c_str(), v.ratio, v.goal, met ? "met" : "MISSED");
    }
    // A note of several lines keeps its indent on each.
    size_t from = 0;
    while (from < v.note.size()) {
      size_t end = v.note.find('\n', from);
      if (end == std::string::npos) end = v.note.size();
      std::printf("      %s\n", v.note.substr(from, end - from).c_str());
      from = end + 1;
    }
  }
  return all;
}

// The main of a program of registered benchmarks: runs them, then calls
// `summary` (when given) and prints the verdicts; an exception from a
// benchmark fails the program.
inline int RunAndJudge(int argc, char** argv, const char* title, const std::function<void()>& summary = {}) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", title, e.what());
    return 1;
  }
  benchmark::Shutdown();
  if (summary && !Verdicts().empty()) summary();
  return PrintVerdicts(title) ? 0 : 1;
}

}  // namespace pendrel::bench
