/*
 * Gathers scratch canvases and render buffers from the resource pool and keeps totalBytes as the
 * sum of their byte sizes; Clear drops both lists and sets the count back to zero. A null resource
 * manager or one whose Pool() is null leads to the same exception as a pool refusal.
 */
#include <GL/glew.h>

#include "modules/lumo/lumolib/canvas/ScratchCanvasSet.h"

#include <stdexcept>

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyRenderBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

namespace {

ResourcePool* PoolOf(const std::shared_ptr<ResourceManager>& resources) {
  return resources ? resources->Pool().get() : nullptr;
}

}  // namespace

void ScratchCanvasSet::AddCanvases(const std::shared_ptr<ResourceManager>& resources, int32_t width, int32_t height,
                                   uint32_t internalFormat, int32_t quality) {
  // Called only for its check, with the result unused, so any refusal it makes comes before a
  // texture is taken.
  QualityFactor(quality);
  // Both canvases are made before either is stored. A throw on the second leaves canvases and
  // totalBytes unchanged, and the first is released along with made.
  CanvasPtr made[2];
  for (CanvasPtr& canvas : made) {
    canvas = MakePooledCanvas(PoolOf(resources), width, height, internalFormat, SizeMode_AtLeast, GL_RGBA,
                              GL_UNSIGNED_BYTE);
    canvas->SetSize(static_cast<uint32_t>(width), static_cast<uint32_t>(height), quality);
  }
  for (CanvasPtr& canvas : made) {
    // The texture's own ByteSize is counted, as the pool returned it, not a size worked out from
    // width and height.
    totalBytes += canvas->texture->ByteSize();
    canvases.push_back(std::move(canvas));
  }
}

void ScratchCanvasSet::AddRenderBuffer(const std::shared_ptr<ResourceManager>& resources, uint32_t sampleMode,
                                       uint32_t internalFormat, int32_t width, int32_t height) {
  ResourcePool* pool = PoolOf(resources);
  std::shared_ptr<zytl::gl::ZyRenderBuffer> buffer;
  if (pool) buffer = pool->GetRenderBuffer(width, height, internalFormat, sampleMode, SizeMode_AtLeast);
  if (!buffer) throw zytl::gl::ZyGLexception("Could not create a render buffer", GL_OUT_OF_MEMORY);
  // Bytes come from the width, height, format and mode of the buffer the pool returned.
  totalBytes += zytl::gl::ResourceByteSize(buffer->width, buffer->height, buffer->internalFormat, buffer->mode);
  renderBuffers.push_back(std::move(buffer));
}

void ScratchCanvasSet::Clear() {
  canvases.clear();
  renderBuffers.clear();
  totalBytes = 0;
}

}  // namespace kavo::lumo::lib
