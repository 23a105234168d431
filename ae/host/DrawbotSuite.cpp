// Drawbot drawing with OpenGL: Drawbot's y grows downward from the top of
// the surface, GL's upward from its bottom, so every y becomes
// surface height - y on its way to the render helper.
#include "ae/host/DrawbotSuite.h"

#include <GL/glew.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "ae/host/PFProg.h"
#include "foundation/context/OpenGLContext.h"
#include "foundation/context/PluginRenderHelper.h"
#include "foundation/context/ScopedContextSwitch.h"
#include "foundation/gl/ZyTexture.h"
#include "platform/gl/EglContext.h"
#include "sdk/kavo/KavoRenderRecords.h"
#include "siblings/project/values/KavoColor.h"

namespace kavo::pendrel::DrawbotSuite {
namespace {

// Every refusal in this suite answers the SDK's bad-parameter error.
constexpr SPErr kRefused = kSPBadParameterError;

// Live objects and surfaces, each by address. Objects are looked up and
// changed under the mutex; GL work runs outside it on copies.
struct DrawbotRegistry {
  // Guards both containers and every DrawBotObject's members, including refCount.
  std::mutex mutex;
  // Key and value are the same address, which is also the handle given back to the plug-in.
  std::unordered_map<const void*, DrawBotObject*> objects;
  // A multiset, so that nested SurfaceScopes on one PFProg each add an entry. The surface stays
  // live until the last of those scopes removes its entry.
  std::unordered_multiset<const void*> surfaces;
};

// Allocated once and never deleted, so the registry can still be used while static objects are
// being destroyed at exit.
DrawbotRegistry& Registry() {
  static DrawbotRegistry* registry = new DrawbotRegistry;
  return *registry;
}

// A live object of `kind`, else null. The caller holds the mutex.
template <typename T>
T* LiveObjectOf(const void* handle, DrawBotObject::Kind kind) {
  // Returns null for an unknown handle and for a live object of another kind, such as a pen handle
  // passed where a path is expected.
  auto& objects = Registry().objects;
  const auto found = objects.find(handle);
  if (found == objects.end() || found->second->ObjectKind() != kind) return nullptr;
  return static_cast<T*>(found->second);
}

// A surface of an event call in progress, else null.
PFProg* LiveSurface(const void* handle) {
  if (handle == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(Registry().mutex);
  // A surface handle is the PFProg's own address, so a live handle is cast straight back.
  return Registry().surfaces.count(handle) != 0 ? static_cast<PFProg*>(const_cast<void*>(handle)) : nullptr;
}

template <typename T>
DRAWBOT_ObjectRef Register(std::unique_ptr<T> object) {
  // Ownership passes to the registry here. ReleaseObject deletes the object once its refCount
  // falls to zero or below.
  T* raw = object.release();
  std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().objects.emplace(raw, raw);
  return reinterpret_cast<DRAWBOT_ObjectRef>(static_cast<DrawBotObject*>(raw));
}

// DrawImage refuses to draw unless all 16 entries are finite, which rejects a placement containing
// NaN or infinity.
bool UsableMatrix(const Matrix& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.Data()[i])) return false;
  return true;
}

// The current GL modelview matrix.
Matrix ModelviewMatrix() {
  Matrix m;
  // Reads the modelview matrix of whichever context is current. DrawbotDrawState has already made
  // the drawing context current at every call site.
  glGetFloatv(GL_MODELVIEW_MATRIX, m.Data());
  return m;
}

// Blending for one Drawbot draw, and the caller's blending, line width and
// context afterwards.
class DrawbotDrawState {
 public:
  // If the PFProg's drawing context is not current, the constructor switches to it first. That way
  // the state saved below, and the blending set up after it, belong to the context that will be
  // drawn into.
  explicit DrawbotDrawState(PFProg& prog) {
    if (prog.drawingContext && prog.drawingContext->Context() != nullptr &&
        prog.drawingContext->Context() != kavo::platform::CurrentGLContextHandle()) {
      restoreContext_ = std::make_unique<OFX::ScopedContextSwitch>(OFX::OpenGLContext::Current());
      prog.drawingContext->MakeCurrent();
    }
    blend_ = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &equationRGB_);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equationAlpha_);
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRGB_);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRGB_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
    glGetFloatv(GL_LINE_WIDTH, &lineWidth_);
    // Standard source-over alpha blending for every Drawbot fill, stroke and image.
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Restores the saved state while the drawing context is still current. restoreContext_ is
  // destroyed only after this body runs, so the switch back to the caller's context comes last.
  ~DrawbotDrawState() {
    glBlendEquationSeparate(static_cast<GLenum>(equationRGB_), static_cast<GLenum>(equationAlpha_));
    glBlendFuncSeparate(static_cast<GLenum>(srcRGB_), static_cast<GLenum>(dstRGB_), static_cast<GLenum>(srcAlpha_),
                        static_cast<GLenum>(dstAlpha_));
    if (blend_) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    glLineWidth(lineWidth_);
    // Flushes the finished draw before the context can be switched back.
    glFlush();
  }
  DrawbotDrawState(const DrawbotDrawState&) = delete;
  DrawbotDrawState& operator=(const DrawbotDrawState&) = delete;

 private:
  std::unique_ptr<OFX::ScopedContextSwitch> restoreContext_;
  GLboolean blend_ = GL_FALSE;
  // Start from GL's initial blend values, which stay in place if a query writes nothing.
  GLint equationRGB_ = GL_FUNC_ADD, equationAlpha_ = GL_FUNC_ADD;
  GLint srcRGB_ = GL_ONE, dstRGB_ = GL_ZERO, srcAlpha_ = GL_ONE, dstAlpha_ = GL_ZERO;
  GLfloat lineWidth_ = 1.0f;
};

