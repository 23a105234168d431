#pragma once
// The OpenCL context shared with the application's GL context, with one
// command queue per calling thread. Without a GPU that shares with GL the
// context stays null and plug-ins get null handles.
#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/opencl/CLFunctions.h"

namespace zytl::opencl {

// 0 NVIDIA, 1 AMD/ATI, 2 Intel, 3 any other (from CL_PLATFORM_NAME).
int32_t RankCLPlatform(const CLFunctions& cl, cl_platform_id platform);
int32_t RankCLPlatformName(const std::string& name);

// The rank the current GL context prefers, from GL_VENDOR and GL_RENDERER.
int32_t PreferredCLPlatformRank(const char* glVendor, const char* glRenderer);

// The first of 1.0, 1.1, 1.2, 2.0, 2.1, 2.2 found in a CL_DEVICE_VERSION text;
// 1.0 when none is.
float ParseCLDeviceVersion(const std::string& text);

class ZyOpenCLContext {
 public:
  struct Options {
    const CLFunctions* functions = nullptr;  // null: the system's
    // Opt-in for hosts without GL sharing (tests on a CPU device): every
    // device type is a candidate and the context is made without GL.
    bool acceptNonSharedDevice = false;
  };

  // Creates the context for the GL context current on this thread; never
  // throws: on failure the record stays without context and device.
  ZyOpenCLContext();
  explicit ZyOpenCLContext(const Options& options);
  ~ZyOpenCLContext();
  ZyOpenCLContext(const ZyOpenCLContext&) = delete;
  ZyOpenCLContext& operator=(const ZyOpenCLContext&) = delete;

  // (Re)creates the context; throws ZyOpenCLexception with "failed to find
  // platform.", "failed to find any OpenCL enabled GPUs." or "failed to
  // create OpenCL context.".
  void CreateSharedCLContext();

  // The calling thread's queue, made on first use (with profiling once the
  // thread was switched); null without a context or when creation failed.
  // The record keeps ownership.
  cl_command_queue ThreadCommandQueue();

  // The profiler's switch: the first time for this thread, its queue is
  // finished and released so that the next one profiles.
  void EnableThreadProfiling();
  bool ThreadProfilingEnabled() const;

  cl_context Context() const { return context_; }
  cl_device_id Device() const { return device_; }
  const std::string& DeviceName() const { return deviceName_; }
  float DeviceVersion() const { return deviceVersion_; }
  int32_t PlatformRank() const { return platformRank_; }
  const CLFunctions& Functions() const { return *cl_; }

 private:
  void ReleaseAll();

  const CLFunctions* cl_;
  bool acceptNonShared_ = false;
  cl_context context_ = nullptr;
  cl_device_id device_ = nullptr;
  bool deviceOwned_ = false;
  // Both maps are touched by every thread that renders a plug-in and by the
  // profiler: one lock for both.
  mutable std::mutex threadsLock_;
  std::unordered_map<uint32_t, cl_command_queue> queues_;
  std::unordered_map<uint32_t, bool> profiling_;
  std::string deviceName_;
  float deviceVersion_ = 1.0f;
  int32_t platformRank_ = 3;
};

}  // namespace zytl::opencl
