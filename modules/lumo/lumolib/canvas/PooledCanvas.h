#pragma once
// Every canvas the renderer takes from the resource pool is made here, so a
// pool that cannot give a texture is refused where the canvas is made.
#include <cstdint>
#include <memory>

#include "modules/lumo/lumolib/canvas/Canvas.h"

namespace kavo::lumo::lib {

class ResourcePool;

// A pool texture of width x height, refused as MakePooledCanvas refuses it;
// the GL_TEXTURE_2D binding of the active unit is left as it was.
std::shared_ptr<zytl::gl::ZyTexture> TakePooledTexture(ResourcePool* pool, int32_t width, int32_t height,
                                                       uint32_t internalFormat, int32_t sizePolicy,
                                                       int32_t pixelFormat, uint32_t pixelType);

// A new canvas (scale 1, every other field 0) around a pool texture of
// width x height. A null pool or an empty answer throws ZyGLexception
// "Could not create a Canvas" (1285). The GL_TEXTURE_2D binding of the active
// unit is left as it was.
CanvasPtr MakePooledCanvas(ResourcePool* pool, int32_t width, int32_t height, uint32_t internalFormat,
                           int32_t sizePolicy, int32_t pixelFormat, uint32_t pixelType);

}  // namespace kavo::lumo::lib