// Byte offsets of red, green, blue and alpha in one pixel of a converted
// layout; alpha -1 is opaque.
struct LayoutBytes {
  int r, g, b, a;
};

// Returns false for any layout not listed and leaves bytes untouched. PrepareImageUpload relies on
// this to keep its default offsets. For example, 32RGB reads bytes 1, 2 and 3 and skips byte 0;
// 32BGR reads bytes 2, 1 and 0 and ignores byte 3; both are treated as opaque.
bool ConvertedLayout(int layout, LayoutBytes& bytes) {
  switch (layout) {
    case kDRAWBOT_PixelLayout_24RGB: bytes = {0, 1, 2, -1}; return true;
    case kDRAWBOT_PixelLayout_24BGR: bytes = {2, 1, 0, -1}; return true;
    case kDRAWBOT_PixelLayout_32RGB: bytes = {1, 2, 3, -1}; return true;
    case kDRAWBOT_PixelLayout_32BGR: bytes = {2, 1, 0, -1}; return true;
    case kDRAWBOT_PixelLayout_32ARGB_Straight:
    case kDRAWBOT_PixelLayout_32ARGB_Premul: bytes = {1, 2, 3, 0}; return true;
    case kDRAWBOT_PixelLayout_32BGRA_Straight:
    case kDRAWBOT_PixelLayout_32BGRA_Premul: bytes = {2, 1, 0, 3}; return true;
    default: return false;
  }
}

}  // namespace

DrawBotObject::~DrawBotObject() = default;

SurfaceScope::SurfaceScope(PFProg* prog) : prog_(prog) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  Registry().surfaces.insert(prog_);
}

SurfaceScope::~SurfaceScope() {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  auto& surfaces = Registry().surfaces;
  const auto found = surfaces.find(prog_);
  if (found != surfaces.end()) surfaces.erase(found);
}

size_t LiveObjectCount() {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  return Registry().objects.size();
}

int ReferenceCount(const void* object) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  const auto found = Registry().objects.find(object);
  return found == Registry().objects.end() ? -1 : found->second->refCount;
}

std::vector<std::array<float, 4>> PathSegments(const void* object) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  const DrawBotPath* path = LiveObjectOf<DrawBotPath>(object, DrawBotObject::KindPath);
  return path != nullptr ? path->segments : std::vector<std::array<float, 4>>{};
}

