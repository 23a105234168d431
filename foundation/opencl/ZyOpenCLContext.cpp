/*
 * Chooses an OpenCL device, preferably one that can share the current EGL-backed GL context,
 * creates a context on it and hands out one command queue per thread. Every OpenCL call goes
 * through the CLFunctions table held in cl_. The constructor swallows any failure and leaves null
 * handles. Queues and per-thread profiling flags are keyed by thread id under threadsLock_.
 * Enabling profiling drops the thread's queue, so the next ThreadCommandQueue call rebuilds it
 * with profiling on.
 */
#include "foundation/opencl/ZyOpenCLContext.h"

#include <CL/cl_gl.h>

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/gl/GLExceptions.h"
#include "platform/time/Clock.h"

namespace zytl::opencl {
namespace {

const char kNoPlatform[] = "failed to find platform.";
const char kNoGPU[] = "failed to find any OpenCL enabled GPUs.";
const char kNoContext[] = "failed to create OpenCL context.";

// A null pointer gives an empty string. Bytes pass through unsigned char so that tolower never
// sees a negative value.
std::string Lower(const char* text) {
  std::string s = text ? text : "";
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

uint32_t ThreadId() { return kavo::platform::CurrentThreadId(); }

// Queries the size, fetches the text, then cuts it at the first NUL. Any failure, or a size of
// zero, gives an empty string.
std::string InfoText(const CLFunctions& cl, cl_platform_id platform, cl_platform_info what) {
  size_t size = 0;
  if (cl.getPlatformInfo(platform, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return {};
  std::string text(size, '\0');
  if (cl.getPlatformInfo(platform, what, size, text.data(), nullptr) != CL_SUCCESS) return {};
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

// Works like InfoText, but reports failure by returning false and leaves `out` unchanged.
bool DeviceText(const CLFunctions& cl, cl_device_id device, cl_device_info what, std::string& out) {
  size_t size = 0;
  if (cl.getDeviceInfo(device, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return false;
  std::string text(size, '\0');
  if (cl.getDeviceInfo(device, what, size, text.data(), nullptr) != CL_SUCCESS) return false;
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  out = std::move(text);
  return true;
}

struct Candidate {
  cl_device_id device;
  int32_t rank;
  cl_platform_id platform;
};

// Releases the retained candidates on every way out.
struct CandidateList {
  const CLFunctions& cl;
  std::vector<Candidate> items;
  // Balances the retain taken on each candidate. The chosen device takes a retain of its own, so
  // it outlives this list.
  ~CandidateList() {
    for (const Candidate& c : items) cl.releaseDevice(c.device);
  }
  const Candidate* Find(cl_device_id device) const {
    for (const Candidate& c : items)
      if (c.device == device) return &c;
    return nullptr;
  }
};

}  // namespace

// A name containing "nvidia" ranks 0, one starting with "amd" or "ati" ranks 1, one containing
// "intel" ranks 2, and any other ranks 3. nvidia and intel match anywhere in the name, while amd
// and ati match only as a prefix.
int32_t RankCLPlatformName(const std::string& name) {
  std::string lower = Lower(name.c_str());
  if (Contains(lower, "nvidia")) return 0;
  if (Contains(lower, "intel")) return 2;
  if (lower.compare(0, 3, "amd") == 0 || lower.compare(0, 3, "ati") == 0) return 1;
  return 3;
}

int32_t RankCLPlatform(const CLFunctions& cl, cl_platform_id platform) {
  return RankCLPlatformName(InfoText(cl, platform, CL_PLATFORM_NAME));
}

// Ranks the GL vendor on the same scale. Null strings, and vendors that match neither name, give
// 1, so this never returns 3.
int32_t PreferredCLPlatformRank(const char* glVendor, const char* glRenderer) {
  std::string vendor = Lower(glVendor);
  std::string renderer = Lower(glRenderer);
  if (Contains(vendor, "nvidia") || Contains(renderer, "nvidia")) return 0;
  if (Contains(vendor, "intel") || Contains(renderer, "intel")) return 2;
  return 1;
}

// The first label found in table order wins: "OpenCL 2.0" gives 2.0. Text containing none of the
// labels gives 1.0.
float ParseCLDeviceVersion(const std::string& text) {
  static const std::pair<const char*, float> kVersions[] = {{"1.0", 1.0f}, {"1.1", 1.1f}, {"1.2", 1.2f},
                                                            {"2.0", 2.0f}, {"2.1", 2.1f}, {"2.2", 2.2f}};
  for (const auto& [label, value] : kVersions)
    if (Contains(text, label)) return value;
  return 1.0f;
}

ZyOpenCLContext::ZyOpenCLContext() : ZyOpenCLContext(Options{}) {}

// options.functions replaces the system table when it is set. On any exception, ReleaseAll returns
// the object to its no-OpenCL state.
ZyOpenCLContext::ZyOpenCLContext(const Options& options)
    : cl_(options.functions ? options.functions : &SystemCLFunctions()),
      acceptNonShared_(options.acceptNonSharedDevice) {
  try {
    CreateSharedCLContext();
  } catch (...) {
    // Plug-ins get null handles; the engine runs on without OpenCL.
    ReleaseAll();
  }
}

ZyOpenCLContext::~ZyOpenCLContext() { ReleaseAll(); }

// Queues are released first, under the lock. Then the device is released, only if this object
// retained it, and then the context. The rank and version go back to 3 and 1.0.
void ZyOpenCLContext::ReleaseAll() {
  deviceName_.clear();
  {
    std::lock_guard<std::mutex> lock(threadsLock_);
    profiling_.clear();
    for (auto& entry : queues_)
      if (entry.second) cl_->releaseCommandQueue(entry.second);
    queues_.clear();
  }
  if (device_ && deviceOwned_) cl_->releaseDevice(device_);
  device_ = nullptr;
  deviceOwned_ = false;
  if (context_) cl_->releaseContext(context_);
  context_ = nullptr;
  platformRank_ = 3;
  deviceVersion_ = 1.0f;
}

void ZyOpenCLContext::CreateSharedCLContext() {
  const CLFunctions& cl = *cl_;
  // Queues and the device belong to the context being replaced.
  ReleaseAll();

  cl_uint count = 0;
  // Counts the platforms, then fetches them. Zero platforms is reported as finding no GPU.
  cl_int err = cl.getPlatformIDs(0, nullptr, &count);
  if (err != CL_SUCCESS) throw ZyOpenCLexception(kNoPlatform, err);
  if (count == 0) throw ZyOpenCLexception(kNoGPU, 0);
  std::vector<cl_platform_id> platforms(count);
  err = cl.getPlatformIDs(count, platforms.data(), nullptr);
  if (err != CL_SUCCESS) throw ZyOpenCLexception(kNoPlatform, err);

  // Platforms are ordered by their distance from the GL vendor's rank, and ties keep enumeration
  // order. With a preferred rank of 2 and platform ranks [0, 2, 1], the order becomes 2, 1, 0.
  int32_t preferred = PreferredCLPlatformRank(cl.glString(GL_VENDOR), cl.glString(GL_RENDERER));
  std::vector<std::pair<cl_platform_id, int32_t>> ranked;
  for (cl_platform_id p : platforms) ranked.emplace_back(p, RankCLPlatform(cl, p));
  std::stable_sort(ranked.begin(), ranked.end(), [preferred](const auto& a, const auto& b) {
    return std::abs(a.second - preferred) < std::abs(b.second - preferred);
  });

  const cl_device_type type = acceptNonShared_ ? CL_DEVICE_TYPE_ALL : CL_DEVICE_TYPE_GPU;
  CandidateList candidates{cl, {}};
  for (const auto& [platform, rank] : ranked) {
    cl_uint n = 0;
    if (cl.getDeviceIDs(platform, type, 0, nullptr, &n) != CL_SUCCESS || n == 0) continue;
    std::vector<cl_device_id> devices(n);
    if (cl.getDeviceIDs(platform, type, n, devices.data(), nullptr) != CL_SUCCESS) continue;
    for (cl_device_id d : devices) {
      // Each listed device is retained. CandidateList releases them on every way out, the throw
      // below included.
      cl.retainDevice(d);
      candidates.items.push_back({d, rank, platform});
    }
  }
  if (candidates.items.empty()) throw ZyOpenCLexception(kNoGPU, 0);

  void* glContext = cl.currentGLContext();
  void* glDisplay = cl.currentGLDisplay();
  const Candidate* chosen = nullptr;
  // The extension entry point is looked up on the best-ranked platform only, and it is used for
  // every platform's properties.
  auto getGLContextInfo = reinterpret_cast<clGetGLContextInfoKHR_fn>(
      cl.getExtensionFunctionAddressForPlatform(ranked.front().first, "clGetGLContextInfoKHR"));
  if (getGLContextInfo && glContext) {
    auto sharing = [&](cl_platform_id platform) {
      return std::vector<cl_context_properties>{
          CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform),
          CL_GL_CONTEXT_KHR,   reinterpret_cast<cl_context_properties>(glContext),
          CL_EGL_DISPLAY_KHR,  reinterpret_cast<cl_context_properties>(glDisplay),
          0};
    };
    // First choice is the device the GL context currently runs on. It is taken only if it is also
    // a candidate, meaning it passed the device-type filter.
    for (const auto& entry : ranked) {
      auto props = sharing(entry.first);
      cl_device_id current = nullptr;
      if (getGLContextInfo(props.data(), CL_CURRENT_DEVICE_FOR_GL_CONTEXT_KHR, sizeof current, &current, nullptr) ==
          CL_SUCCESS) {
        chosen = candidates.Find(current);
        if (chosen) break;
      }
    }
    // Otherwise, take any device that can share with the GL context, going through platforms in
    // ranked order. Each list is sized with a count query first.
    for (size_t i = 0; !chosen && i < ranked.size(); ++i) {
      auto props = sharing(ranked[i].first);
      size_t bytes = 0;
      if (getGLContextInfo(props.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, 0, nullptr, &bytes) != CL_SUCCESS ||
          bytes < sizeof(cl_device_id))
        continue;
      std::vector<cl_device_id> listed(bytes / sizeof(cl_device_id));
      if (getGLContextInfo(props.data(), CL_DEVICES_FOR_GL_CONTEXT_KHR, listed.size() * sizeof(cl_device_id),
                           listed.data(), nullptr) != CL_SUCCESS)
        continue;
      for (cl_device_id d : listed) {
        chosen = candidates.Find(d);
        if (chosen) break;
      }
    }
  }
  // Fallback, also used when sharing cannot be queried: the first device of the best-ranked
  // platform that listed any devices.
  if (!chosen) chosen = &candidates.items.front();

  // This extra retain is needed because the list releases its own retains when this function
  // returns.
  cl.retainDevice(chosen->device);
  device_ = chosen->device;
  deviceOwned_ = true;
  platformRank_ = chosen->rank;
  // A failed name query leaves deviceName_ empty, as ReleaseAll left it.
  DeviceText(cl, device_, CL_DEVICE_NAME, deviceName_);
  std::string version;
  deviceVersion_ = DeviceText(cl, device_, CL_DEVICE_VERSION, version) ? ParseCLDeviceVersion(version) : 1.0f;

  std::vector<cl_context_properties> props;
  // Non-shared contexts name only the platform. Shared contexts name the GL context and the EGL
  // display.
  if (acceptNonShared_) {
    props = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(chosen->platform), 0};
  } else {
    props = {CL_GL_CONTEXT_KHR, reinterpret_cast<cl_context_properties>(glContext), CL_EGL_DISPLAY_KHR,
             reinterpret_cast<cl_context_properties>(glDisplay), 0};
  }
  err = CL_SUCCESS;
  context_ = cl.createContext(props.data(), 1, &device_, nullptr, nullptr, &err);
  // When this throws, the constructor's catch releases the device retained above.
  if (!context_) throw ZyOpenCLexception(kNoContext, err);
}

cl_command_queue ZyOpenCLContext::ThreadCommandQueue() {
  if (!context_) return nullptr;
  uint32_t id = ThreadId();
  std::lock_guard<std::mutex> lock(threadsLock_);
  // operator[] inserts a null entry for a thread seen for the first time. Profiling is fixed when
  // the queue is created, taken from that thread's flag.
  cl_command_queue& queue = queues_[id];
  if (!queue) {
    auto it = profiling_.find(id);
    bool profile = it != profiling_.end() && it->second;
    cl_queue_properties props[] = {CL_QUEUE_PROPERTIES,
                                   static_cast<cl_queue_properties>(profile ? CL_QUEUE_PROFILING_ENABLE : 0), 0};
    cl_int err = CL_SUCCESS;
    // A failure leaves a null queue: the next call tries again.
    queue = cl_->createCommandQueueWithProperties(context_, device_, props, &err);
  }
  return queue;
}

// Affects only the calling thread and does nothing when profiling is already on. An existing queue
// is finished and released, so the next ThreadCommandQueue call rebuilds it with profiling
// enabled.
void ZyOpenCLContext::EnableThreadProfiling() {
  uint32_t id = ThreadId();
  std::lock_guard<std::mutex> lock(threadsLock_);
  bool& flag = profiling_[id];
  if (flag) return;
  auto it = queues_.find(id);
  if (it != queues_.end()) {
    if (it->second) {
      cl_->finish(it->second);
      cl_->releaseCommandQueue(it->second);
    }
    queues_.erase(it);
  }
  flag = true;
}

bool ZyOpenCLContext::ThreadProfilingEnabled() const {
  std::lock_guard<std::mutex> lock(threadsLock_);
  // Uses find rather than operator[], so asking adds no entry.
  auto it = profiling_.find(ThreadId());
  return it != profiling_.end() && it->second;
}

}  // namespace zytl::opencl
