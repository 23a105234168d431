/*
 * Makes and frees the pool's GL buffers: the constructor allocates and checks errors before
 * setting any field, so a throw leaves an empty record, and the destructor offers the buffer to a
 * set release callback before deleting it.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/resourcepool/ZyVertexBufferObject.h"

#include "foundation/gl/GLErrorCheck.h"
#include "foundation/util/ScopeExit.h"

namespace zytl::gl {

ZyVertexBufferObject::ZyVertexBufferObject(uint32_t target_, int64_t byteSize_, const void* data, uint32_t usage_) {
  // Clears errors left by earlier GL calls so the checks below report only this allocation.
  DrainPendingGLErrors("buffer allocation");
  GLuint buffer = 0;
  // Whichever check throws: no buffer left behind or bound.
  zytl::ScopeExit undo([&] {
    glBindBuffer(target_, 0);
    if (buffer != 0) glDeleteBuffers(1, &buffer);
  });
  glGenBuffers(1, &buffer);
  glBindBuffer(target_, buffer);
  glBufferData(target_, static_cast<GLsizeiptr>(byteSize_), data, usage_);
  ThrowGLError();  // an allocation failure must never pass
  glBindBuffer(target_, 0);
  GLCheckRuntimeErrors();
  undo.Dismiss();
  name = buffer;
  target = target_;
  byteSize = byteSize_;
  usage = usage_;
}

ZyVertexBufferObject::~ZyVertexBufferObject() {
  if (releaseCallback) {
    // Moved out and cleared first, so the record holds no callback while the callback runs.
    ReleaseCallback callback = std::move(releaseCallback);
    releaseCallback = nullptr;
    callback(name, this);
  }
  if (name != 0) {
    GLuint buffer = name;
    glDeleteBuffers(1, &buffer);
    name = 0;
  }
}

}  // namespace zytl::gl