// Produces either the caller's own buffer, when GL can read it as is, or a tightly packed RGBA
// copy. Layouts up to 24BGR count 3 bytes per pixel and later layouts count 4. Worked example:
// width 100 in 24RGB needs rows of at least 300 bytes, while the packed row is 400 bytes, so the
// image is converted.
bool PrepareImageUpload(int width, int height, int rowBytes, int layout, const void* data, ImageUpload& upload) {
  if (width < 1 || height < 1 || data == nullptr || layout < 0) return false;
  const int pixelBytes = layout <= kDRAWBOT_PixelLayout_24BGR ? 3 : 4;
  const int64_t rowNeeded = static_cast<int64_t>(width) * pixelBytes;
  const int64_t packedRow = static_cast<int64_t>(width) * 4;
  if (rowBytes < rowNeeded) return false;
  // The whole input and the packed copy must be addressable.
  const int64_t limit = std::numeric_limits<int32_t>::max();
  // Worked example: width 20000 and height 30000 give packedRow * height = 2.4e9, which exceeds
  // 2147483647, so the request is refused.
  if (packedRow > limit || static_cast<int64_t>(rowBytes) * height > limit || packedRow * height > limit) return false;
  const bool tight = rowBytes == packedRow;
  upload.converted.clear();
  // Tight BGRA needs no copy. Worked example: width 100 with rowBytes 400 is uploaded directly
  // from data as GL_BGRA.
  if (tight && (layout == kDRAWBOT_PixelLayout_32BGRA_Straight || layout == kDRAWBOT_PixelLayout_32BGRA_Premul)) {
    upload.format = GL_BGRA;
    upload.pixels = data;
    return true;
  }
  // Tight rows in any layout numbered after BGRA premul are read directly as RGBA.
  if (tight && layout > kDRAWBOT_PixelLayout_32BGRA_Premul) {
    upload.format = GL_RGBA;
    upload.pixels = data;
    return true;
  }
  LayoutBytes bytes{0, 1, 2, 3};  // later layouts: taken as red, green, blue, alpha
  // The result is deliberately ignored, so an unlisted layout keeps the default offsets {0,1,2,3}.
  ConvertedLayout(layout, bytes);
  // upload.pixels points into this buffer, so upload must stay alive until the texture has been
  // created from it.
  upload.converted.resize(static_cast<size_t>(packedRow * height));
  const auto* in = static_cast<const uint8_t*>(data);
  uint8_t* out = upload.converted.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = in + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    for (int x = 0; x < width; ++x, out += 4) {
      const uint8_t* p = row + static_cast<size_t>(x) * static_cast<size_t>(pixelBytes);
      out[0] = p[bytes.r];
      out[1] = p[bytes.g];
      out[2] = p[bytes.b];
      // A -1 alpha offset means the source has no alpha channel, and the output byte is set to
      // opaque 255.
      out[3] = bytes.a < 0 ? 255 : p[bytes.a];
    }
  }
  upload.format = GL_RGBA;
  upload.pixels = upload.converted.data();
  return true;
}

// Places the transpose of Drawbot's 3x3 matrix into the x, y and w rows and columns of a 4x4
// matrix, with z left as identity. Worked example: a translation of (5, 7), stored in mat[2][0]
// and mat[2][1], lands in t(0,3) and t(1,3).
Matrix TransformMatrix(const DRAWBOT_MatrixF32& m) {
  Matrix t;
  t(0, 0) = m.mat[0][0];
  t(0, 1) = m.mat[1][0];
  t(0, 2) = 0.0f;
  t(0, 3) = m.mat[2][0];
  t(1, 0) = m.mat[0][1];
  t(1, 1) = m.mat[1][1];
  t(1, 2) = 0.0f;
  t(1, 3) = m.mat[2][1];
  t(2, 0) = 0.0f;
  t(2, 1) = 0.0f;
  t(2, 2) = 1.0f;
  t(2, 3) = 0.0f;
  t(3, 0) = m.mat[0][2];
  t(3, 1) = m.mat[1][2];
  t(3, 2) = 0.0f;
  t(3, 3) = m.mat[2][2];
  return t;
}

// --- supplier ---------------------------------------------------------------

SPErr NewPen(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size, DRAWBOT_PenRef* pen) {
  // The supplier must be a surface with an event call in progress. A null color leaves the pen's
  // default color members as they are. size is stored as given; StrokePath applies it only when it
  // is finite and positive.
  if (pen == nullptr || LiveSurface(supplier) == nullptr) return kRefused;
  try {
    auto object = std::make_unique<DrawBotPen>();
    object->size = size;
    if (color != nullptr) {
      object->red = color->red;
      object->green = color->green;
      object->blue = color->blue;
      object->alpha = color->alpha;
    }
    *pen = Register(std::move(object));
    return kSPNoError;
  } catch (...) {
    // An allocation failure in make_unique or in registering the object is answered as a refusal.
    return kRefused;
  }
}

