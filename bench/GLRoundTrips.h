#pragma once
// The GL calls of a program that make a software rasteriser's threads run
// or make the caller wait for them, counted by kind on their way to the
// driver, and the sleeps they cost: a frame that flushes, finishes, waits
// on a fence or reads back more often than its baseline pays a wake of
// every rasteriser thread for each, which its own CPU time does not show.
//
// Include this in exactly one source file of a program: it defines the
// GL 1.x entry points that GLEW does not route (glFlush, glFinish, ...)
// so that this program's code and, with the program's symbols exported
// (ENABLE_EXPORTS), plug-ins it loads reach them first. The newer entry
// points go through GLEW's pointers, swapped by InstallRoundTripCounters
// once a context is current. Each counted entry calls on through a pointer
// of its own (`Next`), which a benchmark may swap in turn to wrap it.
#include <GL/glew.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pendrel::bench {

enum RoundTrip : size_t {
  kFlush,        // glFlush: the pending draws handed to the rasteriser
  kFinish,       // glFinish: the caller waits until they are done
  kFence,        // glFenceSync: Mesa hands the pending draws over with it, as a flush does
  kFenceWait,    // glClientWaitSync, glWaitSync
  kReadBack,     // glReadPixels, glGetTexImage, glGetTextureImage, glMapBuffer(Range), glGetBufferSubData
  kTexStore,     // glTexImage1D/2D/3D, glTexStorage2D, glCopyTexImage2D: a texture's storage (re)made
  kMipmap,       // glGenerateMipmap
  kStatusCheck,  // glCheckFramebufferStatus
  kCopy,         // glBlitFramebuffer, glCopyTexSubImage2D, glCopyImageSubData: copied by the CPU once drawn
  kTexClear,     // glClearTexImage, glClearTexSubImage
  kUpload,       // glTexSubImage2D
  kRoundTripKinds
};

inline const char* RoundTripName(size_t kind) {
  static const char* const kNames[kRoundTripKinds] = {"flush",        "finish", "fence",        "fence wait",
                                                      "read-back",    "tex storage",  "mipmap", "status check",
                                                      "copy",         "texture clear", "upload"};
  return kind < kRoundTripKinds ? kNames[kind] : "?";
}

inline std::array<std::atomic<uint64_t>, kRoundTripKinds>& RoundTripCounters() {
  static std::array<std::atomic<uint64_t>, kRoundTripKinds> counters{};
  return counters;
}

// While set, every counted call (and whatever else a benchmark notes) is
// appended in order: where the flushes fall between the draws shows which
// batches of the rasteriser they split.
inline std::vector<std::string>*& RoundTripLog() {
  static std::vector<std::string>* log = nullptr;
  return log;
}
inline void NoteGLCall(const char* what) {
  if (RoundTripLog()) RoundTripLog()->push_back(what);
}
inline void CountRoundTrip(RoundTrip kind) {
  RoundTripCounters()[kind].fetch_add(1, std::memory_order_relaxed);
  NoteGLCall(RoundTripName(kind));
}

// The calls of one run of `f`, in order, runs of one call folded ("flush x2").
template <class F>
std::string GLCallSequence(F f) {
  std::vector<std::string> log;
  RoundTripLog() = &log;
  f();
  RoundTripLog() = nullptr;
  std::string out;
  for (size_t i = 0; i < log.size();) {
    size_t j = i;
    while (j < log.size() && log[j] == log[i]) ++j;
    out += (out.empty() ? "" : ", ") + log[i] + (j - i > 1 ? " x" + std::to_string(j - i) : "");
    i = j;
  }
  return out.empty() ? "nothing" : out;
}

// Counts of a stretch of work, per frame once divided.
struct RoundTripCounts {
  std::array<double, kRoundTripKinds> calls{};
  double callerSleeps = 0.0;   // the calling thread's voluntary context switches
  double processSleeps = 0.0;  // every thread's (the rasteriser's threads going idle between batches)

  double Total() const {
    double sum = 0.0;
    for (size_t k = 0; k < kRoundTripKinds; ++k)
      if (k != kUpload && k != kTexClear) sum += calls[k];
    return sum;
  }
  // "flush 2, copy 2; caller sleeps 3.0, all threads 41.2"
  std::string Describe() const {
    std::string out;
    char buffer[64];
    for (size_t k = 0; k < kRoundTripKinds; ++k) {
      if (calls[k] == 0.0) continue;
      const bool whole = calls[k] == std::floor(calls[k]);
      std::snprintf(buffer, sizeof buffer, whole ? "%s%s %.0f" : "%s%s %.2f", out.empty() ? "" : ", ",
                    RoundTripName(k), calls[k]);
      out += buffer;
    }
    if (out.empty()) out = "none";
    std::snprintf(buffer, sizeof buffer, "; caller sleeps %.1f, all threads %.1f", callerSleeps, processSleeps);
    return out + buffer;
  }
};

