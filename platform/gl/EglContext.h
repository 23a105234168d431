#pragma once
// Headless OpenGL contexts over EGL (Mesa, surfaceless): the Linux form of the
// WGL calls the engine makes. Handles are kept opaque so that callers do not
// pull EGL's headers in.

namespace kavo::platform {

using EglDisplayHandle = void*;
using EglSurfaceHandle = void*;
using EglContextHandle = void*;

// What "the current context" means on a thread: display, draw/read surfaces
// (no surface when surfaceless) and the context. All may be null.
struct GLContextHandles {
  EglDisplayHandle display = nullptr;
  EglSurfaceHandle draw = nullptr;
  EglSurfaceHandle read = nullptr;
  EglContextHandle context = nullptr;

  bool operator==(const GLContextHandles& o) const {
    return display == o.display && draw == o.draw && read == o.read && context == o.context;
  }
  bool operator!=(const GLContextHandles& o) const { return !(*this == o); }
};

// The process's surfaceless display, initialised on first use. Throws
// std::runtime_error when EGL offers none.
EglDisplayHandle HeadlessDisplay();

// The end of the headless display: releases the calling thread's context and
// terminates the display, so that every context on it is destroyed (at once,
// or when the last thread that has it current lets it go) and the driver's
// threads are stopped before the process exits. A later HeadlessDisplay()
// initialises it again.
void TerminateHeadlessDisplay();

// A new 4.5 compatibility-profile context on `display` (the headless one when
// null) that shares objects with `share` (none when null). EGL shares at
// creation, so this is also the Linux form of wglShareLists. Returns null on
// failure; LastGLContextError() tells why.
EglContextHandle CreateGLContext(EglContextHandle share = nullptr, EglDisplayHandle display = nullptr);

// Makes the handles current on the calling thread; a null context releases
// the thread's context. False on failure.
bool MakeGLContextCurrent(const GLContextHandles& handles);

// Releases whatever context is current on the calling thread.
bool ReleaseGLContext();

// Destroys a context made by CreateGLContext.
bool DestroyGLContext(EglContextHandle context, EglDisplayHandle display = nullptr);

// The handles current on the calling thread. No EGL query while the driver
// shows no switch since this thread last made or found a context current,
// one when that context is current again (its display and surfaces are
// taken as then), four otherwise.
GLContextHandles CurrentGLContext();

// Only the context current on the calling thread (null when none): no EGL
// query while the driver shows no switch, one otherwise.
EglContextHandle CurrentGLContextHandle();

// While one of these is open on a thread, its opener vouches that only code
// switching contexts through this layer runs there, apart from code in an
// UnfollowedGLCode scope (plug-in code): what this layer last made or found
// current is then known without asking EGL.
class VouchedGLCurrency {
 public:
  VouchedGLCurrency();
  ~VouchedGLCurrency();
  VouchedGLCurrency(const VouchedGLCurrency&) = delete;
  VouchedGLCurrency& operator=(const VouchedGLCurrency&) = delete;
};

// Code this layer does not follow runs on this thread for the scope: what
// is current is asked of EGL again before it is known, and vouches made
// outside do not hold inside (not even for the layer's own calls made from
// that code, which it may undo).
class UnfollowedGLCode {
 public:
  UnfollowedGLCode();
  ~UnfollowedGLCode();
  UnfollowedGLCode(const UnfollowedGLCode&) = delete;
  UnfollowedGLCode& operator=(const UnfollowedGLCode&) = delete;

 private:
  int vouched_;
};

// The handles current on the calling thread without an EGL query, inside a
// VouchedGLCurrency scope when they are known; false otherwise.
bool KnownCurrentGLContext(GLContextHandles* handles);

// The EGL error code of the last failed call on this thread.
unsigned LastGLContextError();

// Loads the GL entry points once per process; needs a current context.
// Debian's GLEW answers GLEW_ERROR_NO_GLX_DISPLAY on EGL after loading every
// entry point, so that answer counts as success.
bool InitGLEntryPoints();

// Convenience for hosts and tests: a new context on the headless display
// made current on this thread with the entry points loaded. Throws
// std::runtime_error on failure.
GLContextHandles CreateAndMakeCurrentHeadless(EglContextHandle share = nullptr);

}  // namespace kavo::platform
