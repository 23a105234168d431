/*
 * Tests ZyOpenCLContext against a CLFunctions table whose entries answer from a FakeCL
 * installation, reached through the global g_fake that the fixture sets in SetUp and clears in
 * TearDown. Each test configures platforms, GPUs, versions, GL vendor and error codes on fake_,
 * builds the context through Make, then checks the chosen device and platform rank, the order of
 * the queries, and the properties passed to context creation. The fake counts device references,
 * live contexts and live queues, and TearDown requires all of them back at zero, so every fixture
 * test also checks for leaks. The rank tests call the free ranking and version parsing functions
 * directly.
 */
#include <CL/cl_gl.h>
#include <GL/glew.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/gl/GLExceptions.h"
#include "foundation/opencl/ZyOpenCLContext.h"

namespace {

using zytl::opencl::CLFunctions;
using zytl::opencl::ZyOpenCLContext;

// Gives tests distinct, comparable handle values; the fake only compares these or subtracts from
// them.
template <typename T>
T Handle(uintptr_t v) {
  return reinterpret_cast<T>(v);
}

struct FakePlatform {
  // Defaulted arguments let tests write a platform as {"name", {devices}}.
  FakePlatform(std::string n = {}, std::vector<cl_device_id> g = {}) : name(std::move(n)), gpus(std::move(g)) {}
  std::string name;
  std::vector<cl_device_id> gpus;
  // A nonzero value is returned by the GPU query in place of gpus, after the query has been
  // recorded.
  cl_int deviceError = CL_SUCCESS;
  // Null makes the current-device query fail with CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR.
  cl_device_id currentForGL = nullptr;
  std::vector<cl_device_id> devicesForGL;
};

// The OpenCL installation the fake table answers from.
struct FakeCL {
  cl_int platformError = CL_SUCCESS;
  std::vector<FakePlatform> platforms;
  std::map<cl_device_id, std::string> versions;
  // When false, the extension lookup returns null, so no GL context query can happen.
  bool glSharingEntryPoint = true;
  // vendor answers GL_VENDOR and renderer answers every other name; both are null by default.
  const char* vendor = nullptr;
  const char* renderer = nullptr;
  cl_int contextError = CL_SUCCESS;
  bool failQueues = false;

  // Taken by the queue create, finish and release entries, which test threads call concurrently;
  // the other entries run without it.
  std::mutex lock;
  // The properties of each context creation attempt, without the terminating zero.
  std::vector<std::vector<cl_context_properties>> contextProps;
  // Platforms whose GPU count was asked for (null output array), in call order.
  std::vector<cl_platform_id> deviceQueries;
  std::vector<cl_platform_id> currentDeviceQueries;
  std::map<cl_device_id, int> deviceRefs;  // retains minus releases
  std::map<cl_command_queue, bool> liveQueues;  // queue -> profiling
  std::vector<cl_command_queue> finished;
  int contextsLive = 0;
  // Incremented on each created queue, so every queue gets a distinct handle.
  uintptr_t nextQueue = 0x4000;

