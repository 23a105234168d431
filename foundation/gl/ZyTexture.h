#pragma once
// 2D GL texture wrapper. A texture with a release callback hands its GL
// object to the callback when the last shared pointer goes: the callback
// takes the object by setting record->name to 0, and the wrapper then
// deletes nothing. Without a callback (or when the name is left set) the
// GL texture and its fence are deleted.
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/gl/GLTypes.h"

namespace zytl::gl {

// The plain record handed to release callbacks.
struct ZyTextureImpl {
  uint32_t name = 0;             // GL texture name; 0 = none (taken back by a pool)
  uint32_t target = 0;           // GL_TEXTURE_2D for every texture made here
  uint32_t internalFormat = 0;
  int32_t width = 0;             // storage size in texels
  int32_t height = 0;
  int32_t format = 0;            // pixel-data format given at creation
  uint32_t type = 0;             // pixel-data type given at creation
  uint32_t filter = 0;           // minification and magnification filter
  bool hasMipmaps = false;       // generated once
  bool mipmapsValid = false;     // match level 0
  float maxAnisotropy = 0.0f;    // 0 when the extension is absent
  int32_t contentWidth = 0;      // part of the storage in use (set by the renderer)
  int32_t contentHeight = 0;
  ZyGLsync fence = nullptr;      // set by a pool; waited for by WaitFence
  uint32_t ownerThread = 0;      // set by a pool
};

class ZyTexture : public ZyTextureImpl {
 public:
  using ReleaseCallback = std::function<void(uint32_t name, ZyTextureImpl* record)>;

  // Creates the GL object (CreateGLTextureObject on GL_TEXTURE_2D); storage
  // allocation is checked unconditionally and throws ZyGLexception. Width or
  // height below 1 throws ZyGLexception (code GL_INVALID_VALUE) before any
  // GL call.
  ZyTexture(uint32_t internalFormat, int32_t width, int32_t height, int32_t format, uint32_t type,
            int32_t rowByteCount, const void* pixels, uint32_t filter);
  // Takes over the GL object described by `record` (a pool lending a pooled
  // texture again); makes no GL call. No release callback is set.
  explicit ZyTexture(const ZyTextureImpl& record) : ZyTextureImpl(record) {}
  ~ZyTexture();
  ZyTexture(const ZyTexture&) = delete;
  ZyTexture& operator=(const ZyTexture&) = delete;

  static std::shared_ptr<ZyTexture> MakeShared(ZyTexture* texture);

  // Set by the pool. Called once, from the destructor, with (name, this).
  void SetReleaseCallback(ReleaseCallback callback) { releaseCallback_ = std::move(callback); }
  bool HasReleaseCallback() const { return static_cast<bool>(releaseCallback_); }

  // (Re)allocates level 0 as width x height of `internalFormat` (0 keeps the
  // stored one); nothing happens when size and format already match. The
  // allocation is checked unconditionally: on failure it throws
  // ZyGLexception and the record keeps its previous size and format.
  void AllocateTextureStorage(int32_t width, int32_t height, uint32_t internalFormat);
  // Grows the storage to exactly width x height when either is too small,
  // then replaces the rectangle (0, 0, width, height) of level 0.
  void Upload(int32_t width, int32_t height, int32_t format, uint32_t type, const void* pixels);
  void GenerateMipmaps();
  // Waits (on the GPU) for the pool's fence and deletes it.
  void WaitFence();
  // Waits for and deletes the fence the texture carries, then puts a new
  // one behind the commands issued so far, with the calling thread as its
  // owner: a texture taken from another context is fenced for this one.
  void RenewFence();

  uint32_t ByteSize() const;
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  uint32_t Name() const { return name; }
  uint32_t Target() const { return target; }
  uint32_t InternalFormat() const { return internalFormat; }

 private:
  ReleaseCallback releaseCallback_;
};

// Returns the new GL name; checks the allocation unconditionally (the name
// is deleted again when it throws).
uint32_t CreateGLTextureObject(uint32_t target, uint32_t internalFormat, int32_t width, int32_t height,
                               int32_t format, uint32_t type, int32_t rowByteCount, const void* pixels,
                               uint32_t filter);

// Sets GL_UNPACK_ALIGNMENT for rows of `rowByteCount` bytes and returns it.
int32_t SetUnpackAlignment(int32_t rowByteCount);

bool HasAnisotropicFiltering();

// Bytes a pool counts for a texture or render buffer (0 for unknown formats).
uint32_t ResourceByteSize(int32_t width, int32_t height, uint32_t internalFormat, uint32_t multisampleMode);

// Pixel-data format that storage of `internalFormat` can be allocated with
// (integer, depth and depth-stencil formats need their own).
uint32_t StorageDataFormat(uint32_t internalFormat);
// Pixel-data type to go with StorageDataFormat.
uint32_t StorageDataType(uint32_t internalFormat);

}  // namespace zytl::gl