SPErr NewPath(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* path) {
  if (path == nullptr || LiveSurface(supplier) == nullptr) return kRefused;
  try {
    *path = Register(std::make_unique<DrawBotPath>());
    return kSPNoError;
  } catch (...) {
    return kRefused;
  }
}

SPErr NewImageFromBuffer(DRAWBOT_SupplierRef supplier, int width, int height, int rowBytes,
                         DRAWBOT_PixelLayout layout, const void* data, DRAWBOT_ImageRef* image) {
  // The image records the surface's drawing context, so that its texture can later be freed in the
  // context that created it.
  PFProg* prog = LiveSurface(supplier);
  if (prog == nullptr || image == nullptr) return kRefused;
  try {
    ImageUpload upload;
    if (!PrepareImageUpload(width, height, rowBytes, static_cast<int>(layout), data, upload)) return kRefused;
    auto object = std::make_unique<DrawBotImage>();
    object->context = prog->drawingContext;
    object->width = width;
    object->height = height;
    // If the drawing context is not current, it is switched in for the texture upload, and the
    // previous context is restored when restore goes out of scope.
    std::unique_ptr<OFX::ScopedContextSwitch> restore;
    if (object->context && object->context->Context() != nullptr &&
        object->context->Context() != kavo::platform::CurrentGLContextHandle()) {
      restore = std::make_unique<OFX::ScopedContextSwitch>(OFX::OpenGLContext::Current());
      object->context->MakeCurrent();
    }
    // The 2D texture binding in place before the texture is created is put back afterwards.
    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    // The row length of width * 4 matches both the tight BGRA input and the packed RGBA copy.
    object->texture = zytl::gl::ZyTexture::MakeShared(new zytl::gl::ZyTexture(
        GL_RGBA, width, height, static_cast<int32_t>(upload.format), GL_UNSIGNED_BYTE, width * 4, upload.pixels,
        GL_LINEAR));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    *image = Register(std::move(object));
    return kSPNoError;
  } catch (...) {
    return kRefused;
  }
}

// A null handle is accepted as a no-op, while an unknown handle is refused.
SPErr RetainObject(DRAWBOT_ObjectRef object) {
  if (object == nullptr) return kSPNoError;
  std::lock_guard<std::mutex> lock(Registry().mutex);
  const auto found = Registry().objects.find(object);
  if (found == Registry().objects.end()) return kRefused;
  ++found->second->refCount;
  return kSPNoError;
}

SPErr ReleaseObject(DRAWBOT_ObjectRef object) {
  if (object == nullptr) return kSPNoError;
  std::unique_ptr<DrawBotObject> dead;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    const auto found = Registry().objects.find(object);
    if (found == Registry().objects.end()) return kRefused;
    // Objects that still have holders remain registered. The last release removes the entry under
    // the lock, and the object is destroyed after the lock is dropped, so GL work never runs while
    // the mutex is held.
    if (--found->second->refCount > 0) return kSPNoError;
    dead.reset(found->second);
    Registry().objects.erase(found);
  }
  try {
    if (dead->ObjectKind() == DrawBotObject::KindImage) {
      auto* image = static_cast<DrawBotImage*>(dead.get());
      // The texture goes in the context it was made in.
      std::unique_ptr<OFX::ScopedContextSwitch> restore;
      if (image->context && image->context->Context() != nullptr &&
          image->context->Context() != kavo::platform::CurrentGLContextHandle()) {
        restore = std::make_unique<OFX::ScopedContextSwitch>(OFX::OpenGLContext::Current());
        try {
          image->context->MakeCurrent();
        } catch (...) {
        }
      }
      image->texture.reset();
    }
    dead.reset();
  } catch (...) {
  }
  // Once the object is found, the answer is success even if destroying it threw.
  return kSPNoError;
}

// --- path -------------------------------------------------------------------

