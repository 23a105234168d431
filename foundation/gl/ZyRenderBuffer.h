#pragma once
// GL render buffer wrapper. Made by the resource pool. On destruction with a
// release callback a fresh fence is stored in the record first, then the
// callback gets (name, record); a callback that takes the object sets
// record->name to 0 and nothing is deleted.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/gl/GLTypes.h"

namespace zytl::gl {

struct ZyRenderBufferImpl {
  using ReleaseCallback = std::function<void(uint32_t name, ZyRenderBufferImpl* record)>;

  uint32_t name = 0;
  uint32_t mode = 0;            // multisample mode 0-9
  uint32_t internalFormat = 0;
  int32_t width = 0;
  int32_t height = 0;
  ZyGLsync fence = nullptr;     // set when handed to the release callback
  ReleaseCallback releaseCallback;
};

class ZyRenderBuffer : public ZyRenderBufferImpl {
 public:
  // Allocates the storage (checked unconditionally: ZyGLexception). Sample
  // counts are clamped to GL_MAX_SAMPLES; without NV coverage multisampling
  // the coverage modes use plain multisampling with the coverage count.
  ZyRenderBuffer(uint32_t mode, uint32_t internalFormat, int32_t width, int32_t height);
  // Takes over the GL render buffer described by `record`; makes no GL call.
  // The record's release callback is not taken over.
  explicit ZyRenderBuffer(const ZyRenderBufferImpl& record) : ZyRenderBufferImpl(record) {
    releaseCallback = nullptr;
  }
  ~ZyRenderBuffer();
  ZyRenderBuffer(const ZyRenderBuffer&) = delete;
  ZyRenderBuffer& operator=(const ZyRenderBuffer&) = delete;

  void SetReleaseCallback(ReleaseCallback callback) { releaseCallback = std::move(callback); }

  // Deletes the GL render buffer when the name is not 0; never throws.
  void Delete() noexcept;

  // Samples actually requested from GL for this buffer (after clamping).
  int32_t AllocatedSamples() const { return allocatedSamples_; }

 private:
  int32_t allocatedSamples_ = 0;
};

// Multisample mode table (values outside 0-9 give 4 from both).
uint32_t ColorSamplesForMode(uint32_t mode);
uint32_t CoverageSamplesForMode(uint32_t mode);

}  // namespace zytl::gl
