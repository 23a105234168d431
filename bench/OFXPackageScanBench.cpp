// The OpenFX folder scan over 1,000 bundles (copies of one small binary, so
// the loader cannot share one mapping), in one run:
//  - cached: every bundle's cache says it has no compatible plug-in, so no
//    binary opens; against reading and parsing the same cache files with
//    Boost's XML reader (goal: at most 2);
//  - cold: no cache files, so every binary opens between the crash markers
//    and its count is recorded, as the manager does after a scan; against
//    the steps the scan cannot do without, done by hand (goal: at most
//    1.3): per binary its status read (the cache records its modification
//    time), a new cache-sized file written and closed (the crash marker the
//    package cache must hold before the binary first runs), dlopen, the
//    three entry points looked up, the two that list the records called and
//    each record's API read, dlclose. Beside it, without a goal, against a
//    bare dlopen + dlsym + dlclose, and the share of the required steps
//    over that bare open (the floor a cold scan cannot go below).
// Each iteration runs both sides of a pair, alternating which goes first.
// The program exits with 1 when a ratio (of the summed times) misses its
// goal. Beside it: the spread of the pairs' own ratios and the load average,
// since other work on the machine sways both sides unevenly.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ofx/packages/ScanOFXPluginFolders.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "platform/text/Utf.h"

namespace {

namespace fs = std::filesystem;
using namespace kavo::pendrel::OFX;
using Clock = std::chrono::steady_clock;

constexpr int kBundles = 1000;

struct Tree {
  fs::path root;
  fs::path bundles;
  fs::path cache;
  fs::path scratch;
  std::vector<std::string> binaries;
  PackageEnvironment environment;
  OFXSearchRoots roots;

  Tree() {
    char pattern[] = "/tmp/pendrel-ofxscan-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    bundles = root / "bundles";
    cache = root / "cache";
    scratch = root / "scratch";
    fs::create_directories(cache);
    fs::create_directories(scratch);
    for (int i = 0; i < kBundles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "B%04d", i);
      const fs::path binary = bundles / (std::string(name) + ".ofx.bundle") / "Contents" / "Linux-x86-64" /
                              (std::string(name) + ".ofx");
      fs::create_directories(binary.parent_path());
      fs::copy_file(PENDREL_BENCH_OFX_BINARY, binary);
      binaries.push_back(binary.string());
    }
    environment.cacheFolder = cache.string();
    // Only the generated tree: no system folders, no OFX_PLUGIN_PATH.
    roots.commonFolder = (root / "none").wstring();
    roots.standardFolder = (root / "none" / "Plugins").wstring();
    roots.usePluginPathValue = true;
  }
  ~Tree() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // The scan, then what the manager does with its result: record each
  // package's count of usable plug-ins and release binaries without any.
  size_t Scan() const {
    const auto packages = ScanOFXPluginFolders(environment, 2000, bundles.wstring(), {}, false, false, roots);
    size_t plugins = 0;
    for (const auto& package : packages) {
      const auto enabled = static_cast<int32_t>(package->Plugins().size());
      if (enabled != package->CompatiblePluginCount()) {
        package->SetCompatiblePluginCount(enabled);
        package->WriteCache();
      }
      if (enabled == 0) package->Unload();
      plugins += static_cast<size_t>(enabled);
    }
    return packages.size() * 1000 + plugins;
  }

  void ClearScratch() const {
    for (const auto& entry : fs::directory_iterator(scratch)) fs::remove_all(entry.path());
  }

  void ClearCache() const {
    for (const auto& entry : fs::directory_iterator(cache)) fs::remove_all(entry.path());
  }

  // What the cache holds, read and parsed without our code.
  int64_t ParseCachesDirectly() const {
    int64_t sum = 0;
    for (const auto& entry : fs::directory_iterator(cache)) {
      // Beside each cache file lies its empty lock file.
      if (entry.path().extension() == ".lock") continue;
      std::ifstream file(entry.path(), std::ios::binary);
      std::stringstream text;
      text << file.rdbuf();
      boost::property_tree::ptree tree;
      boost::property_tree::read_xml(text, tree);
      sum += tree.get<int64_t>("OFX_Package.CompatiblePluginCount", 0) + 1;
    }
    return sum;
  }

  // Required: first the binary's status and a new file of a cache file's
  // size, written and closed; after the open the records listed and their
  // API read.
  int64_t OpenBinariesDirectly(bool required) const {
    int64_t found = 0;
    static const std::string text(313, 'x');
    int n = 0;
    for (const std::string& binary : binaries) {
      if (required) {
        struct stat status {};
        found += ::stat(binary.c_str(), &status) == 0 && status.st_mtime > 0;
        const std::string file = (scratch / ("F" + std::to_string(n++) + ".txt")).string();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
          found += ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
          ::close(fd);
        }
      }
      void* module = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (module == nullptr) continue;
      auto count = reinterpret_cast<int (*)()>(dlsym(module, "OfxGetNumberOfPlugins"));
      auto get = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(module, "OfxGetPlugin"));
      found += count != nullptr;
      found += get != nullptr;
      if (required) {
        found += dlsym(module, "OfxSetHost") != nullptr;
        const int records = count != nullptr ? count() : 0;
        for (int i = 0; i < records && get != nullptr; ++i) {
          const OfxPlugin* record = get(i);
          found += record != nullptr && record->pluginApi != nullptr &&
                   std::strcmp(record->pluginApi, kOfxImageEffectPluginApi) == 0;
        }
      }
      dlclose(module);
    }
    return found;
  }
};

