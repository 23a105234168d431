#pragma once
// Cube-map texture: six square faces.
#include <cstdint>

namespace zytl::gl {

class ZyCubeTexture {
 public:
  // Takes ownership of an existing cube-map name (from Create).
  explicit ZyCubeTexture(uint32_t name) : name_(name) {}
  ~ZyCubeTexture();
  ZyCubeTexture(const ZyCubeTexture&) = delete;
  ZyCubeTexture& operator=(const ZyCubeTexture&) = delete;

  uint32_t Name() const { return name_; }

  // Returns the new GL name; the face uploads are checked unconditionally
  // (ZyGLexception, the texture is deleted again).
  static uint32_t Create(uint32_t internalFormat, int32_t size, int32_t format, uint32_t type,
                         const void* const faces[6], uint32_t filter);

 private:
  uint32_t name_ = 0;
};

}  // namespace zytl::gl
