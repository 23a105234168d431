/*
 * Times the frames of one chosen effect instance on the render thread. BeginRender waits for the
 * GPU, notes the start and opens the first segment. Each RenderCheckpoint closes the current
 * segment with the plug-in's progress and opens the next. ProfileCLEvent attaches retained OpenCL
 * events to the open segment. EndRender closes the last segment, gathers the GL query and event
 * times into a FramePerformance, and appends it to a capped deque. The mutex guards the profiled
 * ID and the frames, which other threads set and read. The segments and frame owner are touched
 * only by render-thread calls. The flags are atomics so they can be switched from any thread.
 */
#include <GL/glew.h>

#include "engine/profiler/EffectProfiler.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/opencl/CLFunctions.h"
#include "foundation/opencl/ZyOpenCLContext.h"
#include "foundation/trace/Timer.h"
#include "platform/gl/EglContext.h"
#include "siblings/project/plugins/AbstractPluginInstance.h"
#include "siblings/project/plugins/EffectInstance.h"

namespace kavo::pendrel {
namespace {

// Once a frame beyond this count is stored, the oldest is dropped.
constexpr size_t kMaxFrames = 99;

// Durations divide differences of this value by 1e6 to give milliseconds, so the counter is read
// as nanoseconds.
int64_t NowNanoseconds() { return zytl::trace::ReadPerformanceCounter(); }

}  // namespace

struct EffectProfiler::Private {
  // Nested, not in the unnamed namespace: Private itself has linkage.
  struct PendingEvent {
    std::string label;
    cl_event event;
  };

  // One stretch of a frame between two checkpoints. A query of 0 means no GL timer was opened for
  // it.
  struct Segment {
    int64_t start = 0;
    float label = 0.0f;
    double cpuDuration = 0.0;
    GLuint query = 0;
    bool queryRunning = false;
    double glDuration = 0.0;
    std::vector<PendingEvent> pending;
    std::vector<EffectProfiler::CLEventPerformance> results;
  };

  const zytl::opencl::CLFunctions* cl;
  zytl::ZyID profiled;
  mutable std::mutex lock;
  std::vector<Segment> segments;
  // The instance whose frame the segments belong to; render thread only.
  zytl::ZyID frameOwner;
  int64_t frameStart = 0;
  int64_t frameEnd = 0;
  double frameDuration = 0.0;
  std::atomic<uint8_t> subFrame{1};
  std::atomic<uint8_t> gl{1};
  std::atomic<uint8_t> clProfiling{1};
  // Cleared by SetEffect under the lock, so a frame that is running stops collecting at its next
  // call.
  std::atomic<uint8_t> active{0};
  std::deque<FramePerformance> frames;

  bool IsProfiled(const project::AbstractPluginInstance* instance) const {
    if (!instance) return false;
    std::lock_guard<std::mutex> g(lock);
    // A null profiled ID means nothing is profiled, so no instance matches it.
    return !profiled.IsNull() && instance->ID() == profiled;
  }

  void OpenSegment() {
    Segment s;
    s.start = NowNanoseconds();
    // GL is checked when the segment opens, so EnableGL takes effect at the next segment. Only one
    // GL_TIME_ELAPSED query may be active at a time, and CloseSegment ends it before the next
    // segment opens.
    if (gl.load()) {
      glFlush();
      glGenQueries(1, &s.query);
      glBeginQuery(GL_TIME_ELAPSED, s.query);
      s.queryRunning = true;
    }
    segments.push_back(std::move(s));
  }

  void CloseSegment(Segment& s, float label) {
    s.label = label;
    int64_t now = NowNanoseconds();
    // Example: a start of 1,000,000 and now of 3,500,000 give 2.5 ms.
    s.cpuDuration = static_cast<double>(now - s.start) / 1e6;
    s.start = now;
    if (s.queryRunning) {
      glFlush();
      glEndQuery(GL_TIME_ELAPSED);
      s.queryRunning = false;
    }
  }

