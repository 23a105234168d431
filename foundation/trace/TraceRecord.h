#pragma once
// A compact binary trace record: a fixed header followed by tagged items.
// Records up to 224 bytes live inline; static texts are stored as pointers.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zytl::trace {

enum TraceItemTag : uint8_t {
  TraceItem_UInt32 = 1,
  TraceItem_Int32 = 3,
  TraceItem_Int64 = 4,
  TraceItem_Double = 5,
  TraceItem_Literal = 6,
  TraceItem_String = 7,
};

// Header: hook value (8), thread (4), file (8), function (8), line (4),
// level (1), flag (1).
inline constexpr size_t kTraceHeaderBytes = 34;
inline constexpr int64_t kTraceInlineBytes = 224;

class TraceRecord {
 public:
  TraceRecord(uint8_t level, const char* file, const char* function, int32_t line, uint8_t flag = 0);
  ~TraceRecord();
  TraceRecord(const TraceRecord&) = delete;
  TraceRecord& operator=(const TraceRecord&) = delete;

  void Reserve(int64_t n);
  void AppendString(const char* text, size_t count);
  void AppendInt(int32_t value);
  void AppendUInt(uint32_t value);
  void AppendInt64(int64_t value);
  void AppendDouble(double value);
  void AppendLiteral(const char* text);
  void AppendGetFrameTag();
  void AppendCannotLockTag();

  const uint8_t* Data() const { return heap_ ? heap_ : inline_; }
  int64_t Length() const { return length_; }
  int64_t Capacity() const { return capacity_; }

  static const char* const kGetFrameText;
  static const char* const kCannotLockText;

 private:
  uint8_t* Bytes() { return heap_ ? heap_ : inline_; }
  template <typename T>
  void Put(const T& value) {
    std::memcpy(Bytes() + length_, &value, sizeof value);
    length_ += static_cast<int64_t>(sizeof value);
  }
  template <typename T>
  void PutItem(uint8_t tag, const T& value) {
    Reserve(1 + static_cast<int64_t>(sizeof value));
    Put(tag);
    Put(value);
  }

  int64_t length_ = 0;
  int64_t capacity_ = kTraceInlineBytes;
  uint8_t* heap_ = nullptr;
  uint8_t inline_[kTraceInlineBytes];
};

// The platform id of the calling thread, fetched once per thread.
uint32_t TraceThreadId();

}  // namespace zytl::trace
