/*
 * Takes a texture from the resource pool and wraps it in a new canvas. A null pool, a null texture
 * or one with GL name 0 all become a ZyGLexception with GL_OUT_OF_MEMORY. TakePooledTexture makes
 * the pool call and the check; MakePooledCanvas only wraps its result.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/PooledCanvas.h"

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

std::shared_ptr<zytl::gl::ZyTexture> TakePooledTexture(ResourcePool* pool, int32_t width, int32_t height,
                                                       uint32_t internalFormat, int32_t sizePolicy,
                                                       int32_t pixelFormat, uint32_t pixelType) {
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  if (pool) {
    // Making a texture leaves GL_TEXTURE_2D of the active unit unbound; the
    // caller's binding is put back, also when the pool throws.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    // The destructor runs when the if block ends, also during unwinding, so the binding read above
    // is back in place before the check below can throw.
    struct Rebind {
      GLint name;
      ~Rebind() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name)); }
    } rebind{bound};
    texture = pool->GetTexture(width, height, internalFormat, sizePolicy, pixelFormat, pixelType, 0, nullptr);
  }
  // A texture with name 0 is refused like a null one.
  if (!texture || texture->name == 0) throw zytl::gl::ZyGLexception("Could not create a Canvas", GL_OUT_OF_MEMORY);
  return texture;
}

CanvasPtr MakePooledCanvas(ResourcePool* pool, int32_t width, int32_t height, uint32_t internalFormat,
                           int32_t sizePolicy, int32_t pixelFormat, uint32_t pixelType) {
  return std::make_shared<Canvas>(
      TakePooledTexture(pool, width, height, internalFormat, sizePolicy, pixelFormat, pixelType));
}

}  // namespace kavo::lumo::lib
