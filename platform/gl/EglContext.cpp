#include "platform/gl/EglContext.h"

#include <GL/glew.h>
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/gl/DriverCurrentContext.h"

namespace kavo::platform {
namespace {

thread_local unsigned t_lastEglError = EGL_SUCCESS;

// The binding this thread last made, or last found, current. A context
// found current again is taken to be bound as then: the usual check costs
// one EGL query instead of four (under libglvnd each is a system call).
// Only code that rebinds the same context to other surfaces behind our back
// goes unseen, and the engine's contexts are surfaceless.
thread_local GLContextHandles t_known;
// Whether t_known is what is current now: this layer made or found it so,
// and no code it does not follow ran since (see UnfollowedGLCode).
thread_local bool t_exact = false;
// Open VouchedGLCurrency scopes on this thread.
thread_local int t_vouched = 0;
// The driver's note of its current context when t_known was made or found
// current (null: nothing to compare). While the note is unchanged no code
// switched contexts, and t_known holds without an EGL query.
thread_local const void* t_driverContext = nullptr;

void NoteKnown(const GLContextHandles& handles) {
  t_known = handles;
  t_exact = true;
  t_driverContext = handles.context != nullptr ? DriverCurrentContext() : nullptr;
}

void ForgetKnown() {
  t_known = GLContextHandles{};
  t_exact = false;
  t_driverContext = nullptr;
}

bool KnownStillCurrent() { return t_driverContext != nullptr && DriverCurrentContext() == t_driverContext; }

// The API binding is per thread and every EGL entry costs a system call
// under the vendor-neutral dispatch: binding asks first, so ask only once.
void BindOpenGLAPI() {
  if (eglQueryAPI() != EGL_OPENGL_API) eglBindAPI(EGL_OPENGL_API);
}

void NoteError() { t_lastEglError = static_cast<unsigned>(eglGetError()); }

EGLDisplay OpenHeadlessDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay)
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY)
    throw std::runtime_error("No surfaceless EGL display is available");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor))
    throw std::runtime_error("eglInitialize failed: " + std::to_string(eglGetError()));
  if (!eglBindAPI(EGL_OPENGL_API))
    throw std::runtime_error("eglBindAPI(EGL_OPENGL_API) failed");
  return display;
}

struct DisplayState {
  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
};

// Never destroyed: contexts may still be let go during static destruction.
DisplayState& Display() {
  static DisplayState* state = new DisplayState;
  return *state;
}

}  // namespace

EglDisplayHandle HeadlessDisplay() {
  DisplayState& state = Display();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.display == EGL_NO_DISPLAY) state.display = OpenHeadlessDisplay();
  return state.display;
}

void TerminateHeadlessDisplay() {
  DisplayState& state = Display();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  ForgetKnown();
  eglTerminate(state.display);
  eglReleaseThread();
  state.display = EGL_NO_DISPLAY;
}

EglContextHandle CreateGLContext(EglContextHandle share, EglDisplayHandle display) {
  EGLDisplay dpy = display ? display : HeadlessDisplay();
  // The API binding is per thread: bind again on threads that create contexts.
  BindOpenGLAPI();
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            4,
                            EGL_CONTEXT_MINOR_VERSION,
                            5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                            EGL_NONE};
  EGLContext ctx = eglCreateContext(dpy, EGL_NO_CONFIG_KHR,
                                    share ? static_cast<EGLContext>(share) : EGL_NO_CONTEXT, attribs);
  if (ctx == EGL_NO_CONTEXT) {
    NoteError();
    return nullptr;
  }
  return ctx;
}

bool MakeGLContextCurrent(const GLContextHandles& h) {
  if (!h.context) return ReleaseGLContext();
  EGLDisplay dpy = h.display ? h.display : HeadlessDisplay();
  BindOpenGLAPI();
  if (!eglMakeCurrent(dpy, h.draw ? h.draw : EGL_NO_SURFACE, h.read ? h.read : EGL_NO_SURFACE,
                      static_cast<EGLContext>(h.context))) {
    NoteError();
    ForgetKnown();
    return false;
  }
  NoteKnown(GLContextHandles{dpy, h.draw, h.read, h.context});
  return true;
}

