/*
 * Wraps dlopen, dlsym and dlclose in free functions that report failure by a null or false return,
 * an optional caller string and a per-thread last-error string. An owning class around them keeps
 * its own error text. Each call clears stale loader state with dlerror() first and reads it once
 * afterwards, through Fail or Succeed, which set both outlets together. A failed open is also
 * checked against the file's ELF header, so a library built for another processor gets a message
 * naming both machines.
 */
#include "platform/dynlib/DynamicLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace kavo::platform {
namespace {

#if defined(__x86_64__)
// The e_machine value of the processor this code is built for; EM_NONE on unlisted processors
// turns the foreign-machine check off.
constexpr uint16_t kOwnMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kOwnMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr uint16_t kOwnMachine = EM_386;
#elif defined(__arm__)
constexpr uint16_t kOwnMachine = EM_ARM;
#elif defined(__riscv)
constexpr uint16_t kOwnMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr uint16_t kOwnMachine = EM_PPC64;
#else
constexpr uint16_t kOwnMachine = EM_NONE;
#endif

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case EM_386: return "x86";
    case EM_X86_64: return "x86-64";
    case EM_ARM: return "ARM";
    case EM_AARCH64: return "AArch64";
    case EM_RISCV: return "RISC-V";
    case EM_MIPS: return "MIPS";
    case EM_PPC: return "PowerPC";
    case EM_PPC64: return "PowerPC 64";
    case EM_S390: return "S/390";
    // Any unlisted machine value is shown as its number.
    default: return "ELF machine " + std::to_string(machine);
  }
}

// The loader says only "No such file or directory" of a library built for
// another processor: the ELF header says which one it is.
std::string ForeignMachine(const std::string& path) {
  if (kOwnMachine == EM_NONE) return std::string();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::string();
  // Twenty bytes reach e_machine at bytes 18–19, where both 32- and 64-bit headers keep it. A
  // short read, a non-ELF file or a matching machine yields empty.
  unsigned char head[20] = {};
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  if (got != static_cast<ssize_t>(sizeof head) || std::memcmp(head, ELFMAG, SELFMAG) != 0) return std::string();
  // EI_DATA gives the header's byte order: big-endian puts the high byte first.
  const uint16_t machine = head[EI_DATA] == ELFDATA2MSB ? static_cast<uint16_t>(head[18] << 8 | head[19])
                                                        : static_cast<uint16_t>(head[19] << 8 | head[18]);
  if (machine == kOwnMachine) return std::string();
  return path + ": built for another machine (" + MachineName(machine) + "), not for this one (" +
         MachineName(kOwnMachine) + ")";
}

// Per thread, like dlerror itself, so threads never see each other's failures.
thread_local std::string t_lastError;

// dlerror() is per thread and cleared by reading, so take it once, here.
void Fail(std::string* error, const char* fallback) {
  const char* text = dlerror();
  t_lastError = text ? text : fallback;
  if (error) *error = t_lastError;
}

void Succeed(std::string* error) {
  t_lastError.clear();
  if (error) error->clear();
}

}  // namespace

LibraryHandle OpenLibrary(const std::string& path, std::string* error) {
  if (path.empty()) {
    t_lastError = "empty library path";
    if (error) *error = t_lastError;
    return nullptr;
  }
  // Clears any earlier loader error so Fail reads only this dlopen's text.
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    Fail(error, "cannot open library");
    // Replaces the loader's text only when the file is ELF for another machine.
    if (const std::string foreign = ForeignMachine(path); !foreign.empty()) {
      t_lastError = foreign;
      if (error) *error = t_lastError;
    }
    return nullptr;
  }
  Succeed(error);
  return handle;
}

void* FindSymbol(LibraryHandle library, const char* name, std::string* error) {
  if (!library || !name) {
    // Names whichever argument is missing, the library first.
    t_lastError = library ? "null symbol name" : "library not open";
    if (error) *error = t_lastError;
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(library, name);
  if (!symbol) {
    Fail(error, "symbol not found");
    return nullptr;
  }
  Succeed(error);
  return symbol;
}

bool CloseLibrary(LibraryHandle library, std::string* error) {
  if (!library) {
    Succeed(error);
    return true;
  }
  dlerror();
  if (dlclose(library) != 0) {
    Fail(error, "cannot close library");
    return false;
  }
  Succeed(error);
  return true;
}

const std::string& LastLibraryError() { return t_lastError; }

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(other.handle_), error_(std::move(other.error_)) {
  // The moved-from object holds no handle, so its destructor closes nothing.
  other.handle_ = nullptr;
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  // Without this guard, self-assignment would close the handle and then keep it.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    error_ = std::move(other.error_);
    other.handle_ = nullptr;
  }
  return *this;
}

bool DynamicLibrary::Open(const std::string& path) {
  Close();
  handle_ = OpenLibrary(path, &error_);
  return handle_ != nullptr;
}

bool DynamicLibrary::Close() {
  if (!handle_) return true;
  const bool ok = CloseLibrary(handle_, &error_);
  handle_ = nullptr;  // the handle is unusable either way
  return ok;
}

void* DynamicLibrary::Symbol(const char* name) {
  // Only error_ is set here; LastLibraryError keeps its earlier text.
  if (!handle_) {
    error_ = "library not open";
    return nullptr;
  }
  return FindSymbol(handle_, name, &error_);
}

}  // namespace kavo::platform