struct RoundTripSnapshot {
  std::array<uint64_t, kRoundTripKinds> calls{};
  long callerSleeps = 0;
  long processSleeps = 0;
};

inline RoundTripSnapshot TakeRoundTripSnapshot() {
  RoundTripSnapshot s;
  for (size_t k = 0; k < kRoundTripKinds; ++k) s.calls[k] = RoundTripCounters()[k].load(std::memory_order_relaxed);
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  s.callerSleeps = usage.ru_nvcsw;
  getrusage(RUSAGE_SELF, &usage);
  s.processSleeps = usage.ru_nvcsw;
  return s;
}

// The counts of `frames` calls of `frame` (after two unmeasured ones, which
// may still fill caches and pools), per call.
template <class F>
RoundTripCounts RoundTripsPerFrame(F frame, int frames = 8) {
  frame();
  frame();
  const RoundTripSnapshot before = TakeRoundTripSnapshot();
  for (int i = 0; i < frames; ++i) frame();
  const RoundTripSnapshot after = TakeRoundTripSnapshot();
  RoundTripCounts c;
  const double n = frames;
  for (size_t k = 0; k < kRoundTripKinds; ++k) c.calls[k] = static_cast<double>(after.calls[k] - before.calls[k]) / n;
  c.callerSleeps = static_cast<double>(after.callerSleeps - before.callerSleeps) / n;
  c.processSleeps = static_cast<double>(after.processSleeps - before.processSleeps) / n;
  return c;
}

template <class T>
T RealGL(const char* name) {
  return reinterpret_cast<T>(dlsym(RTLD_NEXT, name));
}

// The next stop of each counted GL 1.x entry point.
struct GL1Next {
  void(GLAPIENTRY* flush)() = RealGL<void(GLAPIENTRY*)()>("glFlush");
  void(GLAPIENTRY* finish)() = RealGL<void(GLAPIENTRY*)()>("glFinish");
  void(GLAPIENTRY* readPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) =
      RealGL<decltype(readPixels)>("glReadPixels");
  void(GLAPIENTRY* getTexImage)(GLenum, GLint, GLenum, GLenum, void*) = RealGL<decltype(getTexImage)>("glGetTexImage");
  void(GLAPIENTRY* texImage1D)(GLenum, GLint, GLint, GLsizei, GLint, GLenum, GLenum, const void*) =
      RealGL<decltype(texImage1D)>("glTexImage1D");
  void(GLAPIENTRY* texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) =
      RealGL<decltype(texImage2D)>("glTexImage2D");
  void(GLAPIENTRY* copyTexImage2D)(GLenum, GLint, GLenum, GLint, GLint, GLsizei, GLsizei, GLint) =
      RealGL<decltype(copyTexImage2D)>("glCopyTexImage2D");
  void(GLAPIENTRY* copyTexSubImage2D)(GLenum, GLint, GLint, GLint, GLint, GLint, GLsizei, GLsizei) =
      RealGL<decltype(copyTexSubImage2D)>("glCopyTexSubImage2D");
  void(GLAPIENTRY* texSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*) =
      RealGL<decltype(texSubImage2D)>("glTexSubImage2D");
};
inline GL1Next& Next() {
  static GL1Next next;
  return next;
}

// GLEW's pointers, each wrapped once: the real entry point is kept in a
// slot of its own per pointer.
#define PENDREL_COUNTED_GLEW(pointer, type, kind, params, args)                  \
  {                                                                              \
    static type real = nullptr;                                                  \
    struct Wrap {                                                                \
      static auto GLAPIENTRY Call params {                                       \
        CountRoundTrip(kind);                                                    \
        return real args;                                                        \
      }                                                                          \
    };                                                                           \
    if (pointer) {                                                               \
      real = pointer;                                                            \
      pointer = &Wrap::Call;                                                     \
    }                                                                            \
  }

