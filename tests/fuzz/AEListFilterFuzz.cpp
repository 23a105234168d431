// "AEList.ini" lines from any bytes: each line is checked, compiled and
// matched against reverse domain names as the manager does. No line may stall
// or crash the scan; a line taken is a compiled pattern, one refused has a
// reason. The last line is also a name of its own (at most 64 bytes).
#include <string>
#include <vector>

#include "engine/manager/AEDiscovery.h"
#include "tests/fuzz/FuzzTarget.h"

PENDREL_FUZZ_TARGET(ae_list_filter) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names = {"com.example.aeblur", "com.TheFoundry.CameraTracker", "",
                                    "net.pendrel.test.aeprobe.with.a.longer.name.than.most.plugins.have",
                                    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "VIDEOCOPILOT Sphere"};
  kavo::pendrel::AEFilter filter;
  size_t start = 0;
  std::string last;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    last = text.substr(start, end - start);
    std::string error;
    const size_t before = filter.inclusions.size() + filter.exclusions.size();
    const bool taken = kavo::pendrel::AddAEFilterLine(filter, last, &error);
    FUZZ_CHECK(taken ? error.empty() : !error.empty());
    FUZZ_CHECK(filter.inclusions.size() + filter.exclusions.size() == before + (taken ? 1 : 0));
    start = end + 1;
  }
  names.push_back(last.substr(0, 64));
  for (const std::string& name : names) kavo::pendrel::MatchesAEFilter(filter, name);
  return 0;
}
