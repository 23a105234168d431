#pragma once
// Process-wide trace settings. The host process installs them; this library
// only reads them, without a lock, before it builds any record.
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace zytl::trace {

class TraceRecord;

enum TraceLevel : uint8_t {
  TraceLevel_Debug = 0,
  TraceLevel_Info = 1,
  TraceLevel_Warning = 2,
  TraceLevel_Error = 3,
};

enum TraceCategory : uint32_t {
  TraceCategory_ResourcePool = 4,
  TraceCategory_ResourceManager = 8,
  TraceCategory_FrameDecoding = 16,
};

// Takes finished records; any serialisation it needs is its own.
class TraceWriter {
 public:
  virtual ~TraceWriter() = default;
  virtual void Write(const TraceRecord& record) = 0;
};

struct TraceSink {
  TraceWriter* writer = nullptr;
};

// Supplies the first 8 bytes of every record header.
using TraceHeaderHook = uint64_t (*)(uint32_t level, const char* file, const char* function);

// Owned by the process; torn down when the library is unloaded.
struct TraceLogger {
  std::atomic<uint32_t> state{0};
  std::unique_ptr<TraceWriter> owned;
  std::string text;
  std::unique_ptr<std::ostream> stream;
  std::thread worker;
};

struct TraceSettings {
  TraceSink* sink = nullptr;
  uint32_t levelThreshold = 0;
  uint32_t categoryMask = 0;
  uint8_t profiling = 0;
  TraceHeaderHook headerHook = nullptr;
};

TraceSettings& GlobalTraceSettings();

// Installs (or, with null, removes) the process's logger; an earlier one is
// stopped first. The logger's worker should end once `state` reads 2.
void InstallTraceLogger(std::unique_ptr<TraceLogger> logger);

inline bool TraceCategoryPasses(uint32_t category) {
  uint32_t mask = GlobalTraceSettings().categoryMask;
  return mask == 0 || (category & mask) != 0;
}

// True when a record of this level and category would be written.
inline bool TraceWanted(uint32_t level, uint32_t category) {
  const TraceSettings& s = GlobalTraceSettings();
  return s.sink && s.sink->writer && level >= s.levelThreshold && TraceCategoryPasses(category);
}

// Hands a finished record to the installed sink's writer, if any.
void WriteTrace(const TraceRecord& record);

}  // namespace zytl::trace
