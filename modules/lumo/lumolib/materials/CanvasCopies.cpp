#include <GL/glew.h>

#include "modules/lumo/lumolib/materials/CanvasCopies.h"

#include "foundation/gl/GLExceptions.h"
#include "foundation/gl/ZyFrameBuffer.h"
#include "foundation/gl/ZyTexture.h"
#include "modules/lumo/lumolib/canvas/BitsPerChannel.h"
#include "modules/lumo/lumolib/canvas/CanvasSurface.h"
#include "modules/lumo/lumolib/canvas/PooledCanvas.h"
#include "modules/lumo/lumolib/resourcemanager/ResourceManager.h"
#include "modules/lumo/lumolib/resourcepool/ResourcePool.h"

namespace kavo::lumo::lib {

namespace {

// A failed copy leaves the surface as the caller's catch expects to find
// it: bound, with its active canvas attached.
struct RebindOnThrow {
  CanvasSurface& surface;
  bool done = false;
  ~RebindOnThrow() {
    if (done) return;
    try {
      surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
      surface.AttachActiveCanvas();
    } catch (...) {
      // The first error is the one reported.
    }
  }
};

void DetachSurface(CanvasSurface& surface) {
  surface.Detach(false);
  surface.FrameBuffer()->Unbind();
}

void FinishCopy(CanvasSurface& surface, const Canvas& source, Canvas& made) {
  surface.FrameBuffer()->Bind(GL_FRAMEBUFFER);
  surface.AttachActiveCanvas();
  if (source.texture->hasMipmaps && source.texture->mipmapsValid) made.texture->GenerateMipmaps();
}

ResourcePool* PoolOf(const std::shared_ptr<ResourceManager>& resources) {
  return resources ? resources->Pool().get() : nullptr;
}

}  // namespace

void CopyToNewCanvas(CanvasPtr& output, const std::shared_ptr<ResourceManager>& resources, const Canvas& source,
                     CanvasSurface& surface, int32_t quality) {
  output.reset();
  const uint32_t format = InternalFormatForBitsPerChannel(surface.BitsPerChannel());
  QualityFactor(quality);  // refused before the surface changes
  RebindOnThrow guard{surface};
  DetachSurface(surface);
  CanvasPtr made = MakePooledCanvas(PoolOf(resources), static_cast<int32_t>(source.PixelWidth()),
                                    static_cast<int32_t>(source.PixelHeight()), format, SizeMode_Exact, GL_RGBA,
                                    GL_UNSIGNED_BYTE);
  made->SetSize(source.Width(), source.Height(), quality);
  // Copied at full quality into a texture of exactly the source's pixel
  // size: the copy keeps the source's resolution texel for texel (a larger
  // recycled texture would stretch it).
  made->CopyFromCanvas(source, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(), 3);
  FinishCopy(surface, source, *made);
  guard.done = true;
  output = std::move(made);
}

void CopyCanvas(CanvasPtr& output, const std::shared_ptr<ResourceManager>& resources, const Canvas& source,
                CanvasSurface& surface, int32_t quality) {
  QualityFactor(quality);
  const zytl::gl::ZyTexture& from = *source.texture;
  RebindOnThrow guard{surface};
  DetachSurface(surface);
  CanvasPtr made = MakePooledCanvas(PoolOf(resources), from.width, from.height, from.internalFormat,
                                    SizeMode_AtLeast, from.format, from.type);
  made->CopyFromCanvas(source, *surface.FrameBuffer(), *surface.MultisampleFrameBuffer(), quality);
  FinishCopy(surface, source, *made);
  guard.done = true;
  output = std::move(made);
}

}  // namespace kavo::lumo::lib
