#pragma once
// Profiles one effect instance at a time: per frame the wall-clock time,
// the GPU time of each segment (GL timer queries) and the duration of each
// OpenCL event the plug-in reports. Segments are split by the plug-in's
// progress reports. At most 99 frames are kept.
#include <CL/cl.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/zytl/ZyID.h"

namespace zytl::opencl {
class ZyOpenCLContext;
struct CLFunctions;
}  // namespace zytl::opencl

namespace kavo::project {
class AbstractPluginInstance;
class EffectInstance;
}  // namespace kavo::project

namespace kavo::pendrel {

class EffectProfiler {
 public:
  struct CLEventPerformance {
    std::string label;
    double duration = 0.0;  // milliseconds
  };
  struct SegmentPerformance {
    double label = 0.0;  // the plug-in's progress fraction; 1.0 for the last segment
    double cpuDuration = 0.0;
    double glDuration = 0.0;  // 0 with GL profiling off or no result yet
    std::vector<CLEventPerformance> events;
  };
  struct FramePerformance {
    double duration = 0.0;  // BeginRender to EndRender, both after glFinish
    std::vector<SegmentPerformance> segments;
  };

  EffectProfiler();
  // `cl` replaces the system's OpenCL calls for events.
  explicit EffectProfiler(const zytl::opencl::CLFunctions* cl);
  ~EffectProfiler();
  EffectProfiler(const EffectProfiler&) = delete;
  EffectProfiler& operator=(const EffectProfiler&) = delete;

  // Both discard the collected frames and end a frame in progress.
  void SetEffect(const std::shared_ptr<project::EffectInstance>& instance);
  void SetEffect(const zytl::ZyID& instanceID);
  void ResetEffect();

  // Take effect at the next segment or event.
  void EnableSubFrame(bool on);
  void EnableGL(bool on);
  void EnableCL(bool on);

  // Render-thread calls, GL context of the render current. All do nothing
  // for any instance other than the profiled one.
  void BeginRender(const project::AbstractPluginInstance* instance);
  void RenderCheckpoint(const project::AbstractPluginInstance* instance, float label);
  void EffectUsingCLContext(const project::AbstractPluginInstance* instance,
                            const std::shared_ptr<zytl::opencl::ZyOpenCLContext>& context);
  void ProfileCLEvent(const project::AbstractPluginInstance* instance, cl_event& event, const std::string& label);
  void EndRender(const project::AbstractPluginInstance* instance);

  std::vector<FramePerformance> GetPerformanceData() const;

  // Brackets a render call so that EndRender also runs when the call throws.
  class ScopedRender {
   public:
    ScopedRender(EffectProfiler& profiler, const project::AbstractPluginInstance* instance)
        : profiler_(profiler), instance_(instance) {
      profiler_.BeginRender(instance_);
    }
    ~ScopedRender() {
      try {
        profiler_.EndRender(instance_);
      } catch (...) {
      }
    }
    ScopedRender(const ScopedRender&) = delete;
    ScopedRender& operator=(const ScopedRender&) = delete;

   private:
    EffectProfiler& profiler_;
    const project::AbstractPluginInstance* instance_;
  };

 private:
  struct Private;
  std::unique_ptr<Private> d_;
};

}  // namespace kavo::pendrel
