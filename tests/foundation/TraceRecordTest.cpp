/*
 * Tests the binary trace record: a fixed header followed by tagged items, read back field by
 * field. Also covers inline storage that moves to the heap as it grows, thread ids, and Timer
 * measurement. The gating tests show how the global TraceSettings (sink, level threshold, category
 * mask, profiling flag) decide what a Timer writes. CapturingWriter copies each record written,
 * and Reader walks the copy with memcpy. The fixture resets the process-wide settings before and
 * after each test so no sink or hook carries over.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/trace/Timer.h"
#include "foundation/trace/TraceRecord.h"
#include "foundation/trace/TraceSettings.h"

namespace {

using namespace zytl::trace;

struct Captured {
  std::vector<uint8_t> bytes;
};

class CapturingWriter : public TraceWriter {
 public:
  void Write(const TraceRecord& record) override {
    // Keeps its own copy of the bytes so they can be read after Write returns.
    records.push_back({std::vector<uint8_t>(record.Data(), record.Data() + record.Length())});
  }
  std::vector<Captured> records;
};

// Reads the record back field by field.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  template <typename T>
  T Get() {
    T value;
    // Fails the test rather than silently reading past the end when a field is missing.
    EXPECT_LE(pos_ + sizeof value, bytes_.size());
    std::memcpy(&value, bytes_.data() + pos_, sizeof value);
    pos_ += sizeof value;
    return value;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  size_t Pos() const { return pos_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_ = 0;
};

// Puts the level into the low bits, so the header's first field shows both that the hook ran and
// which level it was given.
uint64_t HookValue(uint32_t level, const char*, const char*) { return 0xABCD000000000000ull | level; }

class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override { GlobalTraceSettings() = TraceSettings{}; }
  void TearDown() override { GlobalTraceSettings() = TraceSettings{}; }
  // Points the settings at this fixture's sink and writer. A zero mask and threshold admit
  // everything, as the gating cases show.
  void Install(uint32_t threshold = 0, uint32_t mask = 0, uint8_t profiling = 0) {
    sink_.writer = &writer_;
    TraceSettings& s = GlobalTraceSettings();
    s.sink = &sink_;
    s.levelThreshold = threshold;
    s.categoryMask = mask;
    s.profiling = profiling;
  }
  CapturingWriter writer_;
  TraceSink sink_;
};

TEST_F(TraceTest, HeaderAndEveryItemKeepTheirByteLayout) {
  GlobalTraceSettings().headerHook = &HookValue;
  static const char kFile[] = "renderer.cpp";
  static const char kFunction[] = "Draw";
  static const char kLiteral[] = "static text";
  // The header is 34 bytes: an 8-byte hook value, a 4-byte thread id, two pointers, a 4-byte line
  // and two single bytes (level, then the constructor's last argument).
  TraceRecord record(TraceLevel_Error, kFile, kFunction, 321, 1);
  ASSERT_EQ(record.Length(), 34);
  record.AppendUInt(0xFFFFFFF0u);
  record.AppendInt(-7);
  record.AppendInt64(-(int64_t{1} << 40));
  record.AppendDouble(2.5);
  record.AppendLiteral(kLiteral);
  record.AppendString("abc", 3);
  record.AppendGetFrameTag();

  std::vector<uint8_t> bytes(record.Data(), record.Data() + record.Length());
  Reader r(bytes);
  // Error is level 3, hence the low byte.
  EXPECT_EQ(r.Get<uint64_t>(), 0xABCD000000000003ull);
  EXPECT_EQ(r.Get<uint32_t>(), static_cast<uint32_t>(gettid()));
  // File and function are stored as pointers.
  EXPECT_EQ(r.Get<const char*>(), kFile);
  EXPECT_EQ(r.Get<const char*>(), kFunction);
  EXPECT_EQ(r.Get<int32_t>(), 321);
  EXPECT_EQ(r.Get<uint8_t>(), 3);
  EXPECT_EQ(r.Get<uint8_t>(), 1);
  // This is the first item's tag, 1 for an unsigned int. The tags that follow are 3, 4, 5, 6 and 7
  // for int, int64, double, literal and string.
  EXPECT_EQ(r.Get<uint8_t>(), 1);
  EXPECT_EQ(r.Get<uint32_t>(), 0xFFFFFFF0u);
  EXPECT_EQ(r.Get<uint8_t>(), 3);
  EXPECT_EQ(r.Get<int32_t>(), -7);
  EXPECT_EQ(r.Get<uint8_t>(), 4);
  EXPECT_EQ(r.Get<int64_t>(), -(int64_t{1} << 40));
  EXPECT_EQ(r.Get<uint8_t>(), 5);
  EXPECT_EQ(r.Get<double>(), 2.5);
  EXPECT_EQ(r.Get<uint8_t>(), 6);
  EXPECT_EQ(r.Get<const char*>(), kLiteral);  // stored, not copied
  EXPECT_EQ(r.Get<uint8_t>(), 7);
  EXPECT_EQ(r.Get<char>(), 'a');
  EXPECT_EQ(r.Get<char>(), 'b');
  EXPECT_EQ(r.Get<char>(), 'c');
  // Strings are copied inline with a terminating NUL.
  EXPECT_EQ(r.Get<char>(), '\0');
  // The frame tag is appended as a literal.
  EXPECT_EQ(r.Get<uint8_t>(), 6);
  EXPECT_STREQ(r.Get<const char*>(), "rdr_getFrame ");
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TraceTest, ThreadIdIsTheWritingThreads) {
  // Matches the kernel thread id from gettid, so it differs per thread.
  uint32_t here = TraceThreadId();
  uint32_t there = 0;
  std::thread([&] { there = TraceThreadId(); }).join();
  EXPECT_EQ(here, static_cast<uint32_t>(gettid()));
  EXPECT_NE(here, there);
}

TEST_F(TraceTest, GrowthMovesToTheHeapAndDoubles) {
  TraceRecord record(TraceLevel_Debug, "f", "g", 1);
  // Header 34, plus a tag byte and a NUL: 188 characters fill the record to exactly its inline
  // capacity of 224.
  std::string text(224 - 34 - 2, 'x');
  record.AppendString(text.c_str(), text.size());
  EXPECT_EQ(record.Length(), 224);
  EXPECT_EQ(record.Capacity(), 224);

  record.AppendDouble(1.0);  // 230 bytes: first growth
  // A tag plus an 8-byte double gives 233, and capacity goes to 512.
  EXPECT_EQ(record.Length(), 233);
  EXPECT_EQ(record.Capacity(), 512);
  // The string survives the move at offset 35, right after its tag.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.Data()) + 35, text.size()), text);

  // Needs 1000 bytes, so capacity doubles to 1024.
  record.Reserve(1000 - record.Length());
  EXPECT_EQ(record.Capacity(), 1024);
  record.Reserve(2000);  // more than twice the capacity: exactly what is needed
  // Needs 2233, more than the doubled 2048, so capacity becomes exactly that.
  EXPECT_EQ(record.Capacity(), 233 + 2000);
  EXPECT_EQ(record.Data()[34], TraceItem_String);
}

TEST_F(TraceTest, EmptyStringAddsNothing) {
  TraceRecord record(TraceLevel_Debug, "f", "g", 1);
  // Zero length adds neither a tag nor a NUL.
  record.AppendString("abc", 0);
  EXPECT_EQ(record.Length(), 34);
}

TEST_F(TraceTest, WithoutSinkTimersWriteNothingAndStillMeasure) {
  int64_t now = 100;
  {
    // An injected clock in nanoseconds makes the elapsed times exact. The fixture installs no
    // sink.
    Timer timer(TraceCategory_ResourceManager, "step", "f", "Op", 1, true, [&] { return now; });
    now += 1500000000;
    EXPECT_DOUBLE_EQ(timer.ElapsedSeconds(), 1.5);
    timer.Restart();
    now += 250000000;
    EXPECT_DOUBLE_EQ(timer.ElapsedSeconds(), 0.25);
  }
  EXPECT_TRUE(writer_.records.empty());
  // With the default clock, only a non-negative reading can be checked.
  Timer real(0, "", "", "", 0, false);
  EXPECT_GE(real.ElapsedSeconds(), 0.0);
}

TEST_F(TraceTest, UnstartedTimerThrows) {
  // A default Timer has no start time until Restart.
  Timer stopwatch;
  try {
    stopwatch.ElapsedSeconds();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Timer has not been started");
  }
  stopwatch.Restart();
  EXPECT_NO_THROW(stopwatch.ElapsedSeconds());
}

TEST_F(TraceTest, CategoryMaskAndThresholdGateBeginAndEndRecords) {
  struct Case {
    uint32_t mask;
    uint32_t threshold;
    uint32_t category;
    bool log;
    size_t records;
  };
  // Mask 8 admits ResourceManager but not ResourcePool, and mask 0 admits every category. Mask 12
  // admits ResourcePool. Threshold 2 suppresses these Info records while 1 does not. With log
  // false, nothing is written.
  const Case cases[] = {
      {8, 0, TraceCategory_ResourceManager, true, 2},
      {8, 0, TraceCategory_ResourcePool, true, 0},
      {0, 0, TraceCategory_ResourcePool, true, 2},
      {12, 1, TraceCategory_ResourcePool, true, 2},
      {0, 2, TraceCategory_ResourceManager, true, 0},
      {0, 0, TraceCategory_ResourceManager, false, 0},
  };
  for (const Case& c : cases) {
    writer_.records.clear();
    Install(c.threshold, c.mask);
    { Timer timer(c.category, "step", "file", "Operation", 7, c.log); }
    ASSERT_EQ(writer_.records.size(), c.records) << "mask " << c.mask << " category " << c.category;
    if (c.records == 0) continue;
    const char* expected[] = {"Begin ", "End "};
    for (size_t i = 0; i < 2; ++i) {
      Reader r(writer_.records[i].bytes);
      r.Get<uint64_t>();
      r.Get<uint32_t>();
      EXPECT_STREQ(r.Get<const char*>(), "file");
      EXPECT_STREQ(r.Get<const char*>(), "Operation");
      EXPECT_EQ(r.Get<int32_t>(), 7);
      EXPECT_EQ(r.Get<uint8_t>(), TraceLevel_Info);
      EXPECT_EQ(r.Get<uint8_t>(), 0);
      // Each record holds two literals: the marker, then the operation name.
      EXPECT_EQ(r.Get<uint8_t>(), TraceItem_Literal);
      EXPECT_STREQ(r.Get<const char*>(), expected[i]);
      EXPECT_EQ(r.Get<uint8_t>(), TraceItem_Literal);
      EXPECT_STREQ(r.Get<const char*>(), "Operation");
      EXPECT_TRUE(r.AtEnd());
    }
  }
}

TEST_F(TraceTest, ProfilingWritesOneElapsedRecordInsteadOfBeginEnd) {
  // Threshold 3, mask 8, profiling on.
  Install(3, 8, 1);
  int64_t now = 0;
  {
    Timer timer(TraceCategory_ResourceManager, "Rebalance", "file", "Op", 9, true, [&] { return now; });
    now += 2000000000;
  }
  { Timer filtered(TraceCategory_ResourcePool, "Pool", "file", "Op", 9, true); }
  ASSERT_EQ(writer_.records.size(), 1u);
  Reader r(writer_.records[0].bytes);
  r.Get<uint64_t>();
  r.Get<uint32_t>();
  r.Get<const char*>();
  r.Get<const char*>();
  r.Get<int32_t>();
  // The profiling record carries Warning level, the step name, a label and the elapsed seconds as
  // a double.
  EXPECT_EQ(r.Get<uint8_t>(), TraceLevel_Warning);
  EXPECT_EQ(r.Get<uint8_t>(), 1);
  EXPECT_EQ(r.Get<uint8_t>(), TraceItem_Literal);
  EXPECT_STREQ(r.Get<const char*>(), "Rebalance");
  EXPECT_EQ(r.Get<uint8_t>(), TraceItem_Literal);
  EXPECT_STREQ(r.Get<const char*>(), " elapsed secs: ");
  EXPECT_EQ(r.Get<uint8_t>(), TraceItem_Double);
  EXPECT_DOUBLE_EQ(r.Get<double>(), 2.0);
  EXPECT_TRUE(r.AtEnd());
}

TEST_F(TraceTest, InstalledLoggerIsStoppedAndJoinedWhenReplaced) {
  auto logger = std::make_unique<TraceLogger>();
  TraceLogger* raw = logger.get();
  std::atomic<bool> sawStop{false};
  // Spins until the logger's state reaches 2.
  raw->worker = std::thread([raw, &sawStop] {
    while (raw->state.load() != 2) std::this_thread::yield();
    sawStop = true;
  });
  InstallTraceLogger(std::move(logger));
  // Replacing the logger stops the old one and joins its worker before returning, so sawStop is
  // already set.
  InstallTraceLogger(nullptr);
  EXPECT_TRUE(sawStop);
}

}  // namespace