SPErr MoveTo(DRAWBOT_PathRef handle, float x, float y) {
  // Only moves the current point and adds no segment.
  std::lock_guard<std::mutex> lock(Registry().mutex);
  DrawBotPath* path = LiveObjectOf<DrawBotPath>(handle, DrawBotObject::KindPath);
  if (path == nullptr) return kRefused;
  path->x = x;
  path->y = y;
  return kSPNoError;
}

SPErr LineTo(DRAWBOT_PathRef handle, float x, float y) {
  std::lock_guard<std::mutex> lock(Registry().mutex);
  DrawBotPath* path = LiveObjectOf<DrawBotPath>(handle, DrawBotObject::KindPath);
  if (path == nullptr) return kRefused;
  // If push_back throws, the current point stays where it was.
  try {
    path->segments.push_back({path->x, path->y, x, y});
  } catch (...) {
    return kRefused;
  }
  path->x = x;
  path->y = y;
  return kSPNoError;
}

// Adds the four edges in order: top, right, bottom, then left. The current point is not changed.
// Worked example: left 10, top 20, width 30, height 40 give r = 40 and b = 60, so the first edge
// runs from (10,20) to (40,20).
SPErr AddRect(DRAWBOT_PathRef handle, const DRAWBOT_RectF32* rect) {
  if (rect == nullptr) return kRefused;
  std::lock_guard<std::mutex> lock(Registry().mutex);
  DrawBotPath* path = LiveObjectOf<DrawBotPath>(handle, DrawBotObject::KindPath);
  if (path == nullptr) return kRefused;
  const float l = rect->left, t = rect->top, r = rect->left + rect->width, b = rect->top + rect->height;
  try {
    path->segments.push_back({l, t, r, t});
    path->segments.push_back({r, t, r, b});
    path->segments.push_back({r, b, l, b});
    path->segments.push_back({l, b, l, t});
  } catch (...) {
    return kRefused;
  }
  return kSPNoError;
}

// --- surface ----------------------------------------------------------------

SPErr PushStateStack(DRAWBOT_SurfaceRef surface) {
  PFProg* prog = LiveSurface(surface);
  if (prog == nullptr || prog->matrixStack.empty()) return kRefused;
  try {
    // Duplicates the top matrix. The state stack holds nothing except matrices.
    prog->matrixStack.push_back(prog->matrixStack.back());
  } catch (...) {
    return kRefused;
  }
  return kSPNoError;
}

SPErr PopStateStack(DRAWBOT_SurfaceRef surface) {
  PFProg* prog = LiveSurface(surface);
  // The base placement the event call set up stays.
  if (prog == nullptr || prog->matrixStack.size() < 2) return kRefused;
  prog->matrixStack.pop_back();
  return kSPNoError;
}

// Multiplies on the right, so the new matrix acts on coordinates before the transforms already on
// the top of the stack.
SPErr Transform(DRAWBOT_SurfaceRef surface, const DRAWBOT_MatrixF32* matrix) {
  PFProg* prog = LiveSurface(surface);
  if (prog == nullptr || matrix == nullptr || prog->matrixStack.empty()) return kRefused;
  prog->matrixStack.back() = prog->matrixStack.back() * TransformMatrix(*matrix);
  return kSPNoError;
}

SPErr PaintRect(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color, const DRAWBOT_RectF32* rect) {
  PFProg* prog = LiveSurface(surface);
  if (prog == nullptr || color == nullptr || rect == nullptr || prog->matrixStack.empty() || !prog->renderHelper)
    return kRefused;
  try {
    DrawbotDrawState state(*prog);
    const project::KavoColor kavoColor(color->red, color->green, color->blue, color->alpha, false);
    // Only the rectangle's top is converted to GL's y. Worked example: a surfaceHeight of 100 with
    // top 20 is passed as 80.
    prog->renderHelper->FillRect(kavoColor, prog->matrixStack.back(), ModelviewMatrix(), rect->left,
                                 static_cast<float>(prog->surfaceHeight) - rect->top, rect->width, rect->height);
    return kSPNoError;
  } catch (...) {
    return kRefused;
  }
}