Tree& TheTree() {
  static Tree tree;
  return tree;
}

struct Result {
  const char* name;
  double ours, theirs, goal;
  // The ratios of single pairs: lowest, median, highest.
  double low, median, high;
};
std::vector<Result> g_results;
// The required steps by hand over a bare open: the floor of a cold scan.
double g_floor = 0.0;

double LoadAverage() {
  double load[1] = {0.0};
  return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

void Report(benchmark::State& state, const char* name, double ours, double theirs, double goal,
            const char* theirsName, std::vector<double> pairs) {
  const double n = static_cast<double>(state.iterations());
  if (theirs > 0.0) state.counters[goal > 0.0 ? "ratio" : std::string(theirsName) + "_ratio"] = ours / theirs;
  std::sort(pairs.begin(), pairs.end());
  const bool any = !pairs.empty();
  g_results.push_back({name, ours / n * 1e3, theirs / n * 1e3, goal, any ? pairs.front() : 0.0,
                       any ? pairs[pairs.size() / 2] : 0.0, any ? pairs.back() : 0.0});
  if (goal > 0.0) state.counters["goal"] = goal;
  state.counters["ours_ms"] = ours / n * 1e3;
  state.counters[theirsName] = theirs / n * 1e3;
}

void BM_OFXScan_CachedRatio(benchmark::State& state) {
  Tree& tree = TheTree();
  tree.ClearCache();
  tree.Scan();  // writes every cache: no compatible plug-in
  double ours = 0.0, theirs = 0.0;
  std::vector<double> pairs;
  bool oursFirst = false;
  for (auto _ : state) {
    oursFirst = !oursFirst;
    double pair[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
      const bool doOurs = (k == 0) == oursFirst;
      const auto start = Clock::now();
      benchmark::DoNotOptimize(doOurs ? static_cast<int64_t>(tree.Scan()) : tree.ParseCachesDirectly());
      pair[doOurs ? 0 : 1] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ours += pair[0];
    theirs += pair[1];
    if (pair[1] > 0.0) pairs.push_back(pair[0] / pair[1]);
  }
  Report(state, "cached scan / read+parse", ours, theirs, 2.0, "read_parse_ms", pairs);
}
BENCHMARK(BM_OFXScan_CachedRatio)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_OFXScan_ColdRatio(benchmark::State& state) {
  Tree& tree = TheTree();
  double ours = 0.0, theirs = 0.0, withFiles = 0.0;
  std::vector<double> pairs, filePairs;
  int turn = 0;
  for (auto _ : state) {
    // Each side goes first, second and third in turn.
    turn = (turn + 1) % 3;
    double times[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; ++k) {
      const int side = (turn + k) % 3;
      if (side != 1) {
        state.PauseTiming();
        if (side == 0) tree.ClearCache();
        else tree.ClearScratch();
        state.ResumeTiming();
      }
      const auto start = Clock::now();
      if (side == 0) benchmark::DoNotOptimize(static_cast<int64_t>(tree.Scan()));
      else benchmark::DoNotOptimize(tree.OpenBinariesDirectly(side == 2));
      times[side] = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ours += times[0];
    theirs += times[1];
    withFiles += times[2];
    if (times[1] > 0.0) pairs.push_back(times[0] / times[1]);
    if (times[2] > 0.0) filePairs.push_back(times[0] / times[2]);
  }
  Report(state, "cold scan / required steps", ours, withFiles, 1.3, "required_ms", filePairs);
  Report(state, "  same / dlopen+dlsym", ours, theirs, 0.0, "dlopen_ms", pairs);
  g_floor = theirs > 0.0 ? withFiles / theirs : 0.0;
}
BENCHMARK(BM_OFXScan_ColdRatio)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const double loadBefore = LoadAverage();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool ok = true;
  std::printf("\nOpenFX scan of %d bundles (ratio ours / baseline; load average %.1f before, %.1f after):\n",
              kBundles, loadBefore, LoadAverage());
  for (const Result& r : g_results) {
    const double ratio = r.theirs > 0.0 ? r.ours / r.theirs : 0.0;
    if (r.goal <= 0.0) {
      std::printf("  %-26s %9.1f ms %9.1f ms  ratio %5.2f  (no goal)           pairs %.2f / %.2f / %.2f\n", r.name,
                  r.ours, r.theirs, ratio, r.low, r.median, r.high);
      continue;
    }
    const bool met = r.theirs > 0.0 && ratio <= r.goal;
    ok = ok && met;
    std::printf("  %-26s %9.1f ms %9.1f ms  ratio %5.2f  goal %4.2f  %-6s  pairs %.2f / %.2f / %.2f\n", r.name,
                r.ours, r.theirs, ratio, r.goal, met ? "met" : "MISSED", r.low, r.median, r.high);
  }
  if (g_floor > 0.0)
    std::printf("  floor: the required steps take %.2f times a bare dlopen+dlsym+dlclose (a status read, a\n"
                "  cache file written before the binary first runs, the records listed): a cold scan cannot go\n"
                "  below that ratio to the bare open; its goal is held against the required steps instead.\n",
                g_floor);
  std::printf("  (pairs: lowest / median / highest ratio of one iteration's two sides)\n");
  return ok ? 0 : 1;
}