bool ReleaseGLContext() {
  EGLDisplay dpy = eglGetCurrentDisplay();
  ForgetKnown();
  if (dpy == EGL_NO_DISPLAY) {  // nothing current
    t_exact = true;
    return true;
  }
  if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT)) {
    NoteError();
    t_exact = false;
    return false;
  }
  t_exact = true;
  return true;
}

bool DestroyGLContext(EglContextHandle context, EglDisplayHandle display) {
  if (!context) return true;
  // Its address may come back for another context.
  if (t_known.context == context) ForgetKnown();
  EGLDisplay dpy = display ? display : HeadlessDisplay();
  if (!eglDestroyContext(dpy, static_cast<EGLContext>(context))) {
    NoteError();
    return false;
  }
  return true;
}

GLContextHandles CurrentGLContext() {
  if (KnownStillCurrent()) {
    t_exact = true;
    return t_known;
  }
  GLContextHandles h;
  EGLContext ctx = eglGetCurrentContext();
  if (ctx == EGL_NO_CONTEXT) {
    NoteKnown(h);
    return h;
  }
  if (t_known.context == ctx) {
    NoteKnown(t_known);
    return t_known;
  }
  h.display = eglGetCurrentDisplay();
  EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
  EGLSurface read = eglGetCurrentSurface(EGL_READ);
  h.draw = draw == EGL_NO_SURFACE ? nullptr : draw;
  h.read = read == EGL_NO_SURFACE ? nullptr : read;
  h.context = ctx;
  NoteKnown(h);
  return h;
}

EglContextHandle CurrentGLContextHandle() {
  if (KnownStillCurrent()) return t_known.context;
  EGLContext ctx = eglGetCurrentContext();
  return ctx == EGL_NO_CONTEXT ? nullptr : ctx;
}

VouchedGLCurrency::VouchedGLCurrency() { ++t_vouched; }

VouchedGLCurrency::~VouchedGLCurrency() { --t_vouched; }

bool KnownCurrentGLContext(GLContextHandles* handles) {
  if (t_vouched <= 0 || !t_exact) return false;
  *handles = t_known;
  return true;
}

UnfollowedGLCode::UnfollowedGLCode() : vouched_(t_vouched) {
  t_vouched = 0;
  t_exact = false;
}

// Even the layer's own calls from that code prove nothing once it may have
// switched again behind them.
UnfollowedGLCode::~UnfollowedGLCode() {
  t_vouched = vouched_;
  t_exact = false;
}

unsigned LastGLContextError() { return t_lastEglError; }

bool InitGLEntryPoints() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    // Only the entry points of the context's version and of the extensions
    // it offers: resolving every one GLEW knows (its "experimental" mode)
    // costs a lookup through libglvnd each, over twice as many, at every
    // start, for entry points the driver cannot serve.
    glewExperimental = GL_FALSE;
    GLenum r = glewInit();
    ok = (r == GLEW_OK || r == 4 /* GLEW_ERROR_NO_GLX_DISPLAY */);
    // glewInit can leave a GL error behind on core-less drivers.
    while (ok && glGetError() != GL_NO_ERROR) {
    }
  });
  return ok;
}

GLContextHandles CreateAndMakeCurrentHeadless(EglContextHandle share) {
  EglContextHandle ctx = CreateGLContext(share);
  if (!ctx)
    throw std::runtime_error("Unable to create an OpenGL context (EGL error " +
                             std::to_string(LastGLContextError()) + ")");
  GLContextHandles h{HeadlessDisplay(), nullptr, nullptr, ctx};
  if (!MakeGLContextCurrent(h)) {
    DestroyGLContext(ctx);
    throw std::runtime_error("Unable to make an OpenGL context current (EGL error " +
                             std::to_string(LastGLContextError()) + ")");
  }
  if (!InitGLEntryPoints()) throw std::runtime_error("Unable to load the OpenGL entry points");
  return h;
}

}  // namespace kavo::platform
