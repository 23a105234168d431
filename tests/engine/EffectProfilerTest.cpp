/*
 * Drives EffectProfiler against the GL timer and a table of OpenCL functions where retain,
 * release, wait and profiling-info are fakes. Before each test the fixture points g_events at its
 * own counters, so the fakes can record event references and waits. Only the effect given to
 * SetEffect is profiled: BeginRender, then RenderCheckpoint calls, then EndRender yield one frame,
 * split into segments at each checkpoint. TearDown requires every retained event to be released,
 * no GL timer query left running and no GL error. The last test uses a real OpenCL device and is
 * skipped when there is none.
 */
#include <GL/glew.h>

#include <map>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/profiler/EffectProfiler.h"
#include "foundation/opencl/CLFunctions.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace {

using kavo::pendrel::EffectProfiler;
using kavo::project::AbstractPluginInstance;
using kavo::project::EffectInstance;

// The two distinct ids give the fixture one profiled and one unprofiled instance. No plug-in or
// manager is attached.
std::shared_ptr<EffectInstance> MakeInstance(uint32_t id) {
  zytl::ZyID zid(id, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  return std::make_shared<EffectInstance>(AbstractPluginInstance::KindEffect, zid, nullptr, nullptr, zytl::ZyID(),
                                          zytl::ZyID());
}

// Returns the name of the active GL_TIME_ELAPSED query, or 0 when none runs. This shows whether
// the profiler left its timer open.
GLint ActiveTimerQuery() {
  GLint query = 0;
  glGetQueryiv(GL_TIME_ELAPSED, GL_CURRENT_QUERY, &query);
  return query;
}

// OpenCL events the fake table times: event i runs from i us to 3.5 ms later.
struct FakeEvents {
  // Net retain count per event. operator[] inserts 0, so count() == 0 means the profiler never
  // touched that event.
  std::map<cl_event, int> refs;
  int waits = 0;
};
// The fake functions reach the current test's counters only through this pointer. It is set in
// SetUp and cleared in TearDown, so it must not be used outside a test.
FakeEvents* g_events = nullptr;

// Built once from the system table, so only these four entries are faked. The comma operator
// returns CL_SUCCESS after each count changes.
const zytl::opencl::CLFunctions& FakeEventTable() {
  static const zytl::opencl::CLFunctions table = [] {
    zytl::opencl::CLFunctions t = zytl::opencl::SystemCLFunctions();
    t.retainEvent = [](cl_event e) -> cl_int { return ++g_events->refs[e], CL_SUCCESS; };
    t.releaseEvent = [](cl_event e) -> cl_int { return --g_events->refs[e], CL_SUCCESS; };
    t.waitForEvents = [](cl_uint, const cl_event*) -> cl_int { return ++g_events->waits, CL_SUCCESS; };
    t.getEventProfilingInfo = [](cl_event e, cl_profiling_info what, size_t, void* out, size_t*) -> cl_int {
      // The start is the handle's number in nanoseconds times 1000; handle 10 starts at 10000 ns.
      // The end is 3,500,000 ns later, which the profiler reports as a duration of 3.5.
      cl_ulong start = reinterpret_cast<uintptr_t>(e) * 1000;
      *static_cast<cl_ulong*>(out) = what == CL_PROFILING_COMMAND_START ? start : start + 3500000;
      return CL_SUCCESS;
    };
    return t;
  }();
  return table;
}

class EffectProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_events = &events_; }
  void TearDown() override {
    for (auto& [event, refs] : events_.refs) EXPECT_EQ(refs, 0) << "event " << event << " not released";
    EXPECT_EQ(ActiveTimerQuery(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    g_events = nullptr;
  }
  FakeEvents events_;
  EffectProfiler profiler_{&FakeEventTable()};
  std::shared_ptr<EffectInstance> effect_ = MakeInstance(1);
  std::shared_ptr<EffectInstance> other_ = MakeInstance(2);
};

TEST_F(EffectProfilerTest, NothingIsProfiledWithoutAnEffect) {
  profiler_.BeginRender(effect_.get());
  EXPECT_EQ(ActiveTimerQuery(), 0);
  profiler_.RenderCheckpoint(effect_.get(), 0.5f);
  profiler_.EndRender(effect_.get());
  EXPECT_TRUE(profiler_.GetPerformanceData().empty());
}

// In sub-frame mode the checkpoints at 0.25 and 0.75 plus the end give labels 0.25, 0.75 and 1.0.
// Without it, the frame has one segment labelled 1.0. On the second pass the count is 1 again
// because SetEffect drops earlier frames, as the interruption test shows.
TEST_F(EffectProfilerTest, ProgressReportsSplitTheFrameIntoSegments) {
  struct Case {
    bool subFrame;
    std::vector<double> labels;
  };
  const Case cases[] = {{true, {0.25, 0.75, 1.0}}, {false, {1.0}}};
  for (const Case& c : cases) {
    profiler_.SetEffect(effect_);
    profiler_.EnableSubFrame(c.subFrame);
    profiler_.BeginRender(effect_.get());
    EXPECT_NE(ActiveTimerQuery(), 0);
    profiler_.RenderCheckpoint(effect_.get(), 0.25f);
    profiler_.RenderCheckpoint(other_.get(), 0.5f);  // not profiled: ignored
    profiler_.RenderCheckpoint(effect_.get(), 0.75f);
    profiler_.EndRender(other_.get());  // a nested render of another effect
    profiler_.EndRender(effect_.get());

    auto frames = profiler_.GetPerformanceData();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_GE(frames[0].duration, 0.0);
    std::vector<double> labels;
    for (const auto& s : frames[0].segments) {
      labels.push_back(s.label);
      EXPECT_GE(s.cpuDuration, 0.0);
      EXPECT_GE(s.glDuration, 0.0);
    }
    EXPECT_EQ(labels, c.labels);
  }
}

// With GL off there are still two segments, split at 0.5 and at the end, but every glDuration is
// 0.
TEST_F(EffectProfilerTest, WithGLOffNoQueryRuns) {
  profiler_.SetEffect(effect_);
  profiler_.EnableGL(false);
  profiler_.BeginRender(effect_.get());
  EXPECT_EQ(ActiveTimerQuery(), 0);
  profiler_.RenderCheckpoint(effect_.get(), 0.5f);
  EXPECT_EQ(ActiveTimerQuery(), 0);
  profiler_.EndRender(effect_.get());
  auto frames = profiler_.GetPerformanceData();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].segments.size(), 2u);
  for (const auto& s : frames[0].segments) EXPECT_EQ(s.glDuration, 0.0);
}