// Once a context is current (GLEW initialised), before a benchmark wraps
// any of GLEW's pointers itself; later calls do nothing.
inline void InstallRoundTripCounters() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  Next();
  PENDREL_COUNTED_GLEW(__glewFenceSync, PFNGLFENCESYNCPROC, kFence, (GLenum c, GLbitfield f), (c, f))
  PENDREL_COUNTED_GLEW(__glewClientWaitSync, PFNGLCLIENTWAITSYNCPROC, kFenceWait,
                       (GLsync s, GLbitfield f, GLuint64 t), (s, f, t))
  PENDREL_COUNTED_GLEW(__glewWaitSync, PFNGLWAITSYNCPROC, kFenceWait, (GLsync s, GLbitfield f, GLuint64 t), (s, f, t))
  PENDREL_COUNTED_GLEW(__glewGetTextureImage, PFNGLGETTEXTUREIMAGEPROC, kReadBack,
                       (GLuint t, GLint l, GLenum f, GLenum y, GLsizei n, void* p), (t, l, f, y, n, p))
  PENDREL_COUNTED_GLEW(__glewMapBuffer, PFNGLMAPBUFFERPROC, kReadBack, (GLenum t, GLenum a), (t, a))
  PENDREL_COUNTED_GLEW(__glewMapBufferRange, PFNGLMAPBUFFERRANGEPROC, kReadBack,
                       (GLenum t, GLintptr o, GLsizeiptr n, GLbitfield a), (t, o, n, a))
  PENDREL_COUNTED_GLEW(__glewGetBufferSubData, PFNGLGETBUFFERSUBDATAPROC, kReadBack,
                       (GLenum t, GLintptr o, GLsizeiptr n, void* p), (t, o, n, p))
  PENDREL_COUNTED_GLEW(__glewTexImage3D, PFNGLTEXIMAGE3DPROC, kTexStore,
                       (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLsizei d, GLint b, GLenum f, GLenum y,
                        const void* p),
                       (t, l, i, w, h, d, b, f, y, p))
  PENDREL_COUNTED_GLEW(__glewTexStorage2D, PFNGLTEXSTORAGE2DPROC, kTexStore,
                       (GLenum t, GLsizei l, GLenum i, GLsizei w, GLsizei h), (t, l, i, w, h))
  PENDREL_COUNTED_GLEW(__glewGenerateMipmap, PFNGLGENERATEMIPMAPPROC, kMipmap, (GLenum t), (t))
  PENDREL_COUNTED_GLEW(__glewGenerateMipmapEXT, PFNGLGENERATEMIPMAPEXTPROC, kMipmap, (GLenum t), (t))
  PENDREL_COUNTED_GLEW(__glewCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC, kStatusCheck, (GLenum t), (t))
  PENDREL_COUNTED_GLEW(__glewCheckFramebufferStatusEXT, PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, kStatusCheck, (GLenum t),
                       (t))
  PENDREL_COUNTED_GLEW(__glewBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC, kCopy,
                       (GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield m, GLenum i),
                       (a, b, c, d, e, f, g, h, m, i))
  PENDREL_COUNTED_GLEW(__glewCopyImageSubData, PFNGLCOPYIMAGESUBDATAPROC, kCopy,
                       (GLuint a, GLenum b, GLint c, GLint d, GLint e, GLint f, GLuint g, GLenum h, GLint i, GLint j,
                        GLint k, GLint l, GLsizei m, GLsizei n, GLsizei o),
                       (a, b, c, d, e, f, g, h, i, j, k, l, m, n, o))
  PENDREL_COUNTED_GLEW(__glewClearTexImage, PFNGLCLEARTEXIMAGEPROC, kTexClear,
                       (GLuint t, GLint l, GLenum f, GLenum y, const void* p), (t, l, f, y, p))
  PENDREL_COUNTED_GLEW(__glewClearTexSubImage, PFNGLCLEARTEXSUBIMAGEPROC, kTexClear,
                       (GLuint t, GLint l, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLenum f,
                        GLenum e, const void* p),
                       (t, l, x, y, z, w, h, d, f, e, p))
}
#undef PENDREL_COUNTED_GLEW

}  // namespace pendrel::bench

extern "C" {
void GLAPIENTRY glFlush() {
  pendrel::bench::CountRoundTrip(pendrel::bench::kFlush);
  pendrel::bench::Next().flush();
}
void GLAPIENTRY glFinish() {
  pendrel::bench::CountRoundTrip(pendrel::bench::kFinish);
  pendrel::bench::Next().finish();
}
void GLAPIENTRY glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t, void* p) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kReadBack);
  pendrel::bench::Next().readPixels(x, y, w, h, f, t, p);
}
void GLAPIENTRY glGetTexImage(GLenum target, GLint level, GLenum f, GLenum t, void* p) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kReadBack);
  pendrel::bench::Next().getTexImage(target, level, f, t, p);
}
void GLAPIENTRY glTexImage1D(GLenum target, GLint level, GLint i, GLsizei w, GLint b, GLenum f, GLenum t,
                             const void* p) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kTexStore);
  pendrel::bench::Next().texImage1D(target, level, i, w, b, f, t, p);
}
void GLAPIENTRY glTexImage2D(GLenum target, GLint level, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum t,
                             const void* p) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kTexStore);
  pendrel::bench::Next().texImage2D(target, level, i, w, h, b, f, t, p);
}
void GLAPIENTRY glCopyTexImage2D(GLenum target, GLint level, GLenum i, GLint x, GLint y, GLsizei w, GLsizei h,
                                 GLint b) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kTexStore);
  pendrel::bench::Next().copyTexImage2D(target, level, i, x, y, w, h, b);
}
void GLAPIENTRY glCopyTexSubImage2D(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w,
                                    GLsizei h) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kCopy);
  pendrel::bench::Next().copyTexSubImage2D(target, level, xo, yo, x, y, w, h);
}
void GLAPIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum t,
                                const void* p) {
  pendrel::bench::CountRoundTrip(pendrel::bench::kUpload);
  pendrel::bench::Next().texSubImage2D(target, level, x, y, w, h, f, t, p);
}
}
