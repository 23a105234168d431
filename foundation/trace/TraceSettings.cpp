/*
 * Keeps the process's trace settings and its single installed logger in function-local statics,
 * and passes finished records to the sink's writer. Installing a logger stops the earlier one
 * first; destroying the holder at static teardown stops the last.
 */
#include "foundation/trace/TraceSettings.h"

#include "foundation/trace/TraceRecord.h"

namespace zytl::trace {
namespace {

void StopLogger(std::unique_ptr<TraceLogger>& logger) {
  if (!logger) return;
  // State 2 tells the worker to end, and the worker is joined before its stream and writer are
  // released.
  logger->state.store(2);
  if (logger->worker.joinable()) logger->worker.join();
  logger->stream.reset();
  logger->text.clear();
  logger->owned.reset();
  logger.reset();
}

// Static destruction stands in for the library's unload notification.
struct LoggerHolder {
  std::unique_ptr<TraceLogger> logger;
  ~LoggerHolder() { StopLogger(logger); }
};

LoggerHolder& Holder() {
  static LoggerHolder holder;
  return holder;
}

}  // namespace

TraceSettings& GlobalTraceSettings() {
  static TraceSettings settings;
  return settings;
}

void InstallTraceLogger(std::unique_ptr<TraceLogger> logger) {
  StopLogger(Holder().logger);
  Holder().logger = std::move(logger);
}

void WriteTrace(const TraceRecord& record) {
  TraceSink* sink = GlobalTraceSettings().sink;
  // A missing sink or writer drops the record.
  if (sink && sink->writer) sink->writer->Write(record);
}

}  // namespace zytl::trace