SPErr StrokePath(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef penHandle, DRAWBOT_PathRef pathHandle) {
  PFProg* prog = LiveSurface(surface);
  if (prog == nullptr || prog->matrixStack.empty() || !prog->renderHelper) return kRefused;
  // The pen and the segments are copied under the lock, so that drawing can run without the mutex
  // even if a release happens at the same time.
  DrawBotPen pen;
  std::vector<std::array<float, 4>> segments;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    const DrawBotPen* livePen = LiveObjectOf<DrawBotPen>(penHandle, DrawBotObject::KindPen);
    const DrawBotPath* livePath = LiveObjectOf<DrawBotPath>(pathHandle, DrawBotObject::KindPath);
    if (livePen == nullptr || livePath == nullptr) return kRefused;
    // An empty path succeeds without doing any GL work.
    if (livePath->segments.empty()) return kSPNoError;
    pen.size = livePen->size;
    pen.red = livePen->red;
    pen.green = livePen->green;
    pen.blue = livePen->blue;
    pen.alpha = livePen->alpha;
    try {
      segments = livePath->segments;
    } catch (...) {
      return kRefused;
    }
  }
  const float height = static_cast<float>(prog->surfaceHeight);
  for (auto& s : segments) {
    // Worked example: with surfaceHeight 100, the segment (0,10)-(50,10) becomes (0,90)-(50,90).
    s[1] = height - s[1];
    s[3] = height - s[3];
  }
  try {
    DrawbotDrawState state(*prog);
    // Otherwise the current line width stays. DrawbotDrawState restores the caller's width in
    // either case.
    if (std::isfinite(pen.size) && pen.size > 0.0f) glLineWidth(pen.size);
    prog->renderHelper->FillVertices(project::KavoColor(pen.red, pen.green, pen.blue, pen.alpha, false),
                                     prog->matrixStack.back(), ModelviewMatrix(), segments);
    return kSPNoError;
  } catch (...) {
    return kRefused;
  }
}

SPErr DrawImage(DRAWBOT_SurfaceRef surface, DRAWBOT_ImageRef imageHandle, const DRAWBOT_PointF32* origin, float) {
  PFProg* prog = LiveSurface(surface);
  if (prog == nullptr || origin == nullptr || prog->matrixStack.empty() || !prog->renderHelper) return kRefused;
  std::shared_ptr<zytl::gl::ZyTexture> texture;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(Registry().mutex);
    const DrawBotImage* image = LiveObjectOf<DrawBotImage>(imageHandle, DrawBotObject::KindImage);
    if (image == nullptr || !image->texture) return kRefused;
    // The shared_ptr copy keeps the texture alive even if the image is released while this call is
    // drawing.
    texture = image->texture;
    width = image->width;
    height = image->height;
  }
  // Describes the whole texture at a scale of 1:1, with content equal to the allocated size.
  tagKavoTexture record{};
  record.name = texture->Name();
  record.target = GL_TEXTURE_2D;
  record.internalFormat = GL_RGBA;
  record.allocatedWidth = record.contentWidth = width;
  record.allocatedHeight = record.contentHeight = height;
  record.extentU = record.extentV = 1.0f;
  record.renderScaleX = record.renderScaleY = 1.0f;
  // As PaintRect places its corners: the top matrix over GL's upward y, the
  // image's rows going down from the origin, so no row order changes.
  Matrix placement(prog->matrixStack.back());
  // The combined placement maps image point (x,y) to (origin.x + x, surfaceHeight - (origin.y +
  // y)). Worked example: with a height of 100 and origin (10,20), the image's corner (0,0) lands
  // at (10,80).
  placement.Translate(0.0f, static_cast<float>(prog->surfaceHeight), 0.0f);
  placement.Scale(1.0f, -1.0f, 1.0f);
  placement.Translate(origin->x, origin->y, 0.0f);
  if (!UsableMatrix(placement)) return kRefused;
  try {
    DrawbotDrawState state(*prog);
    // The active texture unit, texture unit 0's 2D binding and its GL_TEXTURE_2D enable are saved
    // here and put back after DrawTexture.
    GLint boundTexture = 0, activeUnit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    const GLboolean texture2D = glIsEnabled(GL_TEXTURE_2D);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    prog->renderHelper->DrawTexture(record, placement, ModelviewMatrix(), width, height);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
    if (texture2D) glEnable(GL_TEXTURE_2D); else glDisable(GL_TEXTURE_2D);
    glActiveTexture(static_cast<GLenum>(activeUnit));
    return kSPNoError;
  } catch (...) {
    return kRefused;
  }
}

}  // namespace kavo::pendrel::DrawbotSuite
