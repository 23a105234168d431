#pragma once
// The OpenCL (and the few GL) calls the OpenCL context and the profiler make,
// gathered in one table so that the device choice can run against fakes.
#include <CL/cl.h>

namespace zytl::opencl {

struct CLFunctions {
  cl_int (*getPlatformIDs)(cl_uint, cl_platform_id*, cl_uint*);
  cl_int (*getPlatformInfo)(cl_platform_id, cl_platform_info, size_t, void*, size_t*);
  cl_int (*getDeviceIDs)(cl_platform_id, cl_device_type, cl_uint, cl_device_id*, cl_uint*);
  void* (*getExtensionFunctionAddressForPlatform)(cl_platform_id, const char*);
  cl_int (*getDeviceInfo)(cl_device_id, cl_device_info, size_t, void*, size_t*);
  cl_context (*createContext)(const cl_context_properties*, cl_uint, const cl_device_id*,
                              void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*, cl_int*);
  cl_command_queue (*createCommandQueueWithProperties)(cl_context, cl_device_id, const cl_queue_properties*,
                                                       cl_int*);
  cl_int (*finish)(cl_command_queue);
  cl_int (*releaseCommandQueue)(cl_command_queue);
  cl_int (*retainDevice)(cl_device_id);
  cl_int (*releaseDevice)(cl_device_id);
  cl_int (*releaseContext)(cl_context);
  cl_int (*retainEvent)(cl_event);
  cl_int (*releaseEvent)(cl_event);
  cl_int (*waitForEvents)(cl_uint, const cl_event*);
  cl_int (*getEventProfilingInfo)(cl_event, cl_profiling_info, size_t, void*, size_t*);

  // GL side: GL_VENDOR / GL_RENDERER of the current context (null when
  // absent), and the current context and display handed to the GL-sharing
  // properties (the EGL context and display here).
  const char* (*glString)(unsigned name);
  void* (*currentGLContext)();
  void* (*currentGLDisplay)();
};

// The installed OpenCL ICD and the current EGL context.
const CLFunctions& SystemCLFunctions();

}  // namespace zytl::opencl
