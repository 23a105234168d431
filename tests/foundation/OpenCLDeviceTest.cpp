// Runs real kernels on the installed OpenCL CPU device (PoCL here), through
// the per-thread queues of the context.
#include <CL/cl.h>

#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/opencl/ZyOpenCLContext.h"

namespace {

using zytl::opencl::ZyOpenCLContext;

// Maps each element x to 2x + 1; for example, 3 becomes 7.
const char kSource[] = R"(
__kernel void twice_plus_one(__global float* data) {
  size_t i = get_global_id(0);
  data[i] = data[i] * 2.0f + 1.0f;
})";

struct Kernel {
  explicit Kernel(ZyOpenCLContext& cl) {
    const char* src = kSource;
    cl_int err = CL_SUCCESS;
    program = clCreateProgramWithSource(cl.Context(), 1, &src, nullptr, &err);
    EXPECT_EQ(err, CL_SUCCESS);
    cl_device_id device = cl.Device();
    EXPECT_EQ(clBuildProgram(program, 1, &device, "", nullptr, nullptr), CL_SUCCESS);
    kernel = clCreateKernel(program, "twice_plus_one", &err);
    EXPECT_EQ(err, CL_SUCCESS);
  }
  ~Kernel() {
    clReleaseKernel(kernel);
    clReleaseProgram(program);
  }
  // Runs over `values` on `queue`; returns the kernel's event (caller releases).
  cl_event Run(ZyOpenCLContext& cl, cl_command_queue queue, std::vector<float>& values) {
    cl_int err = CL_SUCCESS;
    size_t bytes = values.size() * sizeof(float);
    // CL_MEM_COPY_HOST_PTR copies the input into the buffer at creation, so the read may overwrite
    // values.
    cl_mem buffer = clCreateBuffer(cl.Context(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, bytes, values.data(), &err);
    EXPECT_EQ(err, CL_SUCCESS);
    EXPECT_EQ(clSetKernelArg(kernel, 0, sizeof buffer, &buffer), CL_SUCCESS);
    size_t global = values.size();
    cl_event event = nullptr;
    // One work-item per element; the local size is left to the runtime.
    EXPECT_EQ(clEnqueueNDRangeKernel(queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr, &event), CL_SUCCESS);
    // The blocking read waits on the kernel event, so values hold the results on return; the event
    // is still returned for profiling queries.
    EXPECT_EQ(clEnqueueReadBuffer(queue, buffer, CL_TRUE, 0, bytes, values.data(), 1, &event, nullptr), CL_SUCCESS);
    clReleaseMemObject(buffer);
    return event;
  }
  cl_program program = nullptr;
  cl_kernel kernel = nullptr;
};

class OpenCLDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZyOpenCLContext::Options options;
    // Lets the context take a device with no GL sharing; without one, SetUp skips the test.
    options.acceptNonSharedDevice = true;
    cl_ = std::make_unique<ZyOpenCLContext>(options);
    if (!cl_->Context()) GTEST_SKIP() << "no OpenCL device installed";
  }
  std::unique_ptr<ZyOpenCLContext> cl_;
};

TEST(OpenCLProductionTest, WithoutGLSharingTheContextStaysNull) {
  // The GL context of this process is llvmpipe, which no OpenCL device
  // shares with: the engine runs without OpenCL and hands out nulls.
  ZyOpenCLContext cl;
  EXPECT_EQ(cl.Context(), nullptr);
  EXPECT_EQ(cl.Device(), nullptr);
  EXPECT_EQ(cl.ThreadCommandQueue(), nullptr);
  EXPECT_EQ(cl.PlatformRank(), 3);
}

TEST_F(OpenCLDeviceTest, KernelRunsOnTheThreadsQueue) {
  EXPECT_FALSE(cl_->DeviceName().empty());
  EXPECT_GE(cl_->DeviceVersion(), 1.0f);
  Kernel k(*cl_);
  std::vector<float> values(1024);
  std::iota(values.begin(), values.end(), 0.0f);
  cl_event event = k.Run(*cl_, cl_->ThreadCommandQueue(), values);
  clReleaseEvent(event);
  // values started as 0..1023, so element i must be 2i + 1.
  for (size_t i = 0; i < values.size(); ++i) ASSERT_EQ(values[i], 2.0f * i + 1.0f) << i;

  // Another thread gets its own queue on the same context.
  std::vector<float> more(64, 3.0f);
  std::thread([&] {
    cl_command_queue theirs = cl_->ThreadCommandQueue();
    EXPECT_NE(theirs, nullptr);
    clReleaseEvent(k.Run(*cl_, theirs, more));
  }).join();
  EXPECT_EQ(more[63], 7.0f);
}

TEST_F(OpenCLDeviceTest, SwitchedThreadProfilesItsKernels) {
  Kernel k(*cl_);
  std::vector<float> values(4096, 1.0f);
  cl_event plain = k.Run(*cl_, cl_->ThreadCommandQueue(), values);
  cl_ulong stamp = 0;
  // The plain queue has no profiling, so timestamps are not available.
  EXPECT_EQ(clGetEventProfilingInfo(plain, CL_PROFILING_COMMAND_END, sizeof stamp, &stamp, nullptr),
            CL_PROFILING_INFO_NOT_AVAILABLE);
  clReleaseEvent(plain);

  cl_->EnableThreadProfiling();
  // After the switch, this returns a new profiling queue.
  cl_event profiled = k.Run(*cl_, cl_->ThreadCommandQueue(), values);
  ASSERT_EQ(clWaitForEvents(1, &profiled), CL_SUCCESS);
  cl_ulong start = 0, end = 0;
  EXPECT_EQ(clGetEventProfilingInfo(profiled, CL_PROFILING_COMMAND_START, sizeof start, &start, nullptr), CL_SUCCESS);
  EXPECT_EQ(clGetEventProfilingInfo(profiled, CL_PROFILING_COMMAND_END, sizeof end, &end, nullptr), CL_SUCCESS);
  EXPECT_GE(end, start);
  EXPECT_GT(end, 0u);
  clReleaseEvent(profiled);
  // Two runs over 1.0: 1 becomes 3, then 7.
  EXPECT_EQ(values[0], 7.0f);
}

}  // namespace
