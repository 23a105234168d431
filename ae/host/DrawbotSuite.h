#pragma once
// The Drawbot suites a custom user interface draws with, drawn directly with
// OpenGL into whatever the event call bound. The draw, supplier and surface
// references are the event call's PFProg; pens, paths and images are small
// reference-counted objects. Every handle a plug-in passes in is looked up
// first: a surface of no event call in progress, or an object that is not
// alive (released, foreign, of another kind), is refused with 'Parm' and
// left untouched.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "DrawbotSuites.h"
#include "foundation/zytl/matl/ZyMatrix.h"

namespace zytl::gl {
class ZyTexture;
}

namespace kavo::pendrel {

class PFProg;

namespace OFX {
class OpenGLContext;
}

namespace DrawbotSuite {

using Matrix = zytl::matl::ZyMatrix<4, 4, float>;

class DrawBotObject {
 public:
  enum Kind : int { KindImage = 0, KindPen = 1, KindPath = 2 };
  DrawBotObject() = default;
  virtual Kind ObjectKind() const = 0;
  virtual ~DrawBotObject();
  DrawBotObject(const DrawBotObject&) = delete;
  DrawBotObject& operator=(const DrawBotObject&) = delete;

  int refCount = 1;
};

class DrawBotImage : public DrawBotObject {
 public:
  Kind ObjectKind() const override { return KindImage; }
  std::shared_ptr<OFX::OpenGLContext> context;
  int width = 0;
  int height = 0;
  std::shared_ptr<zytl::gl::ZyTexture> texture;
};

class DrawBotPen : public DrawBotObject {
 public:
  Kind ObjectKind() const override { return KindPen; }
  float size = 1.0f;
  float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
};

class DrawBotPath : public DrawBotObject {
 public:
  Kind ObjectKind() const override { return KindPath; }
  float x = 0.0f, y = 0.0f;
  std::vector<std::array<float, 4>> segments;
};

// While alive, `prog` is a surface the suites draw on (the event call
// registers its PFProg for the length of the call).
class SurfaceScope {
 public:
  explicit SurfaceScope(PFProg* prog);
  ~SurfaceScope();
  SurfaceScope(const SurfaceScope&) = delete;
  SurfaceScope& operator=(const SurfaceScope&) = delete;

 private:
  PFProg* prog_;
};

// Objects alive now (made by a New function, not yet released to 0).
size_t LiveObjectCount();
// The reference count of a live object, or -1.
int ReferenceCount(const void* object);
// A copy of a live path's segments; empty for anything else.
std::vector<std::array<float, 4>> PathSegments(const void* object);

// What NewImageFromBuffer uploads: the pixels as given (`pixels` points into
// the caller's buffer) or packed into `converted`, and their GL format.
struct ImageUpload {
  uint32_t format = 0;
  const void* pixels = nullptr;
  std::vector<uint8_t> converted;
};
// False, nothing prepared, for sizes below 1, row bytes shorter than a row,
// sizes whose product overflows, or null data.
bool PrepareImageUpload(int width, int height, int rowBytes, int layout, const void* data, ImageUpload& upload);
// The 4x4 form of a Drawbot matrix (rows applied to row vectors).
Matrix TransformMatrix(const DRAWBOT_MatrixF32& m);

// --- "DRAWBOT Supplier Suite" ---
SPErr NewPen(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen);
SPErr NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int rowBytes,
                         DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* image);
SPErr NewPath(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path);
SPErr RetainObject(DRAWBOT_ObjectRef object);
SPErr ReleaseObject(DRAWBOT_ObjectRef object);

// --- "DRAWBOT Path Suite" ---
SPErr MoveTo(DRAWBOT_PathRef path, float x, float y);
SPErr LineTo(DRAWBOT_PathRef path, float x, float y);
SPErr AddRect(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect);

// --- "DRAWBOT Surface Suite" ---
SPErr PushStateStack(DRAWBOT_SurfaceRef surface);
SPErr PopStateStack(DRAWBOT_SurfaceRef surface);
SPErr PaintRect(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect);
SPErr StrokePath(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
SPErr Transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix);
SPErr DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef image, const DRAWBOT_PointF32* origin, float alpha);

}  // namespace DrawbotSuite
}  // namespace kavo::pendrel
