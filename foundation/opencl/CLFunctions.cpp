/*
 * Fills the CLFunctions table with the real OpenCL entry points and with wrappers that read the
 * current EGL context and display, so the OpenCL context code can run against this table or
 * against a fake one.
 */
#include "foundation/opencl/CLFunctions.h"

#include <GL/glew.h>

#include "platform/gl/EglContext.h"

namespace zytl::opencl {
namespace {

// Adapts the library call to the table's function-pointer type.
void* ExtensionAddress(cl_platform_id platform, const char* name) {
  return clGetExtensionFunctionAddressForPlatform(platform, name);
}

const char* GLString(unsigned name) {
  // No context, no GL call.
  if (!kavo::platform::CurrentGLContext().context) return nullptr;
  return reinterpret_cast<const char*>(glGetString(name));
}

void* CurrentContext() { return kavo::platform::CurrentGLContext().context; }
void* CurrentDisplay() { return kavo::platform::CurrentGLContext().display; }

}  // namespace

const CLFunctions& SystemCLFunctions() {
  // Built once on first use and shared by every caller. The entries are positional, so their order
  // must follow the members of CLFunctions.
  static const CLFunctions table = {
      &clGetPlatformIDs,
      &clGetPlatformInfo,
      &clGetDeviceIDs,
      &ExtensionAddress,
      &clGetDeviceInfo,
      &clCreateContext,
      &clCreateCommandQueueWithProperties,
      &clFinish,
      &clReleaseCommandQueue,
      &clRetainDevice,
      &clReleaseDevice,
      &clReleaseContext,
      &clRetainEvent,
      &clReleaseEvent,
      &clWaitForEvents,
      &clGetEventProfilingInfo,
      &GLString,
      &CurrentContext,
      &CurrentDisplay,
  };
  return table;
}

}  // namespace zytl::opencl