// Of 150 frames only the last 99 stay: 150 - 99 = 51, so the labels run from 51 to 149.
TEST_F(EffectProfilerTest, KeepsTheLast99Frames) {
  profiler_.SetEffect(effect_);
  profiler_.EnableGL(false);
  for (int i = 0; i < 150; ++i) {
    profiler_.BeginRender(effect_.get());
    profiler_.RenderCheckpoint(effect_.get(), static_cast<float>(i));
    profiler_.EndRender(effect_.get());
  }
  auto frames = profiler_.GetPerformanceData();
  ASSERT_EQ(frames.size(), 99u);
  EXPECT_EQ(frames.front().segments[0].label, 51.0);
  EXPECT_EQ(frames.back().segments[0].label, 149.0);
}

// Each way of breaking off a frame that has an open query and a retained event (handle 7) must
// close the query and release the event. SetEffect, on another effect or the same one, and
// ResetEffect drop all frames, including the finished one. A second BeginRender keeps two frames.
TEST_F(EffectProfilerTest, CallingOffAFrameClosesItsQueryAndReleasesItsEvents) {
  enum Interruption { kSetOther, kSetSame, kReset, kNoEndRender };
  for (Interruption how : {kSetOther, kSetSame, kReset, kNoEndRender}) {
    profiler_.SetEffect(effect_);
    profiler_.EnableGL(true);
    profiler_.BeginRender(effect_.get());
    profiler_.EndRender(effect_.get());
    ASSERT_EQ(profiler_.GetPerformanceData().size(), 1u);

    profiler_.BeginRender(effect_.get());
    cl_event event = reinterpret_cast<cl_event>(uintptr_t{7});
    profiler_.ProfileCLEvent(effect_.get(), event, "blur");
    ASSERT_NE(ActiveTimerQuery(), 0);
    switch (how) {
      case kSetOther:
        profiler_.SetEffect(other_);
        break;
      case kSetSame:
        profiler_.SetEffect(effect_);
        break;
      case kReset:
        profiler_.ResetEffect();
        break;
      case kNoEndRender:
        profiler_.BeginRender(effect_.get());  // the last frame never ended
        break;
    }
    if (how != kNoEndRender) {
      EXPECT_TRUE(profiler_.GetPerformanceData().empty()) << how;
      profiler_.EndRender(effect_.get());  // does nothing but let go
      EXPECT_TRUE(profiler_.GetPerformanceData().empty()) << how;
    } else {
      profiler_.EndRender(effect_.get());
      EXPECT_EQ(profiler_.GetPerformanceData().size(), 2u);
    }
    EXPECT_EQ(ActiveTimerQuery(), 0) << how;
    EXPECT_EQ(events_.refs[event], 0) << how;
    // The GL timer is free again for whoever needs it next.
    GLuint query = 0;
    // A GL_TIME_ELAPSED query can be active only once at a time. If the profiler's were still
    // open, this begin would raise a GL error.
    glGenQueries(1, &query);
    glBeginQuery(GL_TIME_ELAPSED, query);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << how;
    glEndQuery(GL_TIME_ELAPSED);
    glDeleteQueries(1, &query);
  }
}