  // Platform i has handle 0x1000 + i and Find reverses it: PlatformHandle(2) is 0x1002, which Find
  // maps back to platforms[2].
  cl_platform_id PlatformHandle(size_t i) const { return Handle<cl_platform_id>(0x1000 + i); }
  FakePlatform* Find(cl_platform_id p) {
    // The subtraction is unsigned, so a handle below 0x1000 wraps to a huge index and Find returns
    // null.
    size_t i = reinterpret_cast<uintptr_t>(p) - 0x1000;
    return i < platforms.size() ? &platforms[i] : nullptr;
  }
};

// The table's lambdas capture nothing, so they reach the current test's state through this
// pointer.
FakeCL* g_fake = nullptr;

// Follows the OpenCL query convention: reports the size needed when asked, copies only when a
// buffer is given, and fails with CL_INVALID_VALUE if that buffer is too small. For the name
// "NVIDIA", needed is 7, counting the terminator.
cl_int Copy(const void* src, size_t bytes, size_t size, void* out, size_t* needed) {
  if (needed) *needed = bytes;
  if (out) {
    if (size < bytes) return CL_INVALID_VALUE;
    std::memcpy(out, src, bytes);
  }
  return CL_SUCCESS;
}

// Built once; each entry reads g_fake when called, so one table serves every test.
const CLFunctions& FakeTable() {
  static const CLFunctions table = {
      [](cl_uint n, cl_platform_id* out, cl_uint* count) -> cl_int {
        // The error is returned before the count is written.
        if (g_fake->platformError) return g_fake->platformError;
        if (count) *count = static_cast<cl_uint>(g_fake->platforms.size());
        // Fills at most n handles and never more than there are platforms.
        for (cl_uint i = 0; out && i < n && i < g_fake->platforms.size(); ++i) out[i] = g_fake->PlatformHandle(i);
        return CL_SUCCESS;
      },
      [](cl_platform_id p, cl_platform_info what, size_t size, void* out, size_t* needed) -> cl_int {
        FakePlatform* fp = g_fake->Find(p);
        // Only CL_PLATFORM_NAME is answered; an unknown platform or any other query fails.
        if (!fp || what != CL_PLATFORM_NAME) return CL_INVALID_VALUE;
        return Copy(fp->name.c_str(), fp->name.size() + 1, size, out, needed);
      },
      [](cl_platform_id p, cl_device_type type, cl_uint n, cl_device_id* out, cl_uint* count) -> cl_int {
        FakePlatform* fp = g_fake->Find(p);
        // Every device query must ask for GPUs.
        EXPECT_EQ(type, static_cast<cl_device_type>(CL_DEVICE_TYPE_GPU));
        // Only count queries are recorded, so a count-then-fill pair adds one entry. Recording
        // comes before the error checks, so failing platforms still show in the order.
        if (!out) g_fake->deviceQueries.push_back(p);
        if (fp->deviceError) return fp->deviceError;
        // A platform without GPUs answers as a real one does.
        if (fp->gpus.empty()) return CL_DEVICE_NOT_FOUND;
        if (count) *count = static_cast<cl_uint>(fp->gpus.size());
        for (cl_uint i = 0; out && i < n && i < fp->gpus.size(); ++i) out[i] = fp->gpus[i];
        return CL_SUCCESS;
      },
      [](cl_platform_id, const char* name) -> void* {
        // Only clGetGLContextInfoKHR is offered, and only while glSharingEntryPoint is set.
        if (!g_fake->glSharingEntryPoint || std::strcmp(name, "clGetGLContextInfoKHR") != 0) return nullptr;
        clGetGLContextInfoKHR_fn fn = [](const cl_context_properties* props, cl_gl_context_info what, size_t size,
                                         void* out, size_t* needed) -> cl_int {
          // The property list must hold the platform, then GL context 0x77 and EGL display 0x78,
          // the values the last two table entries return.
          EXPECT_EQ(props[0], CL_CONTEXT_PLATFORM);
          EXPECT_EQ(props[2], CL_GL_CONTEXT_KHR);
          EXPECT_EQ(props[3], static_cast<cl_context_properties>(0x77));
          EXPECT_EQ(props[4], CL_EGL_DISPLAY_KHR);
          EXPECT_EQ(props[5], static_cast<cl_context_properties>(0x78));
          auto platform = reinterpret_cast<cl_platform_id>(props[1]);
          FakePlatform* fp = g_fake->Find(platform);
          if (what == CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR) {
            // Recorded before the answer, so failed current-device queries still show in the
            // order.
            g_fake->currentDeviceQueries.push_back(platform);
            if (!fp->currentForGL) return CL_INVALID_GL_SHAREGROUP_REFERENCE_KHR;
            return Copy(&fp->currentForGL, sizeof(cl_device_id), size, out, needed);
          }
          // Any other query gets the whole devicesForGL list; an empty list needs 0 bytes.
          return Copy(fp->devicesForGL.data(), fp->devicesForGL.size() * sizeof(cl_device_id), size, out, needed);
        };
        return reinterpret_cast<void*>(fn);
      },
      [](cl_device_id d, cl_device_info what, size_t size, void* out, size_t* needed) -> cl_int {
        std::string text;
        // Formats the handle in decimal: Dev(0x32) gives "device 50".
        if (what == CL_DEVICE_NAME) {
          text = "device " + std::to_string(reinterpret_cast<uintptr_t>(d));
        } else {
          // Other queries come from versions; a device without an entry fails, which tests use to
          // reach the 1.0 fallback.
          auto it = g_fake->versions.find(d);
          if (it == g_fake->versions.end()) return CL_INVALID_VALUE;
          text = it->second;
        }
        return Copy(text.c_str(), text.size() + 1, size, out, needed);
      },
      [](const cl_context_properties* props, cl_uint, const cl_device_id*,
         void(CL_CALLBACK*)(const char*, const void*, size_t, void*), void*, cl_int* err) -> cl_context {
        std::vector<cl_context_properties> copy;
        // Copies up to, but not including, the zero terminator.
        for (const cl_context_properties* p = props; *p; ++p) copy.push_back(*p);
        g_fake->contextProps.push_back(copy);
        *err = g_fake->contextError;
        // contextsLive counts only successful creations, so TearDown requires one context release
        // per success.
        if (g_fake->contextError) return nullptr;
        ++g_fake->contextsLive;
        return Handle<cl_context>(0x3000);
      },
      [](cl_context, cl_device_id, const cl_queue_properties* props, cl_int* err) -> cl_command_queue {
        std::lock_guard<std::mutex> g(g_fake->lock);
        if (g_fake->failQueues) {
          *err = CL_OUT_OF_RESOURCES;
          return nullptr;
        }
        // The list must start with CL_QUEUE_PROPERTIES; whether props[1] holds the profiling bit
        // is kept as the map value.
        EXPECT_EQ(props[0], static_cast<cl_queue_properties>(CL_QUEUE_PROPERTIES));
        auto q = Handle<cl_command_queue>(g_fake->nextQueue++);
        g_fake->liveQueues[q] = (props[1] & CL_QUEUE_PROFILING_ENABLE) != 0;
        *err = CL_SUCCESS;
        return q;
      },
      [](cl_command_queue q) -> cl_int {
        std::lock_guard<std::mutex> g(g_fake->lock);
        g_fake->finished.push_back(q);
        return CL_SUCCESS;
      },
      [](cl_command_queue q) -> cl_int {
        std::lock_guard<std::mutex> g(g_fake->lock);
        // Releasing an unknown or already released queue makes erase return 0 and fails the
        // expectation.
        EXPECT_EQ(g_fake->liveQueues.erase(q), 1u);
        return CL_SUCCESS;
      },
      [](cl_device_id d) -> cl_int { return ++g_fake->deviceRefs[d], CL_SUCCESS; },
      [](cl_device_id d) -> cl_int { return --g_fake->deviceRefs[d], CL_SUCCESS; },
      [](cl_context) -> cl_int { return --g_fake->contextsLive, CL_SUCCESS; },
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      [](unsigned name) -> const char* { return name == GL_VENDOR ? g_fake->vendor : g_fake->renderer; },
      []() -> void* { return Handle<void*>(0x77); },
      []() -> void* { return Handle<void*>(0x78); },
  };
  return table;
}

class OpenCLContextTest : public ::testing::Test {
 protected:
  void SetUp() override { g_fake = &fake_; }
  // The context made in a test body is destroyed when the body ends, before these balance checks
  // run.
  void TearDown() override {
    for (const auto& [device, refs] : fake_.deviceRefs) EXPECT_EQ(refs, 0) << "device " << device;
    EXPECT_EQ(fake_.contextsLive, 0);
    EXPECT_TRUE(fake_.liveQueues.empty());
    g_fake = nullptr;
  }
  // Routes every OpenCL and GL call of the context through FakeTable.
  std::unique_ptr<ZyOpenCLContext> Make() {
    ZyOpenCLContext::Options options;
    options.functions = &FakeTable();
    return std::make_unique<ZyOpenCLContext>(options);
  }
  static cl_device_id Dev(uintptr_t v) { return Handle<cl_device_id>(v); }
  FakeCL fake_;
};

// The cases pin the ranking: NVIDIA names give 0, AMD or ATI names 1 (including lowercase "ati"),
// Intel names 2, and anything else 3. "My AMD platform" gives 3, and "intel on nvidia" gives 0.
TEST(OpenCLRankTest, PlatformNamesRankByVendor) {
  const std::pair<const char*, int> cases[] = {
      {"NVIDIA CUDA", 0},          {"Intel(R) OpenCL HD Graphics", 2}, {"AMD Accelerated Parallel Processing", 1},
      {"ATI Stream", 1},           {"ati", 1},                         {"My AMD platform", 3},
      {"Portable Computing Language", 3}, {"Apple", 3},                {"intel on nvidia", 0},
      {"", 3}};
  for (auto [name, rank] : cases) EXPECT_EQ(zytl::opencl::RankCLPlatformName(name), rank) << name;
}

// A Mesa vendor still ranks by its renderer; llvmpipe and a missing vendor and renderer both give
// 1.
TEST(OpenCLRankTest, GLContextPrefersItsOwnVendor) {
  struct Case {
    const char* vendor;
    const char* renderer;
    int rank;
  };
  const Case cases[] = {{"NVIDIA Corporation", "GeForce", 0}, {"Mesa", "NVIDIA GeForce (nouveau)", 0},
                        {"Intel", "Mesa Intel(R) UHD", 2},     {"Mesa", "Mesa Intel(R) UHD", 2},
                        {"AMD", "Radeon", 1},                  {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 1},
                        {nullptr, nullptr, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(zytl::opencl::PreferredCLPlatformRank(c.vendor, c.renderer), c.rank) << (c.renderer ? c.renderer : "");
}

// "OpenCL 3.0 NEO" gives 1.0, and in "OpenCL 2.0 pocl 1.2" the later 1.2 is taken.
TEST(OpenCLRankTest, DeviceVersionIsTheFirstKnownNumberFound) {
  const std::pair<const char*, float> cases[] = {{"OpenCL 1.2 CUDA", 1.2f}, {"OpenCL 2.1 AMD", 2.1f},
                                                 {"OpenCL 2.2", 2.2f},      {"OpenCL 3.0 NEO", 1.0f},
                                                 {"OpenCL 2.0 pocl 1.2", 1.2f}, {"", 1.0f}};
  for (auto [text, version] : cases) EXPECT_EQ(zytl::opencl::ParseCLDeviceVersion(text), version) << text;
}

TEST_F(OpenCLContextTest, NvidiaGLChoosesTheNvidiaGPUThatDrivesIt) {
  fake_.vendor = "NVIDIA Corporation";
  fake_.platforms = {{"Intel(R) OpenCL", {Dev(0x21)}}, {"NVIDIA CUDA", {Dev(0x31), Dev(0x32)}}};
  fake_.platforms[1].currentForGL = Dev(0x32);
  fake_.versions[Dev(0x32)] = "OpenCL 1.2 CUDA";
  {
    auto cl = Make();
    EXPECT_EQ(cl->Context(), Handle<cl_context>(0x3000));
    EXPECT_EQ(cl->Device(), Dev(0x32));
    EXPECT_EQ(cl->PlatformRank(), 0);
    EXPECT_EQ(cl->DeviceName(), "device 50");
    EXPECT_FLOAT_EQ(cl->DeviceVersion(), 1.2f);
    ASSERT_FALSE(fake_.currentDeviceQueries.empty());
    EXPECT_EQ(fake_.currentDeviceQueries.front(), fake_.PlatformHandle(1));
    ASSERT_EQ(fake_.contextProps.size(), 1u);
    // No CL_CONTEXT_PLATFORM entry appears; the context is created with only the GL context and
    // EGL display.
    std::vector<cl_context_properties> expected{CL_GL_CONTEXT_KHR, 0x77, CL_EGL_DISPLAY_KHR, 0x78};
    EXPECT_EQ(fake_.contextProps[0], expected);
    EXPECT_EQ(fake_.deviceRefs[Dev(0x32)], 1);  // the record's own reference
  }
}

// Intel GL gives preferred rank 2, so platforms are tried Intel (distance 0), AMD (1), NVIDIA (2).
// No platform knows a GL device, so the first candidate, Dev(0x31), is taken.
TEST_F(OpenCLContextTest, IntelGLOrdersPlatformsByDistanceAndFallsBackToTheFirstCandidate) {
  fake_.vendor = "Intel Open Source Technology Center";
  fake_.platforms = {{"NVIDIA CUDA", {Dev(0x11)}}, {"AMD APP", {Dev(0x21)}}, {"Intel Gen OCL", {Dev(0x31)}}};
  auto cl = Make();
  std::vector<cl_platform_id> order{fake_.PlatformHandle(2), fake_.PlatformHandle(1), fake_.PlatformHandle(0)};
  EXPECT_EQ(fake_.deviceQueries, order);
  EXPECT_EQ(fake_.currentDeviceQueries, order);
  EXPECT_EQ(cl->Device(), Dev(0x31));
  EXPECT_EQ(cl->PlatformRank(), 2);
  EXPECT_FLOAT_EQ(cl->DeviceVersion(), 1.0f);  // version query failed
}

// ATI gives rank 1. The AMD platform's current device 0x99 is not one of its GPUs, so the Intel
// platform's GL device list is searched, and 0x31 there is a known GPU.
TEST_F(OpenCLContextTest, DeviceListOfTheGLContextIsUsedWhenNoCurrentDeviceIsACandidate) {
  fake_.vendor = "ATI Technologies";
  fake_.platforms = {{"Unknown", {}}, {"AMD APP", {Dev(0x21), Dev(0x22)}}, {"Intel", {Dev(0x31)}}};
  fake_.platforms[1].currentForGL = Dev(0x99);  // not a GPU we know
  fake_.platforms[2].devicesForGL = {Dev(0x98), Dev(0x31)};
  fake_.platforms[1].deviceError = CL_SUCCESS;
  auto cl = Make();
  EXPECT_EQ(cl->Device(), Dev(0x31));
  EXPECT_EQ(cl->PlatformRank(), 2);
}

// The failing NVIDIA platform adds no candidate, so the working NVIDIA platform's Dev(0x31) comes
// first even though it is listed after AMD.
TEST_F(OpenCLContextTest, WithoutTheSharingEntryPointTheFirstCandidateIsUsed) {
  fake_.glSharingEntryPoint = false;
  fake_.vendor = "NVIDIA";
  fake_.platforms = {{"Broken NVIDIA", {Dev(0x11)}}, {"AMD APP", {Dev(0x21)}}, {"NVIDIA CUDA", {Dev(0x31)}}};
  fake_.platforms[0].deviceError = CL_INVALID_PLATFORM;  // contributes nothing
  auto cl = Make();
  EXPECT_EQ(cl->Device(), Dev(0x31));
  EXPECT_TRUE(fake_.currentDeviceQueries.empty());
}

TEST_F(OpenCLContextTest, CreationFailuresLeaveANullContextWithoutThrowing) {
  struct Case {
    const char* what;
    cl_int platformError;
    bool platforms;
    bool gpus;
    cl_int contextError;
    const char* message;
    int code;
  };
  const Case cases[] = {
      {"platform query fails", CL_OUT_OF_HOST_MEMORY, true, true, 0, "failed to find platform.", CL_OUT_OF_HOST_MEMORY},
      {"no platform", 0, false, false, 0, "failed to find any OpenCL enabled GPUs.", 0},
      {"no GPU", 0, true, false, 0, "failed to find any OpenCL enabled GPUs.", 0},
      {"context refused", 0, true, true, CL_INVALID_OPERATION, "failed to create OpenCL context.", CL_INVALID_OPERATION},
  };
  // fake_ is reused across cases, so every field a case depends on is reset here.
  for (const Case& c : cases) {
    fake_.platformError = c.platformError;
    fake_.platforms.clear();
    if (c.platforms) fake_.platforms.push_back({"NVIDIA", c.gpus ? std::vector<cl_device_id>{Dev(0x11)} : std::vector<cl_device_id>{}});
    fake_.contextError = c.contextError;
    auto cl = Make();
    EXPECT_EQ(cl->Context(), nullptr) << c.what;
    EXPECT_EQ(cl->Device(), nullptr) << c.what;
    // A context that failed reports rank 3.
    EXPECT_EQ(cl->PlatformRank(), 3) << c.what;
    EXPECT_EQ(cl->ThreadCommandQueue(), nullptr) << c.what;
    try {
      cl->CreateSharedCLContext();
      // Reached only when CreateSharedCLContext did not throw.
      ADD_FAILURE() << c.what;
    } catch (const zytl::opencl::ZyOpenCLexception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
      EXPECT_EQ(e.Code(), c.code) << c.what;
    }
  }
}

// The queue of the exited thread must still be released when the context is destroyed, or TearDown
// finds it live.
TEST_F(OpenCLContextTest, OneQueuePerThreadMadeOnFirstUse) {
  fake_.platforms = {{"AMD", {Dev(0x11)}}};
  auto cl = Make();
  cl_command_queue mine = cl->ThreadCommandQueue();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(cl->ThreadCommandQueue(), mine);
  cl_command_queue other = nullptr;
  std::thread([&] { other = cl->ThreadCommandQueue(); }).join();
  EXPECT_NE(other, nullptr);
  EXPECT_NE(other, mine);
  EXPECT_EQ(fake_.liveQueues.size(), 2u);
}

TEST_F(OpenCLContextTest, FailedQueueIsRetriedOnTheNextCall) {
  fake_.platforms = {{"AMD", {Dev(0x11)}}};
  auto cl = Make();
  fake_.failQueues = true;
  // A failed creation is not kept, so the next call tries again.
  EXPECT_EQ(cl->ThreadCommandQueue(), nullptr);
  fake_.failQueues = false;
  EXPECT_NE(cl->ThreadCommandQueue(), nullptr);
}

TEST_F(OpenCLContextTest, ProfilingSwitchReplacesTheThreadsQueueOnce) {
  fake_.platforms = {{"AMD", {Dev(0x11)}}};
  auto cl = Make();
  cl_command_queue plain = cl->ThreadCommandQueue();
  EXPECT_FALSE(fake_.liveQueues[plain]);
  cl->EnableThreadProfiling();
  // The switch finishes the plain queue, then releases it.
  EXPECT_EQ(fake_.finished, std::vector<cl_command_queue>{plain});
  EXPECT_EQ(fake_.liveQueues.count(plain), 0u);  // released, not leaked
  EXPECT_TRUE(cl->ThreadProfilingEnabled());
  cl_command_queue profiling = cl->ThreadCommandQueue();
  EXPECT_TRUE(fake_.liveQueues[profiling]);
  cl->EnableThreadProfiling();  // already on: the queue stays
  EXPECT_EQ(cl->ThreadCommandQueue(), profiling);
  EXPECT_EQ(fake_.finished.size(), 1u);
  bool otherProfiling = true;
  // The other thread's queue is created without profiling; at throws if the queue is not live.
  std::thread([&] { otherProfiling = fake_.liveQueues.at(cl->ThreadCommandQueue()); }).join();
  EXPECT_FALSE(otherProfiling);
}

TEST_F(OpenCLContextTest, ThreadsCanAskAndSwitchConcurrently) {
  fake_.platforms = {{"AMD", {Dev(0x11)}}};
  auto cl = Make();
  constexpr int kThreads = 16;
  std::vector<cl_command_queue> first(kThreads), second(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // A spin barrier, so all threads hit the context at once.
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int i = 0; i < 50; ++i) first[t] = cl->ThreadCommandQueue();
      cl->EnableThreadProfiling();
      for (int i = 0; i < 50; ++i) second[t] = cl->ThreadCommandQueue();
    });
  }
  for (auto& th : threads) th.join();
  std::set<cl_command_queue> distinct(second.begin(), second.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads));
  // Sixteen live queues means every thread's plain queue was released after its switch.
  EXPECT_EQ(fake_.liveQueues.size(), static_cast<size_t>(kThreads));
  for (auto q : second) EXPECT_TRUE(fake_.liveQueues.at(q));
  EXPECT_EQ(fake_.finished.size(), static_cast<size_t>(kThreads));
}

}  // namespace
