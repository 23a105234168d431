/*
 * Counts GL calls for tests, per thread. Fence syncs, server waits and framebuffer texture
 * attachments are counted by swapping GLEW's function pointers while a probe object lives.
 * Flushes, draws and BGRA texture uploads are counted by this program's own exported definitions,
 * which pass each call on to the next library's symbol. ThreadFlushCounts hands back the calling
 * thread's tallies.
 */
#include "tests/lumolib/GLFlushProbe.h"

#include <GL/glew.h>
#include <dlfcn.h>

namespace pendrel::test {
namespace {

thread_local FlushCounts t_counts;
// Attachment total at the previous draw, kept so NoteDraw can tell how many came between two
// draws.
thread_local uint64_t t_attachmentsAtLastDraw = 0;
// The saved GLEW pointers are shared by all threads. One probe of each kind may live at a time: a
// second would save the counting function as the real one.
PFNGLFRAMEBUFFERTEXTURE2DPROC g_realAttach = nullptr;
PFNGLFENCESYNCPROC g_realFenceSync = nullptr;
PFNGLWAITSYNCPROC g_realWaitSync = nullptr;

GLsync GLAPIENTRY CountingFenceSync(GLenum condition, GLbitfield flags) {
  ++t_counts.fences;
  // Marks how many flushes came before the latest fence: with 3 flushes so far, this becomes 3.
  t_counts.flushesAtLastFence = t_counts.flushes;
  return g_realFenceSync(condition, flags);
}

void GLAPIENTRY CountingWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout) {
  ++t_counts.serverWaits;
  g_realWaitSync(sync, flags, timeout);
}

void GLAPIENTRY CountingAttach(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level) {
  ++t_counts.attachments;
  g_realAttach(target, attachment, textarget, texture, level);
}

void NoteDraw() {
  ++t_counts.draws;
  // With 5 attachments now and 2 at the previous draw, this is 3; the mark then moves to 5.
  t_counts.attachmentsBeforeLastDraw = t_counts.attachments - t_attachmentsAtLastDraw;
  t_attachmentsAtLastDraw = t_counts.attachments;
}

}  // namespace

// Returns a copy of this thread's tallies only.
FlushCounts ThreadFlushCounts() { return t_counts; }

AttachmentProbe::AttachmentProbe() {
  g_realAttach = __glewFramebufferTexture2D;
  __glewFramebufferTexture2D = &CountingAttach;
}

AttachmentProbe::~AttachmentProbe() { __glewFramebufferTexture2D = g_realAttach; }

// GLEW reaches glFenceSync and glWaitSync through pointers, which the probe
// swaps.
FenceSyncProbe::FenceSyncProbe() {
  g_realFenceSync = __glewFenceSync;
  __glewFenceSync = &CountingFenceSync;
  g_realWaitSync = __glewWaitSync;
  __glewWaitSync = &CountingWaitSync;
}

FenceSyncProbe::~FenceSyncProbe() {
  __glewFenceSync = g_realFenceSync;
  __glewWaitSync = g_realWaitSync;
}

}  // namespace pendrel::test

// glFlush is a plain export of libOpenGL: this program's own definition
// takes the calls made from it (the libraries under test are linked in
// statically) and passes them on.
extern "C" void glFlush(void) {
  using Flush = void (*)();
  // Looked up once, on the first call; RTLD_NEXT skips this definition and finds the library's
  // own.
  static const Flush real = reinterpret_cast<Flush>(dlsym(RTLD_NEXT, "glFlush"));
  ++pendrel::test::t_counts.flushes;
  real();
}

// The draw calls, counted the same way.
extern "C" void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  using Draw = void (*)(GLenum, GLint, GLsizei);
  static const Draw real = reinterpret_cast<Draw>(dlsym(RTLD_NEXT, "glDrawArrays"));
  pendrel::test::NoteDraw();
  real(mode, first, count);
}

extern "C" void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  using Draw = void (*)(GLenum, GLsizei, GLenum, const void*);
  static const Draw real = reinterpret_cast<Draw>(dlsym(RTLD_NEXT, "glDrawElements"));
  pendrel::test::NoteDraw();
  real(mode, count, type, indices);
}

extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const void* pixels) {
  using Upload = void (*)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  static const Upload real = reinterpret_cast<Upload>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
  // Only BGRA uploads are counted; other formats pass through uncounted.
  if (format == GL_BGRA) ++pendrel::test::t_counts.bgraUploads;
  real(target, level, x, y, width, height, format, type, pixels);
}