// ScopedRender ends the frame as the exception unwinds, so the frame is recorded and the timer is
// closed.
TEST_F(EffectProfilerTest, ExceptionInsideAScopedRenderStillEndsTheFrame) {
  profiler_.SetEffect(effect_);
  try {
    EffectProfiler::ScopedRender scope(profiler_, effect_.get());
    throw std::runtime_error("plug-in failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ActiveTimerQuery(), 0);
  EXPECT_EQ(profiler_.GetPerformanceData().size(), 1u);
}

TEST_F(EffectProfilerTest, OpenCLEventsAreTimedOnlyWithCLProfilingOn) {
  profiler_.SetEffect(effect_);
  cl_event a = reinterpret_cast<cl_event>(uintptr_t{10});
  cl_event b = reinterpret_cast<cl_event>(uintptr_t{20});
  profiler_.BeginRender(effect_.get());
  profiler_.ProfileCLEvent(effect_.get(), a, "first");
  // a is retained once when profiled. With CL off, or for another effect, b is not retained at
  // all.
  EXPECT_EQ(events_.refs[a], 1);
  profiler_.RenderCheckpoint(effect_.get(), 0.5f);
  profiler_.EnableCL(false);
  profiler_.ProfileCLEvent(effect_.get(), b, "ignored");
  EXPECT_EQ(events_.refs.count(b), 0u);  // never retained
  profiler_.EnableCL(true);
  profiler_.ProfileCLEvent(other_.get(), b, "other effect");
  EXPECT_EQ(events_.refs.count(b), 0u);
  profiler_.ProfileCLEvent(effect_.get(), b, "second");
  profiler_.EndRender(effect_.get());

  // Two waits for the two events kept, one in each segment. "first" falls before the 0.5
  // checkpoint and "second" after it.
  EXPECT_EQ(events_.waits, 2);
  auto frames = profiler_.GetPerformanceData();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].segments.size(), 2u);
  ASSERT_EQ(frames[0].segments[0].events.size(), 1u);
  EXPECT_EQ(frames[0].segments[0].events[0].label, "first");
  EXPECT_DOUBLE_EQ(frames[0].segments[0].events[0].duration, 3.5);
  ASSERT_EQ(frames[0].segments[1].events.size(), 1u);
  EXPECT_EQ(frames[0].segments[1].events[0].label, "second");
}

// With a real device, a context that is only announced outside a profiled render leaves thread
// profiling off. The same call inside one turns it on, and the write's real event is timed.
TEST(EffectProfilerDeviceTest, ProfiledEffectSwitchesItsThreadAndTimesARealEvent) {
  zytl::opencl::ZyOpenCLContext::Options options;
  options.acceptNonSharedDevice = true;
  auto cl = std::make_shared<zytl::opencl::ZyOpenCLContext>(options);
  if (!cl->Context()) GTEST_SKIP() << "no OpenCL device installed";
  EffectProfiler profiler;
  auto effect = MakeInstance(5);
  profiler.EffectUsingCLContext(effect.get(), cl);
  EXPECT_FALSE(cl->ThreadProfilingEnabled());
  profiler.SetEffect(effect);
  profiler.BeginRender(effect.get());
  profiler.EffectUsingCLContext(effect.get(), cl);
  EXPECT_TRUE(cl->ThreadProfilingEnabled());

  cl_int err = CL_SUCCESS;
  std::vector<float> data(1 << 16, 1.0f);
  cl_mem buffer = clCreateBuffer(cl->Context(), CL_MEM_READ_WRITE, data.size() * sizeof(float), nullptr, &err);
  ASSERT_EQ(err, CL_SUCCESS);
  cl_event event = nullptr;
  ASSERT_EQ(clEnqueueWriteBuffer(cl->ThreadCommandQueue(), buffer, CL_FALSE, 0, data.size() * sizeof(float),
                                 data.data(), 0, nullptr, &event),
            CL_SUCCESS);
  profiler.ProfileCLEvent(effect.get(), event, "upload");
  clReleaseEvent(event);  // the profiler holds its own reference
  profiler.EndRender(effect.get());
  clReleaseMemObject(buffer);

  auto frames = profiler.GetPerformanceData();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].segments.size(), 1u);
  ASSERT_EQ(frames[0].segments[0].events.size(), 1u);
  EXPECT_EQ(frames[0].segments[0].events[0].label, "upload");
  EXPECT_GE(frames[0].segments[0].events[0].duration, 0.0);
}

}  // namespace
