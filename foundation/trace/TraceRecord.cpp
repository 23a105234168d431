/*
 * Builds one trace record in a byte buffer. The constructor writes a fixed header (hook value,
 * thread id, file and function pointers, line, level, flag), and the Append methods add tagged
 * items after it. Reserve moves the bytes from Data() into a larger heap block whenever they would
 * not fit.
 */
#include "foundation/trace/TraceRecord.h"

#include <algorithm>

#include "foundation/trace/TraceSettings.h"
#include "platform/time/Clock.h"

namespace zytl::trace {

const char* const TraceRecord::kGetFrameText = "rdr_getFrame ";
const char* const TraceRecord::kCannotLockText = "Cannot lock mutex; resource will destruct";

uint32_t TraceThreadId() { return kavo::platform::CurrentThreadId(); }

TraceRecord::TraceRecord(uint8_t level, const char* file, const char* function, int32_t line, uint8_t flag) {
  TraceHeaderHook hook = GlobalTraceSettings().headerHook;
  // With no header hook installed, the header carries 0.
  uint64_t hookValue = hook ? hook(level, file, function) : 0;
  Put(hookValue);
  Put(TraceThreadId());
  Put(file);
  Put(function);
  Put(line);
  Put(level);
  Put(flag);
}

TraceRecord::~TraceRecord() { delete[] heap_; }

void TraceRecord::Reserve(int64_t n) {
  if (length_ + n <= capacity_) return;
  // The first heap block is at least 512 bytes and later ones at least double; for example, length
  // 500 with a 512-byte heap and n = 40 grows to max(1024, 540) = 1024.
  int64_t grown = heap_ ? std::max(capacity_ * 2, length_ + n) : std::max<int64_t>(512, length_ + n);
  auto* bytes = new uint8_t[static_cast<size_t>(grown)];
  std::memcpy(bytes, Data(), static_cast<size_t>(length_));
  delete[] heap_;
  heap_ = bytes;
  capacity_ = grown;
}

void TraceRecord::AppendString(const char* text, size_t count) {
  // Empty text writes nothing, not even the tag byte.
  if (count == 0) return;
  // Reserves the tag byte, the text and the trailing zero together, because memcpy writes straight
  // into Bytes() without growing the buffer.
  Reserve(static_cast<int64_t>(count) + 2);
  Put(static_cast<uint8_t>(TraceItem_String));
  std::memcpy(Bytes() + length_, text, count);
  length_ += static_cast<int64_t>(count);
  Put(static_cast<uint8_t>(0));
}

void TraceRecord::AppendInt(int32_t value) { PutItem(TraceItem_Int32, value); }
void TraceRecord::AppendUInt(uint32_t value) { PutItem(TraceItem_UInt32, value); }
void TraceRecord::AppendInt64(int64_t value) { PutItem(TraceItem_Int64, value); }
void TraceRecord::AppendDouble(double value) { PutItem(TraceItem_Double, value); }
void TraceRecord::AppendLiteral(const char* text) { PutItem(TraceItem_Literal, text); }
void TraceRecord::AppendGetFrameTag() { AppendLiteral(kGetFrameText); }
void TraceRecord::AppendCannotLockTag() { AppendLiteral(kCannotLockText); }

}  // namespace zytl::trace
