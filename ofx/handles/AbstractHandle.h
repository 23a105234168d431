#pragma once
// Identity of every object handed to an OpenFX plug-in as an opaque handle.
// While an AbstractHandle subobject exists its address is registered as live,
// so a stale or foreign pointer coming back from a plug-in is recognised
// without being dereferenced.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace kavo::pendrel::OFX {

// Which suites accept a handle; an object may carry several bits.
enum HandleKind : uint32_t {
  HandleKindPropertySet = 0x1,
  HandleKindParamSet = 0x2,
  HandleKindParam = 0x4,
  HandleKindImageEffect = 0x8,
  HandleKindClip = 0x10,
  HandleKindInteract = 0x80,
  HandleKindGlobalHost = 0x100,
  HandleKindCPUImage = 0x200,
  HandleKindGLImage = 0x400,
  HandleKindCamera = 0x800,
  HandleKindLights = 0x1000,
};

class AbstractHandle {
 public:
  AbstractHandle();
  virtual ~AbstractHandle();

  AbstractHandle(const AbstractHandle&) = delete;
  AbstractHandle& operator=(const AbstractHandle&) = delete;

  // Each derived constructor ORs its bits in after the base has registered.
  // Atomic because suite calls on other threads read it while it is alive.
  std::atomic<uint32_t> kind{0};

 protected:
  void AddKind(uint32_t bits) { kind.fetch_or(bits, std::memory_order_relaxed); }
};

// Process-wide guard of the live-handle registry.
std::mutex& LiveHandlesMutex();

// Whether `pointer` is the address of a live AbstractHandle subobject. The
// pointer is only compared, never dereferenced.
bool IsLiveHandle(const void* pointer);

// The kind word of a live handle, read under the registry lock so the object
// cannot be destroyed in between; false when `pointer` is not live.
bool LiveHandleKind(const void* pointer, uint32_t* kindOut);

// Number of live handles, for tests and diagnostics.
std::size_t LiveHandleCount();

}  // namespace kavo::pendrel::OFX