  // Segments that will never be read: an open timer query would make the
  // next glBeginQuery fail, and queries and retained events would leak.
  void DiscardSegments(bool glCurrent) {
    // With no GL context current, the GL calls are skipped, but retained OpenCL events are still
    // released.
    for (Segment& s : segments) {
      if (glCurrent) {
        if (s.queryRunning) glEndQuery(GL_TIME_ELAPSED);
        if (s.query) glDeleteQueries(1, &s.query);
      }
      for (PendingEvent& p : s.pending) cl->releaseEvent(p.event);
    }
    segments.clear();
    frameOwner = zytl::ZyID();
  }
};

EffectProfiler::EffectProfiler() : EffectProfiler(nullptr) {}

EffectProfiler::EffectProfiler(const zytl::opencl::CLFunctions* cl) : d_(std::make_unique<Private>()) {
  // A null `cl` falls back to the system's OpenCL calls, so `cl` is never null afterwards.
  d_->cl = cl ? cl : &zytl::opencl::SystemCLFunctions();
}

EffectProfiler::~EffectProfiler() {
  d_->frames.clear();
  // GL objects are deleted only if some context is current when the profiler is destroyed.
  d_->DiscardSegments(kavo::platform::CurrentGLContext().context != nullptr);
}

void EffectProfiler::SetEffect(const std::shared_ptr<project::EffectInstance>& instance) {
  SetEffect(instance ? instance->ID() : zytl::ZyID());
}

void EffectProfiler::SetEffect(const zytl::ZyID& instanceID) {
  std::lock_guard<std::mutex> g(d_->lock);
  d_->profiled = instanceID;
  // Clearing active makes the render thread discard a running frame at EndRender instead of
  // storing it.
  d_->active = 0;
  d_->frames.clear();
}

void EffectProfiler::ResetEffect() { SetEffect(zytl::ZyID()); }

void EffectProfiler::EnableSubFrame(bool on) { d_->subFrame.exchange(on ? 1 : 0); }
void EffectProfiler::EnableGL(bool on) { d_->gl.exchange(on ? 1 : 0); }
void EffectProfiler::EnableCL(bool on) { d_->clProfiling.exchange(on ? 1 : 0); }

void EffectProfiler::BeginRender(const project::AbstractPluginInstance* instance) {
  Private& d = *d_;
  if (!d.IsProfiled(instance)) return;
  d.active = 1;
  d.DiscardSegments(true);  // a frame whose EndRender never came
  d.frameOwner = instance->ID();
  glFlush();
  zytl::gl::GLCheckRuntimeErrors();
  // Finishing queued GPU work first keeps work from before this frame out of frameStart.
  glFinish();
  zytl::gl::GLCheckRuntimeErrors();
  d.frameStart = NowNanoseconds();
  d.OpenSegment();
}

void EffectProfiler::RenderCheckpoint(const project::AbstractPluginInstance* instance, float label) {
  Private& d = *d_;
  // A checkpoint needs an open segment. Without sub-frame profiling, the whole frame stays one
  // segment.
  if (!d.IsProfiled(instance) || !d.active || !d.subFrame || d.segments.empty()) return;
  d.CloseSegment(d.segments.back(), label);
  d.OpenSegment();
}

void EffectProfiler::EffectUsingCLContext(const project::AbstractPluginInstance* instance,
                                          const std::shared_ptr<zytl::opencl::ZyOpenCLContext>& context) {
  if (!context || !d_->IsProfiled(instance) || !d_->active) return;
  // Profiling is switched on only while a profiled frame is running.
  context->EnableThreadProfiling();
}

void EffectProfiler::ProfileCLEvent(const project::AbstractPluginInstance* instance, cl_event& event,
                                    const std::string& label) {
  Private& d = *d_;
  if (!event || !d.IsProfiled(instance) || !d.active || !d.clProfiling || d.segments.empty()) return;
  // Retained so the event outlives the plug-in's own release until EndRender reads it; EndRender
  // or DiscardSegments releases it.
  d.cl->retainEvent(event);
  d.segments.back().pending.push_back({label, event});
}

void EffectProfiler::EndRender(const project::AbstractPluginInstance* instance) {
  Private& d = *d_;
  if (!instance) return;
  if (!d.IsProfiled(instance) || !d.active) {
    // The frame was called off (another effect, a reset) while it ran: its
    // segments go now, on the render thread, while its GL context is current.
    if (!d.segments.empty() && instance->ID() == d.frameOwner) d.DiscardSegments(true);
    return;
  }
  // The last segment is labelled 1.0. Example: one checkpoint at 0.5 gives segments labelled 0.5
  // and 1.0.
  if (!d.segments.empty()) d.CloseSegment(d.segments.back(), 1.0f);
  glFlush();
  zytl::gl::GLCheckRuntimeErrors();
  glFinish();
  zytl::gl::GLCheckRuntimeErrors();
  d.frameEnd = NowNanoseconds();
  d.frameDuration = static_cast<double>(d.frameEnd - d.frameStart) / 1e6;

  FramePerformance frame;
  frame.duration = d.frameDuration;
  for (Private::Segment& s : d.segments) {
    if (s.query) {
      GLint available = 0;
      // Reading GL_QUERY_RESULT would wait until the GPU has the result; checking availability
      // first records 0 instead of waiting.
      glGetQueryObjectiv(s.query, GL_QUERY_RESULT_AVAILABLE, &available);
      if (available) {
        // This function pointer is null where 64-bit results are not available. The 32-bit
        // fallback holds at most 4,294,967,295 ns, about 4.29 s.
        if (glGetQueryObjectui64v) {
          GLuint64 ns = 0;
          glGetQueryObjectui64v(s.query, GL_QUERY_RESULT, &ns);
          s.glDuration = static_cast<double>(ns) * 1e-6;
        } else {
          GLuint ns = 0;
          glGetQueryObjectuiv(s.query, GL_QUERY_RESULT, &ns);
          s.glDuration = static_cast<double>(ns) * 1e-6;
        }
      } else {
        s.glDuration = 0.0;
      }
      // The query is deleted whether or not its result came in, so no query outlives the frame.
      glDeleteQueries(1, &s.query);
      s.query = 0;
    }
    for (Private::PendingEvent& p : s.pending) {
      cl_ulong start = 0, end = 0;
      // Waiting first makes the start and end times final. Example: a start of 2,000,000 and an
      // end of 5,000,000 give 3 ms.
      d.cl->waitForEvents(1, &p.event);
      d.cl->getEventProfilingInfo(p.event, CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr);
      d.cl->getEventProfilingInfo(p.event, CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr);
      // A failed query leaves zeros: no duration rather than a wrapped one.
      s.results.push_back({p.label, end > start ? static_cast<double>(end - start) * 1e-6 : 0.0});
    }
    for (Private::PendingEvent& p : s.pending) d.cl->releaseEvent(p.event);
    s.pending.clear();

    SegmentPerformance out;
    out.label = s.label;
    out.cpuDuration = s.cpuDuration;
    out.glDuration = s.glDuration;
    out.events = s.results;
    frame.segments.push_back(std::move(out));
  }
  // The owner is kept before the segments are cleared, to be compared with the profiled ID under
  // the lock.
  zytl::ZyID owner = d.frameOwner;
  d.segments.clear();
  d.frameOwner = zytl::ZyID();
  d.active = 0;

  std::lock_guard<std::mutex> g(d.lock);
  // An effect changed while the results were read: they belong to no one.
  if (d.profiled != owner) return;
  d.frames.push_back(std::move(frame));
  while (d.frames.size() > kMaxFrames) d.frames.pop_front();
}

std::vector<EffectProfiler::FramePerformance> EffectProfiler::GetPerformanceData() const {
  std::lock_guard<std::mutex> g(d_->lock);
  // Returns a copy taken under the lock, so the caller can read it while rendering goes on.
  return {d_->frames.begin(), d_->frames.end()};
}

}  // namespace kavo::pendrel
