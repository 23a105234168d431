#pragma once
// Counts, per thread, the glFlush calls this program makes and notes the
// count at each glFenceSync, so that a test can see whether a fence was
// flushed. llvmpipe signals unflushed fences anyway; real drivers need not.
// Also counts the draw calls (glDrawArrays, glDrawElements) and the uploads
// of BGRA pixels (glTexSubImage2D), which the driver converts.
#include <cstdint>

namespace pendrel::test {

struct FlushCounts {
  uint64_t flushes = 0;           // glFlush calls on this thread so far
  uint64_t flushesAtLastFence = 0;
  uint64_t fences = 0;            // glFenceSync calls on this thread so far
  uint64_t draws = 0;             // glDrawArrays and glDrawElements calls on this thread so far
  uint64_t serverWaits = 0;       // glWaitSync calls on this thread so far
  // glFramebufferTexture2D calls on this thread while an AttachmentProbe is
  // alive, and how many of them came between the last two draws.
  uint64_t attachments = 0;
  uint64_t attachmentsBeforeLastDraw = 0;
  uint64_t bgraUploads = 0;  // glTexSubImage2D calls given GL_BGRA pixels
};

// The calling thread's counts. glFenceSync and glWaitSync are counted only
// while a FenceSyncProbe is alive.
FlushCounts ThreadFlushCounts();

class FenceSyncProbe {
 public:
  FenceSyncProbe();
  ~FenceSyncProbe();
  FenceSyncProbe(const FenceSyncProbe&) = delete;
  FenceSyncProbe& operator=(const FenceSyncProbe&) = delete;
};

// Counts glFramebufferTexture2D calls while alive: a software rasteriser
// ends its batch of draws where a framebuffer's attachment changes.
class AttachmentProbe {
 public:
  AttachmentProbe();
  ~AttachmentProbe();
  AttachmentProbe(const AttachmentProbe&) = delete;
  AttachmentProbe& operator=(const AttachmentProbe&) = delete;
};

}  // namespace pendrel::test
